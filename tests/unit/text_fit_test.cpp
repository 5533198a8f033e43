// SPDX-License-Identifier: GPL-2.0-or-later
// Whether every language's texts fit the screens, as the catalogue generator checks them: each
// entry within the screen and its place, and no two texts shown at once touching.

#include "text_fit.h"

#include <string>
#include <string_view>
#include <vector>

#include "catalogue_of.h"
#include "every_language.h"
#include "platform/text.h"

namespace {

class TextFit : public LanguageCatalogue {};

// The widest the line can be, in the place's font and size as TextWidth measures it, within the
// screen; what stands right of a label on its row stays a blank cell away.
TEST_P(TextFit, EveryEntryFitsItsPlace) {
  ForEveryEntry([](const TextPlace& place, std::string_view text, const auto& texts) {
    const bool isWord = place.rule == TextRule::kSwitchWord;
    const TextPlace& drawnAt = isWord ? PlaceOf(place.follows) : place;
    const std::string line =
        isWord ? WithoutKeyMark(texts[static_cast<size_t>(place.follows)]) + std::string(text)
               : WithoutKeyMark(text) + std::string(place.widestValue);
    SetTextStyle(drawnAt.font, kHorizDir, drawnAt.charSize);
    const int width = TextWidth(line);
    const int left = drawnAt.horizontal == kCenterText ? drawnAt.x - width / 2 : drawnAt.x;
    EXPECT_GE(left, 0);
    EXPECT_LE(left + width, kScreenWidth);
    const PixelBox box = TextBox(drawnAt, line);
    EXPECT_GE(box.top, 0);
    EXPECT_LT(box.bottom, kScreenHeight);

    SetTextStyle(kDefaultFont, kHorizDir, 1);
    const int end = place.x + TextWidth(text);
    if (place.name.starts_with("hud.")) {
      EXPECT_LE(end, kHudValueColumnPx - 8);
    }
    if (place.name.starts_with("info.") && place.name.ends_with(".label")) {
      EXPECT_LE(end, PlaceOf(TextId::kInfoEmail).x - 8);
    }
    if (place.rule == TextRule::kLegendLine) {
      EXPECT_EQ(text.size(), kLegendLength);
      EXPECT_TRUE(text.starts_with(place.fixedStart));
    }
  });
}

// No two texts of the language that are on the screen at one moment touch, nor touch the values,
// units and tanks beside them.
TEST_P(TextFit, NoTextTouchesAnother) {
  const std::vector<std::string> problems = LayoutProblems(CatalogueOf(GetParam()));
  EXPECT_TRUE(problems.empty()) << problems.front();
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, TextFit, ::testing::ValuesIn(EveryLanguage()),
                         LanguageOfTest);

}  // namespace
