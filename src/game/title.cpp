// SPDX-License-Identifier: GPL-2.0-or-later
// The logo and the title, each a few centred lines of stroked text on black.

#include "game/title.h"

#include <initializer_list>

#include "game/text_places.h"
#include "game/texts.h"
#include "platform/graph.h"
#include "platform/text.h"
#include "support/tick_wait.h"

namespace {

struct TitleLine {
  TextId text = TextId::kLogoName;
  int colour = 15;
};

// Each line in its place's font and size, centred on its place.
void DrawLines(std::initializer_list<TitleLine> lines) {
  for (const TitleLine& line : lines) {
    const TextPlace& place = PlaceOf(line.text);
    SetTextStyle(place.font, kHorizDir, place.charSize);
    SetColor(line.colour);
    OutTextXY(place.x, place.y, Text(line.text));
  }
}

}  // namespace

void ShowTitle() {
  SetTextJustify(kCenterText, kCenterText);
  DrawLines({{TextId::kLogoName, 5}, {TextId::kLogoProduction, 8}});
  WaitTicks(3000);
  ClearDevice();
  DrawLines({{TextId::kTitleName, 4}, {TextId::kTitleOr, 1}, {TextId::kTitleSubtitle, 9}});
  WaitTicks(4000);
}
