// SPDX-License-Identifier: GPL-2.0-or-later
// The drawing primitives on the 640x480 framebuffer. All of them are pixel-exact and clip to the
// screen pixel by pixel, so a shape partly off the screen draws exactly its visible part.

#include "platform/graph.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/internal/framebuffer.h"
#include "platform/internal/graphics_state.h"
#include "platform/internal/installed_backend.h"

namespace {

int16_t graphResult = grOk;

}  // namespace

void DetectGraph(int16_t& graphDriver, int16_t& graphMode) {
  graphDriver = kVgaDriver;
  graphMode = kVgaHiMode;
}

void InitGraph(int16_t& graphDriver, int16_t& graphMode, std::string_view /*driverPath*/) {
  // The driver is compiled in: the path that once named its directory is not needed.
  FillFramebuffer(0);
  ResetGraphicsState();
  if (!InstalledBackend().Open()) {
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
  FillFramebuffer(0);
  Graphics().currentX = 0;
  Graphics().currentY = 0;
}

void SetColor(int colour) {
  Graphics().colour = colour & 15;
}
int GetColor() {
  return Graphics().colour;
}

void SetFillStyle(int pattern, int colour) {
  Graphics().fillPattern = pattern;
  Graphics().fillColour = colour & 15;
}

void Bar(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Pattern 0 fills with the background; every other pattern is drawn solid.
  const int colour = Graphics().fillPattern == 0 ? 0 : Graphics().fillColour;
  for (int y = std::max(y1, 0); y <= std::min(y2, kScreenHeight - 1); ++y)
    for (int x = std::max(x1, 0); x <= std::min(x2, kScreenWidth - 1); ++x) PlotPixel(x, y, colour);
}

void Line(int x1, int y1, int x2, int y2) {
  PlotLine(x1, y1, x2, y2, Graphics().colour);
}

void Ellipse(int cx, int cy, int /*startAngle*/, int /*endAngle*/, int xRadius, int yRadius) {
  // The program only ever draws whole ellipses (0 to 360 degrees).
  const int colour = Graphics().colour;
  const int64_t a = std::abs(xRadius), b = std::abs(yRadius);
  if (a == 0 || b == 0) {
    PlotLine(static_cast<int>(cx - a), static_cast<int>(cy - b), static_cast<int>(cx + a),
             static_cast<int>(cy + b), colour);
    return;
  }
  auto plot4 = [&](int64_t x, int64_t y) {
    PlotPixel(static_cast<int>(cx + x), static_cast<int>(cy + y), colour);
    PlotPixel(static_cast<int>(cx - x), static_cast<int>(cy + y), colour);
    PlotPixel(static_cast<int>(cx + x), static_cast<int>(cy - y), colour);
    PlotPixel(static_cast<int>(cx - x), static_cast<int>(cy - y), colour);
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
  PlotPixel(x, y, colour);
}

int GetPixel(int x, int y) {
  return PixelAt(x, y);
}

void MoveTo(int x, int y) {
  Graphics().currentX = x;
  Graphics().currentY = y;
}
int GetX() {
  return Graphics().currentX;
}
int GetY() {
  return Graphics().currentY;
}
