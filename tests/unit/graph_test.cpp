// SPDX-License-Identifier: GPL-2.0-or-later
// The drawing primitives: end points, corners, the ellipse's rows and clipping at every edge.

#include "platform/graph.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "headless_machine.h"
#include "platform/backend/backend_scope.h"

namespace {

// Draws with each primitive on a started headless machine, reads the screen back pixel by pixel
// and compares positions, counts and colours. Lit gathers the nonzero pixels into a set, so
// drawing order and overdrawn points do not matter, but anything drawn in colour 0 goes unseen.
// Drawing accumulates on the one screen, so a test that checks several shapes calls ClearDevice
// between them. The failing start stands outside the fixture, whose SetUp asserts that graphics
// start.
class GraphTest : public HeadlessMachineTest {
 protected:
  // Every lit pixel as (x, y).
  static std::set<std::pair<int, int>> Lit() {
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        if (GetPixel(x, y) != 0) lit.insert({x, y});
    return lit;
  }
};

TEST_F(GraphTest, StartingGraphicsInTheDetectedModeGivesABlackScreen) {
  EXPECT_TRUE(Lit().empty());
  // Lights a diagonal first, so that the black screen below can only come from the second
  // InitGraph.
  SetColor(15);
  Line(0, 0, 639, 479);
  int16_t driver = 0, mode = 0;
  DetectGraph(driver, mode);
  InitGraph(driver, mode, "");
  EXPECT_EQ(GraphResult(), grOk);
  EXPECT_TRUE(Lit().empty());
}

TEST(GraphStart, FailsWithoutDisplay) {
  ScriptedBackend backend;
  // Refusal is set before the scope installs the backend and InitGraph tries it; declared first,
  // the backend also outlives the scope.
  backend.opens = false;
  const BackendScope scope(backend);
  int16_t driver = 0, mode = 0;
  DetectGraph(driver, mode);
  InitGraph(driver, mode, "");
  EXPECT_NE(GraphResult(), grOk);
  EXPECT_EQ(GraphResult(), grOk) << "reading the result resets it";
}

struct LineCase {
  int x1, y1, x2, y2;
  std::vector<std::pair<int, int>> pixels;
};

TEST_F(GraphTest, LinesDrawBothEndPointsAndNothingElse) {
  // Midway points go to the larger coordinate: from (0,0) to (4,2), x = 1 gives y = 0.5, drawn at
  // 1, and x = 3 gives 1.5, drawn at 2. Steep lines step in y instead: to (1,5), row 2 is at x =
  // 0.4, drawn at 0, and row 3 at 0.6, drawn at 1.
  const std::vector<LineCase> cases = {
      {5, 5, 5, 5, {{5, 5}}},
      {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {3, 0, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {10, 10, 10, 12, {{10, 10}, {10, 11}, {10, 12}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},  // the same pixels either way
      {0, 0, 1, 5, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}, {1, 5}}},
      {1, 5, 0, 0, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}, {1, 5}}},
  };
  for (const LineCase& c : cases) {
    ClearDevice();
    SetColor(3);
    Line(c.x1, c.y1, c.x2, c.y2);
    const std::set<std::pair<int, int>> expected(c.pixels.begin(), c.pixels.end());
    EXPECT_EQ(Lit(), expected) << "line " << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    for (const auto& [x, y] : expected) EXPECT_EQ(GetPixel(x, y), 3);
  }
}

TEST_F(GraphTest, LinesAndPixelsClipAtEveryEdge) {
  SetColor(9);
  Line(-10, 100, 10, 100);   // left edge
  Line(630, 200, 700, 200);  // right edge
  Line(300, -50, 300, 5);    // top edge
  Line(400, 470, 400, 900);  // bottom edge
  PutPixel(-1, 0, 14);
  PutPixel(640, 0, 14);
  PutPixel(0, -1, 14);
  PutPixel(0, 480, 14);
  const auto lit = Lit();
  // Columns 0..10, columns 630..639, rows 0..5 and rows 470..479. The four outside pixels must add
  // nothing; (640, 0) wrapped into the next row would light (0, 1) and raise the count.
  EXPECT_EQ(lit.size(), 11u + 10u + 6u + 10u);
  EXPECT_TRUE(lit.count({0, 100}) && lit.count({10, 100}));
  EXPECT_TRUE(lit.count({639, 200}) && lit.count({630, 200}));
  EXPECT_TRUE(lit.count({300, 0}) && lit.count({300, 5}));
  EXPECT_TRUE(lit.count({400, 479}) && lit.count({400, 470}));
  // The ground line from 0 to 640 covers the whole row and stops at the edge.
  ClearDevice();
  SetColor(2);
  Line(0, 460, 640, 460);
  for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(GetPixel(x, 460), 2) << x;
  EXPECT_EQ(Lit().size(), 640u);
}

TEST_F(GraphTest, BarFillsBothCornersInclusiveInTheFillColour) {
  // The line colour differs from the fill colour, so a bar painted or outlined with it would fail
  // the checks for 6.
  SetColor(15);
  SetFillStyle(kSolidFill, 6);
  Bar(95, 451, 105, 455);
  const auto lit = Lit();
  EXPECT_EQ(lit.size(), 11u * 5u);
  EXPECT_EQ(GetPixel(95, 451), 6);
  EXPECT_EQ(GetPixel(105, 455), 6);
  EXPECT_EQ(GetPixel(94, 451), 0);
  EXPECT_EQ(GetPixel(106, 455), 0);
  EXPECT_EQ(GetPixel(100, 450), 0);
  EXPECT_EQ(GetPixel(100, 456), 0);
  // Clipped at the corners of the screen; reversed corners fill the same rectangle.
  ClearDevice();
  Bar(645, 485, 630, 470);
  EXPECT_EQ(Lit().size(), 10u * 10u);
  EXPECT_EQ(GetPixel(639, 479), 6);
  ClearDevice();
  // Columns -5..2 leave 0..2 and rows -5..1 leave 0..1.
  Bar(-5, -5, 2, 1);
  EXPECT_EQ(Lit().size(), 3u * 2u);
}

TEST_F(GraphTest, TankTracksEllipseSpansItsRowsSymmetrically) {
  SetColor(4);
  Ellipse(100, 456, 0, 360, 10, 3);
  const auto lit = Lit();
  // Start values lie beyond the screen, so the first lit pixel replaces them all; with nothing lit
  // they stay and the bounds checks fail.
  int top = 1000, bottom = -1, left = 1000, right = -1;
  for (const auto& [x, y] : lit) {
    top = std::min(top, y);
    bottom = std::max(bottom, y);
    left = std::min(left, x);
    right = std::max(right, x);
    // Mirroring about the centre (100, 456) takes x to 2 * 100 - x and y to 2 * 456 - y, so column
    // 90 pairs with 110 and row 453 with 459.
    EXPECT_TRUE(lit.count({200 - x, y})) << "mirror of " << x << "," << y;
    EXPECT_TRUE(lit.count({x, 912 - y})) << "mirror of " << x << "," << y;
  }
  EXPECT_EQ(top, 453);
  EXPECT_EQ(bottom, 459);
  EXPECT_EQ(left, 90);
  EXPECT_EQ(right, 110);
  // An outline: the centre stays empty, and the extreme points are on it.
  EXPECT_EQ(GetPixel(100, 456), 0);
  EXPECT_EQ(GetPixel(90, 456), 4);
  EXPECT_EQ(GetPixel(110, 456), 4);
  EXPECT_EQ(GetPixel(100, 453), 4);
  EXPECT_EQ(GetPixel(100, 459), 4);
  // Each row of the outline is connected to the next (no gaps a player would see).
  for (int y = 453; y < 459; ++y) {
    // An empty row keeps -1, so a gap beside a drawn row shows as a jump far above 4. Only the
    // right side is measured; the mirror checks above cover the left.
    int rowRight = -1, nextRight = -1;
    for (const auto& [x, py] : lit) {
      if (py == y) rowRight = std::max(rowRight, x);
      if (py == y + 1) nextRight = std::max(nextRight, x);
    }
    EXPECT_LE(std::abs(rowRight - nextRight), 4) << y;
  }
}

TEST_F(GraphTest, ClearDeviceBlanksAndHomesTheCurrentPosition) {
  SetColor(1);
  Line(0, 0, 639, 479);
  // Moves off the origin, so that reading (0, 0) afterwards proves the reset.
  MoveTo(40, 50);
  ClearDevice();
  EXPECT_TRUE(Lit().empty());
  EXPECT_EQ(GetX(), 0);
  EXPECT_EQ(GetY(), 0);
}

}  // namespace
