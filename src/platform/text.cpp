// SPDX-License-Identifier: GPL-2.0-or-later
// Text output of the graphics kernel: the 8x8 bitmap font and the four stroked fonts, placed by
// the current justification. A text is a KEYBCS2 byte string, one byte a character, and sets only
// the pixels of its glyphs in the current colour, so drawing it again in black erases it.

#include "platform/text.h"

#include <algorithm>
#include <string_view>

#include "platform/internal/fonts.h"
#include "platform/internal/framebuffer.h"
#include "platform/internal/graphics_state.h"

namespace {

constexpr int kMaxCharSize = 10;

// Font units to pixels: size 4 is a stroked face's natural size, one font unit a pixel (the
// Hershey capitals stand 21 pixels high), and size n scales by n/4. The small font is half as big,
// so its size 6 line fits under the size 8 heading of the title.
struct Scale {
  int num = 1;
  int den = 1;
};

Scale StrokeScale(int font, int charSize) {
  return {charSize, font == kSmallFont ? 8 : 4};
}

int FloorDiv(int a, int b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Nearest pixel, halves rounding up, alike on both sides of zero so glyphs keep their shape.
int Scaled(int units, Scale s) {
  return FloorDiv(2 * units * s.num + s.den, 2 * s.den);
}

bool IsStroked(int font) {
  return font >= kTriplexFont && font <= kGothicFont;
}

const fonts::StrokeFont& StrokeFontOf(int font) {
  return fonts::kStrokeFonts[font - kTriplexFont];
}

int Byte(char c) {
  return static_cast<unsigned char>(c);
}

int AdvanceUnits(const fonts::StrokeFont& f, std::string_view text) {
  int units = 0;
  for (char c : text) units += f.glyphs[Byte(c)].advance;
  return units;
}

// Left edge of a text `widthPx` wide justified on x; right-justified text ends on column x, as
// bottom-justified bitmap text ends on row y.
int LeftEdge(int x, int widthPx, int horizontal) {
  switch (horizontal) {
    case kCenterText:
      return x - widthPx / 2;
    case kRightText:
      return x - widthPx + 1;
    default:
      return x;
  }
}

void DrawBitmapText(int x, int y, std::string_view text, const TextSettings& t, int colour) {
  const int n = t.charSize;
  const int cellPx = fonts::kBitmapCellPx * n;
  int left = LeftEdge(x, cellPx * static_cast<int>(text.size()), t.horizontal);
  int top = y;
  if (t.vertical == kCenterText) top = y - cellPx / 2;
  if (t.vertical == kBottomText) top = y - cellPx + 1;
  for (char c : text) {
    const uint8_t* rows = fonts::kBitmapFont[Byte(c)];
    for (int r = 0; r < fonts::kBitmapCellPx; ++r)
      for (int col = 0; col < fonts::kBitmapCellPx; ++col) {
        if (!(rows[r] & (0x80 >> col))) continue;
        for (int dy = 0; dy < n; ++dy)
          for (int dx = 0; dx < n; ++dx) PlotPixel(left + col * n + dx, top + r * n + dy, colour);
      }
    left += cellPx;
  }
}

// Strokes as 1-pixel lines. Each glyph is placed from the running advance in font units, so the
// rounding of one glyph's width does not shift the rest of the line.
void DrawStrokedText(int x, int y, std::string_view text, const TextSettings& t, int colour) {
  const fonts::StrokeFont& f = StrokeFontOf(t.font);
  const Scale s = StrokeScale(t.font, t.charSize);
  const int left = LeftEdge(x, Scaled(AdvanceUnits(f, text), s), t.horizontal);
  // Vertically centred text centres the capitals on y: baseline to cap top.
  const int capPx = Scaled(f.capHeight, s);
  int baseline = y;
  if (t.vertical == kCenterText) baseline = y - capPx / 2 + capPx;
  if (t.vertical == kTopText) baseline = y + capPx;
  int penUnits = 0;
  for (char c : text) {
    const fonts::StrokeGlyph& g = f.glyphs[Byte(c)];
    const fonts::StrokePoint* p = f.points + g.first;
    const fonts::StrokePoint* end = p + g.count;
    int xUnits = 0;  // the glyph's point so far, from its origin
    int yUnits = 0;
    while (p < end) {
      // One stroke: points up to the next pen-up mark.
      xUnits += p->dx;
      yUnits += p->dy;
      int px = left + Scaled(penUnits + xUnits, s);
      int py = baseline - Scaled(yUnits, s);
      PlotPixel(px, py, colour);  // a stroke of one point is a dot
      for (++p; p < end && p->dx != fonts::kPenUp; ++p) {
        xUnits += p->dx;
        yUnits += p->dy;
        const int nx = left + Scaled(penUnits + xUnits, s);
        const int ny = baseline - Scaled(yUnits, s);
        PlotLine(px, py, nx, ny, colour);
        px = nx;
        py = ny;
      }
      if (p < end) ++p;  // the pen-up mark
    }
    penUnits += g.advance;
  }
}

void DrawText(int x, int y, std::string_view text) {
  const GraphicsState& g = Graphics();
  if (IsStroked(g.text.font))
    DrawStrokedText(x, y, text, g.text, g.colour);
  else
    DrawBitmapText(x, y, text, g.text, g.colour);
}

}  // namespace

void OutText(std::string_view text) {
  GraphicsState& g = Graphics();
  DrawText(g.currentX, g.currentY, text);
  if (g.text.horizontal == kLeftText) g.currentX += TextWidth(text);
}

void OutTextXY(int x, int y, std::string_view text) {
  DrawText(x, y, text);
}

void SetTextJustify(int horizontal, int vertical) {
  TextSettings& t = Graphics().text;
  t.horizontal = std::clamp(horizontal, kLeftText, kRightText);
  t.vertical = std::clamp(vertical, kBottomText, kTopText);
}

// Unknown fonts fall back to the bitmap font and sizes are held to 1..10, so any call draws
// something sensible. Text is always drawn horizontally.
void SetTextStyle(int font, int direction, int charSize) {
  TextSettings& t = Graphics().text;
  t.font = font >= kDefaultFont && font <= kGothicFont ? font : kDefaultFont;
  t.direction = direction;
  t.charSize = std::clamp(charSize, 1, kMaxCharSize);
}

int TextWidth(std::string_view text) {
  const TextSettings& t = Graphics().text;
  if (!IsStroked(t.font)) return fonts::kBitmapCellPx * t.charSize * static_cast<int>(text.size());
  return Scaled(AdvanceUnits(StrokeFontOf(t.font), text), StrokeScale(t.font, t.charSize));
}

int TextHeight(std::string_view /*text*/) {
  const TextSettings& t = Graphics().text;
  if (!IsStroked(t.font)) return fonts::kBitmapCellPx * t.charSize;
  return Scaled(StrokeFontOf(t.font).capHeight, StrokeScale(t.font, t.charSize));
}
