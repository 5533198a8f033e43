// SPDX-License-Identifier: GPL-2.0-or-later
// Online play's lines in a language of the catalogues, for the window's title and the box of an
// ending. A line is found by its English, as gettext finds a msgid, with what fills each {n} of
// the entry taken from the line and said in the language too when it is one of online play's own
// (a state, a reason); what comes from elsewhere (an address, a number, the network's words) goes
// in as it is. A line no entry answers stays English.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/online_words.h"

class CatalogueWording {
 public:
  // The words in `language`; English for a code there is no catalogue for.
  explicit CatalogueWording(std::string_view language);
  // `english` in the language.
  std::string Say(std::string_view english) const;
  // The entry `word` in the language, its {n} unfilled.
  std::string_view Entry(Word word) const;

 private:
  std::span<const std::string_view> words_;  // empty: English
};
