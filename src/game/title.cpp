// SPDX-License-Identifier: GPL-2.0-or-later
// The logo and the title, each a few centred lines of stroked text on black.

#include "game/title.h"

#include <string_view>

#include "platform/graph.h"
#include "platform/kamenicky.h"
#include "platform/text.h"
#include "support/tick_wait.h"

namespace {

struct TitleLine {
  int font = kDefaultFont;
  int charSize = 1;
  int colour = 15;
  int centreY = 0;
  std::string_view text;
};

void DrawLines(std::initializer_list<TitleLine> lines) {
  for (const TitleLine& line : lines) {
    SetTextStyle(line.font, kHorizDir, line.charSize);
    SetColor(line.colour);
    OutTextXY(320, line.centreY, line.text);
  }
}

}  // namespace

void ShowTitle() {
  SetTextJustify(kCenterText, kCenterText);
  DrawLines({{kTriplexFont, 9, 5, 100, Kam("QVAR")}, {kTriplexFont, 3, 8, 180, Kam("production")}});
  WaitTicks(3000);
  ClearDevice();
  DrawLines({{kSansSerifFont, 8, 4, 120, Kam("Trajekton")},
             {kSmallFont, 4, 1, 195, Kam("aneb")},
             {kSmallFont, 6, 9, 220, Kam("Seminární práce z Plonkev")}});
  WaitTicks(4000);
}
