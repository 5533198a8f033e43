// Running the whole program in-process on the headless backend, and looking at what it drew.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_state.h"
#include "platform/graph.h"
#include "platform/headless/headless_backend.h"
#include "platform/internal/framebuffer.h"
#include "platform/text.h"
#include "run_program_on.h"

// Virtual times of the start-up: the logo waits 55 ticks and the title 73; the menu is certainly
// up after this.
inline constexpr TimeNs kMenuShown = Ms(7200);
inline constexpr TimeNs kDuringLogo = Ms(1000);
inline constexpr TimeNs kDuringTitle = Ms(5000);

using Picture = std::vector<uint8_t>;

inline Picture Snapshot() {
  const uint8_t* p = FramebufferPixels();
  return Picture(p, p + kScreenWidth * kScreenHeight);
}

inline int At(const Picture& f, int x, int y) {
  return f[static_cast<size_t>(y) * kScreenWidth + x];
}

// Pixels of `colour` inside the rectangle (both corners included).
inline int CountColour(const Picture& f, int colour, int x1 = 0, int y1 = 0,
                       int x2 = kScreenWidth - 1, int y2 = kScreenHeight - 1) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += At(f, x, y) == colour;
  return n;
}

// True when `frame` shows `text` in `colour` at (x, y) in the 8x8 font, left-justified and centred
// vertically: the pixels of that colour in the text's cells are exactly the text's own. Draws the
// reference text on the (then cleared) screen, so call it after the run.
inline bool ShowsText(const Picture& frame, int x, int y, std::string_view text, int colour) {
  ClearDevice();
  SetTextStyle(kDefaultFont, kHorizDir, 1);
  SetTextJustify(kLeftText, kCenterText);
  SetColor(colour);
  OutTextXY(x, y, text);
  const Picture reference = Snapshot();
  const int width = 8 * static_cast<int>(text.size());
  int glyphPixels = 0;
  for (int py = y - 4; py <= y + 3; ++py)
    for (int px = x; px < x + width && px < kScreenWidth; ++px) {
      if ((At(reference, px, py) == colour) != (At(frame, px, py) == colour)) return false;
      glyphPixels += At(reference, px, py) == colour;
    }
  return glyphPixels > 0;
}

// A whole run of the program with a script of keys.
class ProgramRun : public ::testing::Test {
 protected:
  int Run() { return RunProgramOn(backend); }
  HeadlessBackend backend;
};
