// SPDX-License-Identifier: GPL-2.0-or-later
// The game's texts in the language of the run: the catalogues of po/, turned into KEYBCS2 tables
// at build time (tools/gen_catalogue.cpp). Czech, the original's language, is the default, its
// catalogue the old program's texts byte for byte.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "game/text_places.h"

inline constexpr std::string_view kOriginalLanguage = "cs";

// The languages there are catalogues for, by their ISO 639-1 codes: the original's first, then
// the others in alphabetical order.
std::span<const std::string_view> LanguageCodes();
bool IsLanguage(std::string_view code);
// The codes as a phrase for messages: "cs, de, en or sk".
std::string LanguageList();

// `id`'s text in the language in use (KEYBCS2); menu lines carry their kKeyMark.
std::string_view Text(TextId id);

// Online play's words in `language` (UTF-8), `count` of them in the order of their list
// (src/app/online_words.h); an empty span for a code there is no catalogue for.
std::span<const std::string_view> OnlineWordsIn(std::string_view language, size_t count);

// The language in use while it lives, then again the one before. A code there is no catalogue
// for leaves the original's.
class LanguageScope {
 public:
  explicit LanguageScope(std::string_view code);
  ~LanguageScope();
  LanguageScope(const LanguageScope&) = delete;
  LanguageScope& operator=(const LanguageScope&) = delete;

 private:
  size_t previous_ = 0;
};
