// SPDX-License-Identifier: GPL-2.0-or-later
// The font tables of the graphics kernel, generated at build time by tools/gen_fonts.cpp from the
// Linux console font and the Hershey fonts, so the program needs no font files at run time.
// Only src/platform/ (and the generator) include this.
#pragma once

#include <cstdint>

namespace fonts {

// The 8x8 bitmap font, indexed by KEYBCS2 byte: 8 rows from the top, bit 7 the leftmost pixel.
constexpr int kBitmapCellPx = 8;
extern const uint8_t kBitmapFont[256][kBitmapCellPx];

// A point of a stroked glyph as its step from the point before it, in font units: dx to the right,
// dy up; the glyph's first point steps from its origin, on the baseline. Steps are small, and a
// table of them packs (gzipped, in the browser page) a quarter smaller than one of places. A mark
// whose dx is kPenUp ends the stroke before it, and is no step: the next point starts a new stroke,
// stepping from the last point of the one before.
struct StrokePoint {
  int8_t dx = 0;
  int8_t dy = 0;
};
constexpr int8_t kPenUp = INT8_MIN;

// points[first .. first + count) of the font; advance in font units.
struct StrokeGlyph {
  uint16_t first = 0;
  uint16_t count = 0;
  uint8_t advance = 0;
};

struct StrokeFont {
  int capHeight = 0;                    // baseline to the top of the capitals, font units
  int xHeight = 0;                      // baseline to the top of the small letters
  int descent = 0;                      // baseline down to the bottom of the descenders
  const StrokeGlyph* glyphs = nullptr;  // 256, indexed by KEYBCS2 byte
  const StrokePoint* points = nullptr;
};

// SetTextStyle's fonts 1-4 at index font - 1: triplex, small, sans-serif, gothic.
constexpr int kStrokeFontCount = 4;
extern const StrokeFont kStrokeFonts[kStrokeFontCount];

}  // namespace fonts
