// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop icons: a tank on its green ground line, drawn by the game itself on the headless
// framebuffer and cut out as a square, then enlarged by whole factors so every size keeps the
// game's hard pixels. Black, the screen's background, becomes transparent.
//  - 32, 64, 128, 256: the 32x32 square, enlarged 1, 2, 4 and 8 times;
//  - 24, 48: a tighter 24x24 square around the same tank, 1 and 2 times;
//  - 16: every other pixel of the 32x32 square, in the phase that keeps the ground line;
//  - the window icon: the 32x32 square as a C++ table of ARGB pixels, built into the game.
//
// Usage: make_icons OUTDIR WINDOW_ICON_CPP  -> OUTDIR/trajekton-SIZE.png, and the table

#include <cstdio>
#include <fstream>
#include <string>

#include "game/duel.h"
#include "game/radians.h"
#include "game/tank.h"
#include "platform/backend/backend_scope.h"
#include "platform/backend/screen_pixels.h"
#include "platform/graph.h"
#include "platform/headless/headless_backend.h"
#include "png_image.h"

namespace {

constexpr int kTankX = 320;
constexpr int kBarrelDegrees = 60;  // steeper than the start angle: reads as artillery when small
constexpr int kBackground = 0;
// The tank with its barrel at 60 degrees covers rows 438 to 459 and columns 310 to 330, and the
// ground is row 460. The large square keeps it in the middle with the ground line near the
// bottom; the small one has the ground as its last row.
constexpr int kLargeSide = 32;
constexpr int kLargeTop = 433;
constexpr int kSmallSide = 24;
constexpr int kSmallTop = kGroundRow - kSmallSide + 1;
constexpr int kLargeFactors[] = {1, 2, 4, 8};
constexpr int kSmallFactors[] = {1, 2};

// Every other pixel from (1, 1): row 27 of the large square, the ground, is one of them.
IndexedImage Halve(const IndexedImage& image) {
  IndexedImage half{image.width / 2, image.height / 2, {}};
  half.pixels.resize(static_cast<size_t>(half.width) * half.height);
  for (int row = 0; row < half.height; ++row)
    for (int col = 0; col < half.width; ++col)
      half.pixels[static_cast<size_t>(row) * half.width + col] =
          image.pixels[static_cast<size_t>(2 * row + 1) * image.width + 2 * col + 1];
  return half;
}

bool WriteIcon(const std::string& dir, const IndexedImage& image) {
  return WriteRgbaPng(dir + "/trajekton-" + std::to_string(image.width) + ".png", image,
                      kBackground);
}

// The window icon as SDL takes it: 32-bit ARGB pixels, row by row.
bool WriteWindowIconSource(const std::string& path, const IndexedImage& image) {
  std::ofstream out(path);
  out << "// Drawn by make_icons: the window icon, " << image.width << "x" << image.height
      << " ARGB pixels.\n#include \"platform/sdl/window_icon_pixels.h\"\n\n"
      << "const int kWindowIconSidePx = " << image.width << ";\n"
      << "const uint32_t kWindowIconArgb[" << image.pixels.size() << "] = {\n";
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const uint8_t index = image.pixels[i] & 15;
    const uint32_t alpha = index == kBackground ? 0u : 0xFF000000u;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X,", alpha | kVgaPalette[index]);
    out << (i % 8 == 0 ? "    " : " ") << hex << (i % 8 == 7 ? "\n" : "");
  }
  out << "};\n";
  out.close();
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTDIR WINDOW_ICON_CPP\n", argv[0]);
    return 2;
  }
  HeadlessBackend backend;
  const BackendScope scope(backend);
  int16_t driver = 0, mode = 0;
  DetectGraph(driver, mode);
  InitGraph(driver, mode, "");
  if (GraphResult() != grOk) return 1;

  SetColor(2);
  Line(0, kGroundRow, kScreenWidth, kGroundRow);
  DrawTank(kTankX, Radians(kBarrelDegrees), kPlayer1Colour);

  const std::string dir = argv[1];
  const IndexedImage large =
      CropFrame(ScreenPixels(), kTankX - kLargeSide / 2, kLargeTop, kLargeSide, kLargeSide);
  const IndexedImage small =
      CropFrame(ScreenPixels(), kTankX - kSmallSide / 2, kSmallTop, kSmallSide, kSmallSide);
  for (const int factor : kLargeFactors)
    if (!WriteIcon(dir, ScaleUp(large, factor))) return 1;
  for (const int factor : kSmallFactors)
    if (!WriteIcon(dir, ScaleUp(small, factor))) return 1;
  if (!WriteIcon(dir, Halve(large))) return 1;
  return WriteWindowIconSource(argv[2], large) ? 0 : 1;
}
