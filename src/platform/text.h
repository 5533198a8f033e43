// SPDX-License-Identifier: GPL-2.0-or-later
// Text output of the graphics kernel: the 8x8 bitmap font and four stroked fonts, placed by the
// current justification. A text is a KEYBCS2 byte string (see kamenicky.h), one byte a character.
#pragma once

#include <string_view>

#include "platform/graphics_constants.h"

// Text in the current font, colour and justification at the current position, which then moves
// right by the text's width (left-justified text).
void OutText(std::string_view text);
// Text at (x, y); the current position stays.
void OutTextXY(int x, int y, std::string_view text);
void SetTextJustify(int horizontal, int vertical);
// Font 0 is the 8x8 bitmap font (size n: n x n blocks, 8n pixels a character); 1-4 are stroked.
void SetTextStyle(int font, int direction, int charSize);
// Width and height in pixels of `text` in the current font and size.
int TextWidth(std::string_view text);
int TextHeight(std::string_view text);
