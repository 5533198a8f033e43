// SPDX-License-Identifier: GPL-2.0-or-later
// Running the whole program in-process on the headless backend, and looking at what it drew.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_program_on.h"
#include "game/duel.h"
#include "game/game_state.h"
#include "platform/graph.h"
#include "platform/internal/framebuffer.h"
#include "platform/kamenicky.h"
#include "platform/text.h"
#include "scripted_backend.h"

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

// The pixels a drawing lights on a blank screen, as offsets into a Picture. It is drawn on the
// framebuffer, so take it before or after a run, never during one.
using Stencil = std::vector<size_t>;

template <typename Draw>
Stencil StencilOf(Draw draw) {
  ClearDevice();
  draw();
  const Picture drawn = Snapshot();
  ClearDevice();
  Stencil lit;
  for (size_t i = 0; i < drawn.size(); ++i)
    if (drawn[i] != 0) lit.push_back(i);
  return lit;
}

// The one colour all pixels of `stencil` have in `f`, or -1 when they differ.
inline int ColourOf(const Picture& f, const Stencil& stencil) {
  if (stencil.empty()) return -1;
  const int colour = f[stencil.front()];
  for (const size_t i : stencil)
    if (f[i] != colour) return -1;
  return colour;
}

// The pixels of one of the match's big words ("Fight", "Zásah"): gothic, centred on (x, y).
inline Stencil BigWordStencil(int x, int y, std::string_view word) {
  return StencilOf([&] {
    SetTextJustify(kCenterText, kCenterText);
    SetTextStyle(kGothicFont, kHorizDir, 9);
    SetColor(15);
    OutTextXY(x, y, word);
    SetTextJustify(kLeftText, kCenterText);
    SetTextStyle(kDefaultFont, kHorizDir, 1);
  });
}

// A match as a player sees it come up: the head-up display's grey labels and the green ground line
// drawn, "Fight" blinking over them in one colour at a time, then erased, and the players aim.
// Construct it before the run: it draws what it looks for on the framebuffer.
class MatchScreen {
 public:
  MatchScreen()
      : labels_(StencilOf([] {
          SetTextStyle(kDefaultFont, kHorizDir, 1);
          SetTextJustify(kLeftText, kCenterText);
          SetColor(7);
          OutTextXY(kHudLabelColumnPx, 10, Kam("Uhel:          °  (0÷90°)"));
          OutTextXY(kHudLabelColumnPx, 20, Kam("Rychlost:      m/s"));
          OutTextXY(kHudLabelColumnPx, 30, Kam("Paliva:"));
          OutTextXY(kHudLabelColumnPx, 40, Kam("Tize:          m/s²"));
        })),
        fight_(BigWordStencil(320, 200, Kam("Fight"))) {}

  // The colour "Fight" stands in over a drawn match, or 0 when it is not on the screen.
  int FightColour(const Picture& f) const {
    if (!Drawn(f)) return 0;
    const int colour = ColourOf(f, fight_);
    return colour > 0 ? colour : 0;
  }
  // The match drawn and its "Fight" erased: the players aim (until a flight crosses the screen).
  bool Aiming(const Picture& f) const { return Drawn(f) && ColourOf(f, fight_) == 0; }

 private:
  bool Drawn(const Picture& f) const {
    if (ColourOf(f, labels_) != 7) return false;
    for (int x = 0; x < kScreenWidth; ++x)
      if (At(f, x, kGroundRow) != 2) return false;
    return true;
  }

  Stencil labels_;
  Stencil fight_;
};

// The centre column of the tank drawn in `colour`, read from the row just under its barrel's pivot
// where only its body is: eleven pixels wide. None when no such tank is on the screen whole.
inline std::optional<int> TankColumn(const Picture& f, int colour) {
  const int row = kPivotRow + 1;
  int left = -1, right = -1;
  for (int x = 0; x < kScreenWidth; ++x)
    if (At(f, x, row) == colour) {
      if (left < 0) left = x;
      if (right >= 0 && right != x - 1) return std::nullopt;
      right = x;
    }
  if (left < 0 || right - left != 10) return std::nullopt;
  return left + 5;
}

// A whole run of the program with a script of keys.
class ProgramRun : public ::testing::Test {
 protected:
  int Run() { return RunProgramOn(backend); }
  ScriptedBackend backend;
};
