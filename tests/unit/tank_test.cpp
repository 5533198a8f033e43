// SPDX-License-Identifier: GPL-2.0-or-later
// Tanks and explosions, pixel for pixel.

#include "game/tank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "game/explosion.h"
#include "game/game_state.h"
#include "headless_machine.h"
#include "platform/graph.h"
#include "platform/internal/framebuffer.h"

namespace {

// Draws tanks and explosions into the headless machine's framebuffer and reads the pixels back.
// PixelsOf collects the places of one colour, while LitCount counts everything that is not black.
// The screen keeps what was drawn, so tests that draw repeatedly call ClearDevice in between,
// except where drawing over the old picture is the point.
class TankTest : public HeadlessMachineTest {
 protected:
  static std::set<std::pair<int, int>> PixelsOf(int colour) {
    std::set<std::pair<int, int>> found;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        if (GetPixel(x, y) == colour) found.insert({x, y});
    return found;
  }
  static int LitCount() {
    int lit = 0;
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) lit += FramebufferPixels()[i] != 0;
    return lit;
  }
};

TEST_F(TankTest, BarrelEndPointsOfTheMiddleLine) {
  struct BarrelCase {
    int degrees;
    int endX, endY;
  };
  // The ends lie 15 pixels from column 100, row 451, with the coordinates cut to whole numbers. At
  // 45 degrees 110.6 and 440.4 give 110, 440; at 135 degrees 89.4 gives 89, so the left side
  // reaches one column further.
  const BarrelCase cases[] = {{0, 115, 451},  {45, 110, 440}, {60, 107, 438}, {90, 100, 436},
                              {120, 92, 438}, {135, 89, 440}, {180, 85, 451}};
  for (const BarrelCase& c : cases) {
    ClearDevice();
    DrawTank(100, Radians(c.degrees), 6);
    EXPECT_EQ(GetPixel(c.endX, c.endY), 2) << c.degrees << " degrees";
    // The three parallel lines end one column apart.
    EXPECT_EQ(GetPixel(c.endX - 1, c.endY), 2) << c.degrees;
    EXPECT_EQ(GetPixel(c.endX + 1, c.endY), 2) << c.degrees;
  }
  // Nothing of the barrel beyond its truncated end: 10 columns right at 45, 11 left at 135.
  ClearDevice();
  DrawTank(100, Radians(45), 6);
  EXPECT_EQ(GetPixel(112, 440), 0);
  EXPECT_EQ(GetPixel(111, 439), 0);
}

TEST_F(TankTest, BodyAndTracksInTheColourBarrelGreen) {
  DrawTank(100, Radians(45), 6);
  EXPECT_EQ(GetPixel(95, 451), 6);  // body corners
  EXPECT_EQ(GetPixel(105, 455), 6);
  EXPECT_EQ(GetPixel(90, 456), 6);  // tracks
  EXPECT_EQ(GetPixel(110, 456), 6);
  EXPECT_EQ(GetPixel(100, 459), 6);
  EXPECT_EQ(GetPixel(100, 460), 0) << "the lowest track row lies above the ground line";
  EXPECT_EQ(GetPixel(104, 447), 2) << "barrel";
  // The barrel starts in the body's top row, 451, so green any lower would belong to the body or
  // tracks.
  for (const auto& [x, y] : PixelsOf(2)) EXPECT_LT(y, 452) << "only the barrel is green";
  // A green tank is green all over.
  ClearDevice();
  DrawTank(300, Radians(135), 2);
  EXPECT_EQ(PixelsOf(2).size(), static_cast<size_t>(LitCount()));
}

TEST_F(TankTest, DrawingAgainInBlackLeavesOnlyBlack) {
  for (const int degrees : {0, 33, 90, 147, 180}) {
    DrawTank(200, Radians(degrees), 6);
    ASSERT_GT(LitCount(), 0);
    DrawTank(200, Radians(degrees), 0);
    EXPECT_EQ(LitCount(), 0) << degrees;
  }
}

TEST_F(TankTest, TanksAtTheEdgesAreClipped) {
  DrawTank(-3, Radians(45), 1);
  EXPECT_EQ(GetPixel(0, 453), 1);
  EXPECT_GT(LitCount(), 0);
  ClearDevice();
  DrawTank(645, Radians(135), 1);
  EXPECT_EQ(GetPixel(635, 456), 1) << "the left end of the tracks";
  // Only the tank's own colour is examined. The green barrel points left and reaches column 634,
  // beyond the tracks, whose left end is 645 - 10 = 635.
  for (const auto& [x, y] : PixelsOf(1)) EXPECT_GE(x, 635);
  ClearDevice();
  DrawTank(-100, Radians(90), 1);
  DrawTank(800, Radians(90), 1);
  EXPECT_EQ(LitCount(), 0);
}

TEST_F(TankTest, ExplosionRaysStayInTheUpperHalfPlaneWithinTheirLengths) {
  // Black is among the ray colours, so the drawing colour left behind may be 0 even though black
  // pixels are skipped below.
  const std::set<int> rayColours = {0, 12, 6, 14, 4};
  for (int burst = 0; burst < 200; ++burst) {
    backend.Advance(Ms(37));  // Randomize reseeds from the clock: a new burst each time
    ClearDevice();
    DrawExplosion(320, 240);
    EXPECT_TRUE(rayColours.count(GetColor()));
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) {
        const int c = GetPixel(x, y);
        if (c == 0) continue;
        ASSERT_TRUE(rayColours.count(c)) << c;
        ASSERT_LE(y, 240) << "no ray ends below its row";
        ASSERT_LE(std::abs(x - 320), 24);
        ASSERT_LE(240 - y, 24);
      }
  }
}

TEST_F(TankTest, ExplosionsInTheScreensCornersAreClipped) {
  DrawExplosion(0, 479);
  DrawExplosion(639, 0);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (GetPixel(x, y) != 0) {
        // Rays reach at most 24 pixels: columns 0 to 24 and rows 455 to 479 for the first burst,
        // columns 615 to 639 for the second. That one starts in row 0 and goes upwards, so only
        // row 0 can show.
        ASSERT_TRUE((x <= 24 && y >= 455) || (x >= 615 && y <= 0)) << x << "," << y;
      }
}

}  // namespace
