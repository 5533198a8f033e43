// The desktop icons: a tank on its green ground line, drawn by the game itself on the headless
// framebuffer and cut out as a 32x32 square, then enlarged by whole factors so every size keeps
// the game's hard pixels. Black, the screen's background, becomes transparent.
//
// Usage: make_icons OUTDIR  -> OUTDIR/trajekton-32.png, -64, -128, -256

#include <cstdio>
#include <string>

#include "game/duel.h"
#include "game/game_state.h"
#include "game/tank.h"
#include "platform/graph.h"
#include "platform/headless/headless_backend.h"
#include "platform/internal/backend_scope.h"
#include "platform/internal/framebuffer.h"
#include "png_image.h"

namespace {

constexpr int kTankX = 320;
constexpr int kBarrelDegrees = 60;  // steeper than the start angle: reads as artillery when small
constexpr int kSide = 32;
// The tank with its barrel at 60 degrees covers rows 438 to 459 and the ground is row 460; this
// square keeps it in the middle with the ground line near the bottom.
constexpr int kTop = 433;
constexpr int kLeft = kTankX - kSide / 2;
constexpr int kFactors[] = {1, 2, 4, 8};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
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

  const IndexedImage icon = CropFrame(FramebufferPixels(), kLeft, kTop, kSide, kSide);
  for (const int factor : kFactors) {
    const std::string path =
        std::string(argv[1]) + "/trajekton-" + std::to_string(kSide * factor) + ".png";
    if (!WriteRgbaPng(path, ScaleUp(icon, factor), 0)) return 1;
  }
  return 0;
}
