// SPDX-License-Identifier: GPL-2.0-or-later
// The graphics kernel's settings as the drawing and text services share them.
#pragma once

#include "platform/graphics_constants.h"

// Text settings as SetTextJustify and SetTextStyle leave them; the defaults are InitGraph's.
struct TextSettings {
  int font = kDefaultFont;
  int direction = kHorizDir;
  int charSize = 1;
  int horizontal = kLeftText;
  int vertical = kTopText;
};

struct GraphicsState {
  int colour = 15;
  int fillColour = 15;
  int fillPattern = kSolidFill;
  int currentX = 0;
  int currentY = 0;
  TextSettings text;
};

GraphicsState& Graphics();
// Back to InitGraph's defaults: colours, fill, font, justification, position (0, 0).
void ResetGraphicsState();
