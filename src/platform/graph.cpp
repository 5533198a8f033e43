// The drawing primitives on the 640x480 framebuffer. All of them are pixel-exact and clip to the
// screen pixel by pixel, so a shape partly off the screen draws exactly its visible part.

#include "platform/graph.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/machine.h"

namespace {

std::array<uint8_t, kScreenWidth * kScreenHeight> pixels{};
machine::GraphicsState graphics;
int16_t graphResult = grOk;

}  // namespace

const uint32_t kVgaPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

namespace machine {

GraphicsState& Graphics() {
  return graphics;
}

void ResetGraphics() {
  pixels.fill(0);
  graphics = GraphicsState{};
  MarkFrameChanged();
}

void Plot(int x, int y, int colour) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  pixels[static_cast<size_t>(y) * kScreenWidth + x] = static_cast<uint8_t>(colour & 15);
  MarkFrameChanged();
}

void DrawLine(int x1, int y1, int x2, int y2, int colour) {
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
      Plot(static_cast<int>(x), static_cast<int>(y), colour);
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

}  // namespace machine

void DetectGraph(int16_t& graphDriver, int16_t& graphMode) {
  graphDriver = kVgaDriver;
  graphMode = kVgaHiMode;
}

void InitGraph(int16_t& graphDriver, int16_t& graphMode, std::string_view /*driverPath*/) {
  // The driver is compiled in: the path that once named its directory is not needed.
  machine::ResetGraphics();
  if (!machine::CurrentBackend().Open()) {
    graphResult = grNotDetected;
    graphDriver = grNotDetected;
    return;
  }
  graphResult = grOk;
  (void)graphMode;
}

int16_t GraphResult() {
  const int16_t result = graphResult;
  graphResult = grOk;  // reading the result resets it, as the old kernel did
  return result;
}

void ClearDevice() {
  pixels.fill(0);
  graphics.currentX = 0;
  graphics.currentY = 0;
  machine::MarkFrameChanged();
}

void SetColor(int colour) {
  graphics.colour = colour & 15;
}
int GetColor() {
  return graphics.colour;
}

void SetFillStyle(int pattern, int colour) {
  graphics.fillPattern = pattern;
  graphics.fillColour = colour & 15;
}

void Bar(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Pattern 0 fills with the background; every other pattern is drawn solid.
  const int colour = graphics.fillPattern == 0 ? 0 : graphics.fillColour;
  for (int y = std::max(y1, 0); y <= std::min(y2, kScreenHeight - 1); ++y)
    for (int x = std::max(x1, 0); x <= std::min(x2, kScreenWidth - 1); ++x)
      machine::Plot(x, y, colour);
}

void Line(int x1, int y1, int x2, int y2) {
  machine::DrawLine(x1, y1, x2, y2, graphics.colour);
}

void Ellipse(int cx, int cy, int /*startAngle*/, int /*endAngle*/, int xRadius, int yRadius) {
  // The program only ever draws whole ellipses (0 to 360 degrees).
  const int colour = graphics.colour;
  const int64_t a = std::abs(xRadius), b = std::abs(yRadius);
  if (a == 0 || b == 0) {
    machine::DrawLine(static_cast<int>(cx - a), static_cast<int>(cy - b), static_cast<int>(cx + a),
                      static_cast<int>(cy + b), colour);
    return;
  }
  auto plot4 = [&](int64_t x, int64_t y) {
    machine::Plot(static_cast<int>(cx + x), static_cast<int>(cy + y), colour);
    machine::Plot(static_cast<int>(cx - x), static_cast<int>(cy + y), colour);
    machine::Plot(static_cast<int>(cx + x), static_cast<int>(cy - y), colour);
    machine::Plot(static_cast<int>(cx - x), static_cast<int>(cy - y), colour);
  };
  // Midpoint algorithm; the decision values are scaled by 4 to stay whole numbers.
  const int64_t a2 = a * a, b2 = b * b;
  int64_t x = 0, y = b;
  int64_t d = 4 * b2 - 4 * a2 * b + a2;
  while (b2 * x < a2 * y) {  // region 1: slope above -1
    plot4(x, y);
    if (d < 0) {
      d += 4 * b2 * (2 * x + 3);
    } else {
      d += 4 * b2 * (2 * x + 3) - 8 * a2 * (y - 1);
      --y;
    }
    ++x;
  }
  d = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
  while (y >= 0) {  // region 2
    plot4(x, y);
    if (d > 0) {
      d += 4 * a2 * (3 - 2 * y);
    } else {
      d += 8 * b2 * (x + 1) + 4 * a2 * (3 - 2 * y);
      ++x;
    }
    --y;
  }
}

void PutPixel(int x, int y, int colour) {
  machine::Plot(x, y, colour);
}

int GetPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
  return pixels[static_cast<size_t>(y) * kScreenWidth + x];
}

void MoveTo(int x, int y) {
  graphics.currentX = x;
  graphics.currentY = y;
}
int GetX() {
  return graphics.currentX;
}
int GetY() {
  return graphics.currentY;
}

const uint8_t* FrameBuffer() {
  return pixels.data();
}
