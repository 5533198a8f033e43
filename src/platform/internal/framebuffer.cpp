// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/internal/framebuffer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace {

std::array<uint8_t, kScreenWidth * kScreenHeight> pixels{};
std::array<RowChange, kScreenHeight> rowChanges{};
bool changed = false;

void MarkAllChanged() {
  rowChanges.fill(RowChange{0, kScreenWidth - 1});
  changed = true;
}

void Set(int x, int y, int colour) {
  pixels[static_cast<size_t>(y) * kScreenWidth + x] = static_cast<uint8_t>(colour & 15);
  RowChange& row = rowChanges[y];
  if (x < row.left) row.left = static_cast<int16_t>(x);
  if (x > row.right) row.right = static_cast<int16_t>(x);
  changed = true;
}

}  // namespace

void PlotPixel(int x, int y, int colour) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  Set(x, y, colour);
}

void PlotLine(int x1, int y1, int x2, int y2, int colour) {
  // Always from the left (from the top when vertical): a line is the same set of pixels whichever
  // end it is given from, so drawing it again in black erases exactly it.
  if (x1 > x2 || (x1 == x2 && y1 > y2)) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // Bresenham in 64 bits, so that end points far off the screen cannot overflow the error term;
  // every pixel is clipped on its own, so a clipped line keeps the pixels of the whole one.
  int64_t x = x1, y = y1;
  const int64_t dx = std::llabs(int64_t{x2} - x1), dy = -std::llabs(int64_t{y2} - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int64_t err = dx + dy;
  for (;;) {
    if (x >= 0 && y >= 0 && x < kScreenWidth && y < kScreenHeight)
      Set(static_cast<int>(x), static_cast<int>(y), colour);
    if (x == x2 && y == y2) return;
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void FillFramebuffer(int colour) {
  pixels.fill(static_cast<uint8_t>(colour & 15));
  MarkAllChanged();
}

int PixelAt(int x, int y) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
  return pixels[static_cast<size_t>(y) * kScreenWidth + x];
}

const uint8_t* FramebufferPixels() {
  return pixels.data();
}

bool FrameChanged() {
  return changed;
}

Frame CurrentFrame() {
  return Frame{pixels.data(), rowChanges.data()};
}

void ForgetFrameChanges() {
  rowChanges.fill(RowChange{});
  changed = false;
}
