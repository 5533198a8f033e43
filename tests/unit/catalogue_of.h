// SPDX-License-Identifier: GPL-2.0-or-later
// The catalogue compiled into the game for one language, and a test fixture that goes through its
// entries one by one, for the catalogue's tests and the tests of whether its texts fit.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "game/text_places.h"
#include "game/texts.h"
#include "headless_machine.h"
#include "text_fit.h"

inline std::array<std::string_view, kTextCount> CatalogueOf(std::string_view language) {
  const LanguageScope scope(language);
  std::array<std::string_view, kTextCount> texts;
  for (size_t i = 0; i < kTextCount; ++i) texts[i] = Text(static_cast<TextId>(i));
  return texts;
}

// One language's catalogue, each of its entries in turn.
class LanguageCatalogue : public HeadlessMachineTest,
                          public ::testing::WithParamInterface<std::string> {
 protected:
  template <typename Check>
  void ForEveryEntry(Check check) {
    const auto texts = CatalogueOf(GetParam());
    for (size_t i = 0; i < kTextCount; ++i) {
      SCOPED_TRACE(GetParam() + " " + std::string(kTextPlaces[i].name) + " \"" + Utf8Of(texts[i]) +
                   "\"");
      check(kTextPlaces[i], texts[i], texts);
    }
  }
};
