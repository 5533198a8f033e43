// SPDX-License-Identifier: GPL-2.0-or-later
// Text output: where justification puts a text, the current position, widths and heights, colour
// and transparency, and the layout of the screens drawn in the stroked fonts.

#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "headless_machine.h"
#include "platform/graph.h"
#include "platform/internal/framebuffer.h"
#include "platform/kamenicky.h"

namespace {

class TextTest : public HeadlessMachineTest {
 protected:
  void SetUp() override {
    HeadlessMachineTest::SetUp();
    SetColor(15);
  }
  // What one OutTextXY draws on a clear screen, and its bounds.
  static Box Drawn(int font, int size, int x, int y, std::string_view text) {
    ClearDevice();
    SetTextStyle(font, kHorizDir, size);
    OutTextXY(x, y, text);
    return LitBox();
  }
};

// The full block (0xDB) lights its whole cell, so its bounds are the cell.
struct PlacementCase {
  int horizontal;
  int vertical;
  int size;
  int length;  // number of blocks
  int left, top, right, bottom;
};

class BitmapPlacement : public TextTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(BitmapPlacement, CellLandsWhereJustified) {
  const PlacementCase& c = GetParam();
  SetTextJustify(c.horizontal, c.vertical);
  const Box box = Drawn(kDefaultFont, c.size, 100, 50, std::string(c.length, '\xDB'));
  EXPECT_EQ(box.left, c.left);
  EXPECT_EQ(box.top, c.top);
  EXPECT_EQ(box.right, c.right);
  EXPECT_EQ(box.bottom, c.bottom);
}

// Drawn at (100, 50). Width 8n a character; centred text starts at x - width / 2.
INSTANTIATE_TEST_SUITE_P(
    Justifications, BitmapPlacement,
    ::testing::Values(PlacementCase{kLeftText, kTopText, 1, 1, 100, 50, 107, 57},
                      PlacementCase{kLeftText, kCenterText, 1, 1, 100, 46, 107, 53},
                      PlacementCase{kLeftText, kBottomText, 1, 1, 100, 43, 107, 50},
                      PlacementCase{kCenterText, kCenterText, 1, 1, 96, 46, 103, 53},
                      PlacementCase{kCenterText, kCenterText, 1, 3, 88, 46, 111, 53},
                      PlacementCase{kRightText, kCenterText, 1, 2, 85, 46, 100, 53},
                      PlacementCase{kRightText, kTopText, 1, 1, 93, 50, 100, 57},
                      PlacementCase{kLeftText, kTopText, 2, 1, 100, 50, 115, 65},
                      PlacementCase{kLeftText, kCenterText, 2, 1, 100, 42, 115, 57},
                      PlacementCase{kCenterText, kBottomText, 2, 1, 92, 35, 107, 50},
                      PlacementCase{kCenterText, kCenterText, 3, 1, 88, 38, 111, 61},
                      PlacementCase{kRightText, kBottomText, 2, 2, 69, 35, 100, 50}));

// A glyph with holes: each lit pixel of "A" sits at its place in the cell, at every justification.
TEST_F(TextTest, GlyphPixelsKeepTheirPlaceInTheCell) {
  SetTextJustify(kLeftText, kTopText);
  Drawn(kDefaultFont, 1, 200, 100, "A");
  const std::vector<uint8_t> reference = Screen();
  struct Shift {
    int horizontal, vertical, dx, dy;
  };
  for (const Shift s :
       {Shift{kCenterText, kCenterText, -4, -4}, Shift{kRightText, kBottomText, -7, -7},
        Shift{kLeftText, kBottomText, 0, -7}, Shift{kCenterText, kTopText, -4, 0}}) {
    SetTextJustify(s.horizontal, s.vertical);
    Drawn(kDefaultFont, 1, 200 - s.dx, 100 - s.dy, "A");
    EXPECT_EQ(Screen(), reference) << "justify " << s.horizontal << "," << s.vertical;
  }
}

TEST_F(TextTest, TextSetsOnlyGlyphPixelsInTheCurrentColour) {
  SetTextJustify(kLeftText, kTopText);
  SetTextStyle(kDefaultFont, kHorizDir, 1);
  SetFillStyle(kSolidFill, 2);
  Bar(0, 0, 63, 15);
  SetColor(14);
  OutTextXY(8, 4, "Ab");
  const std::vector<uint8_t> withText = Screen();
  int yellow = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) {
      const int c = GetPixel(x, y);
      EXPECT_TRUE(c == 2 || c == 14) << x << "," << y;
      if (c == 14) {
        ++yellow;
        EXPECT_TRUE(x >= 8 && x < 24 && y >= 4 && y < 12) << x << "," << y;
      }
    }
  EXPECT_GT(yellow, 10);
  // Drawn again in black it removes exactly its own pixels.
  SetColor(0);
  OutTextXY(8, 4, "Ab");
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x)
      EXPECT_EQ(GetPixel(x, y), withText[y * kScreenWidth + x] == 14 ? 0 : 2) << x << "," << y;
}

// A text hanging over the left and top edges shows exactly its on-screen part: the pixels are
// those of the same text drawn further right and down, and nothing wraps round.
TEST_F(TextTest, TextIsClippedAtTheEdges) {
  SetTextJustify(kLeftText, kTopText);
  constexpr int kShiftX = 100, kShiftY = 20;
  for (int font = kDefaultFont; font <= kGothicFont; ++font) {
    Drawn(font, 6, 60, 10, "Wide text");
    const std::vector<uint8_t> inside = Screen();
    const Box clipped = Drawn(font, 6, 60 - kShiftX, 10 - kShiftY, "Wide text");
    ASSERT_FALSE(clipped.Empty()) << "font " << font;
    EXPECT_LT(clipped.left, 10) << "font " << font;
    EXPECT_EQ(clipped.top, 0) << "font " << font;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) {
        const bool expected = x + kShiftX < kScreenWidth && y + kShiftY < kScreenHeight &&
                              inside[(y + kShiftY) * kScreenWidth + x + kShiftX] != 0;
        ASSERT_EQ(GetPixel(x, y) != 0, expected) << "font " << font << " at " << x << "," << y;
      }
  }
}

TEST_F(TextTest, OutTextAdvancesOnlyWhenLeftJustified) {
  for (int font = kDefaultFont; font <= kGothicFont; ++font) {
    SetTextStyle(font, kHorizDir, 3);
    SetTextJustify(kLeftText, kCenterText);
    MoveTo(30, 200);
    OutText("Palivo");
    EXPECT_EQ(GetX(), 30 + TextWidth("Palivo")) << "font " << font;
    EXPECT_EQ(GetY(), 200);
    SetTextJustify(kCenterText, kCenterText);
    OutText("Palivo");
    EXPECT_EQ(GetX(), 30 + TextWidth("Palivo")) << "font " << font;
    OutTextXY(400, 300, "Palivo");
    EXPECT_EQ(GetX(), 30 + TextWidth("Palivo"));
    EXPECT_EQ(GetY(), 200);
  }
}

// Texts written piece by piece with OutText join up exactly as the whole text would.
TEST_F(TextTest, OutTextPiecesJoinLikeTheWholeText) {
  SetTextJustify(kLeftText, kCenterText);
  for (int font = kDefaultFont; font <= kGothicFont; ++font) {
    // Size 8: every font a whole number of pixels a unit, so the pieces' widths are exact.
    Drawn(font, 8, 50, 200, "Uhel: 45");
    const std::vector<uint8_t> whole = Screen();
    ClearDevice();
    MoveTo(50, 200);
    OutText("Uhel:");
    OutText(" ");
    OutText("45");
    EXPECT_EQ(Screen(), whole) << "font " << font;
  }
}

TEST_F(TextTest, BitmapWidthAndHeightCountCells) {
  for (int size : {1, 2, 5}) {
    SetTextStyle(kDefaultFont, kHorizDir, size);
    EXPECT_EQ(TextWidth(""), 0);
    EXPECT_EQ(TextWidth("Cekej"), 5 * 8 * size);
    EXPECT_EQ(TextWidth(Kam("Zásah")), 5 * 8 * size);  // one byte a character
    EXPECT_EQ(TextHeight("Cekej"), 8 * size);
  }
}

// Centred stroked text is the left-justified text moved left by half its width; right-justified
// text ends on x.
TEST_F(TextTest, StrokedJustificationShiftsByTheWidth) {
  const std::string text = Kam("Seminární práce").str();
  for (int font = kTriplexFont; font <= kGothicFont; ++font)
    for (int size : {3, 4, 9}) {
      SetTextStyle(font, kHorizDir, size);
      const int width = TextWidth(text);
      ASSERT_GT(width, 0);
      SetTextJustify(kLeftText, kCenterText);
      Drawn(font, size, 320 - width / 2, 240, text);
      const std::vector<uint8_t> left = Screen();
      SetTextJustify(kCenterText, kCenterText);
      Drawn(font, size, 320, 240, text);
      EXPECT_EQ(Screen(), left) << "font " << font << " size " << size;
      SetTextJustify(kRightText, kCenterText);
      Drawn(font, size, 320 - width / 2 + width - 1, 240, text);
      EXPECT_EQ(Screen(), left) << "font " << font << " size " << size;
    }
}

// Vertical centring centres the capitals (baseline to cap top) on y; top and bottom justification
// put the cap top, and the baseline, on y.
TEST_F(TextTest, StrokedCapitalsAreCentredOnY) {
  for (int font = kTriplexFont; font <= kGothicFont; ++font)
    for (int size : {3, 4, 6, 9}) {
      SetTextStyle(font, kHorizDir, size);
      const int capPx = TextHeight("H");
      SetTextJustify(kCenterText, kCenterText);
      const Box centred = Drawn(font, size, 320, 240, "H");
      EXPECT_NEAR(centred.bottom - centred.top, capPx, 1) << "font " << font << " size " << size;
      EXPECT_NEAR(centred.top + centred.bottom, 2 * 240, 1) << "font " << font << " size " << size;
      SetTextJustify(kCenterText, kTopText);
      EXPECT_NEAR(Drawn(font, size, 320, 240, "H").top, 240, 1);
      SetTextJustify(kCenterText, kBottomText);
      EXPECT_NEAR(Drawn(font, size, 320, 240, "H").bottom, 240, 1);
    }
}

TEST_F(TextTest, StrokedSizesScaleWidthAndHeight) {
  for (int font = kTriplexFont; font <= kGothicFont; ++font) {
    SetTextStyle(font, kHorizDir, 4);
    const int width4 = TextWidth("Trajekton");
    const int height4 = TextHeight("Trajekton");
    SetTextStyle(font, kHorizDir, 8);
    EXPECT_NEAR(TextWidth("Trajekton"), 2 * width4, 1) << "font " << font;
    EXPECT_NEAR(TextHeight("Trajekton"), 2 * height4, 1) << "font " << font;
    SetTextStyle(font, kHorizDir, 2);
    EXPECT_NEAR(TextWidth("Trajekton"), width4 / 2, 1) << "font " << font;
    // The width is what is drawn: the ink spans most of it and does not run far past it.
    SetTextJustify(kLeftText, kCenterText);
    const Box box = Drawn(font, 8, 40, 240, "Trajekton");
    EXPECT_GT(box.right - 40, 2 * width4 * 8 / 10) << "font " << font;
    EXPECT_LT(box.right - 40, 2 * width4 + 8) << "font " << font;
  }
}

TEST_F(TextTest, StrokedFontsAtNaturalSizeHaveReadableCapitals) {
  for (int font : {kTriplexFont, kSansSerifFont, kGothicFont}) {
    SetTextStyle(font, kHorizDir, 4);
    EXPECT_GE(TextHeight("H"), 18) << "font " << font;
    EXPECT_LE(TextHeight("H"), 26) << "font " << font;
  }
  SetTextStyle(kSmallFont, kHorizDir, 4);
  EXPECT_GE(TextHeight("H"), 8);
  EXPECT_LE(TextHeight("H"), 14);
}

// The screens drawn in stroked fonts: every line well inside the screen, and no two lines of a
// screen touching (at least one empty row between them), accents included.
struct ScreenLine {
  int font, size, x, y;
  std::string text;
};

void ExpectLinesApart(const std::vector<ScreenLine>& lines) {
  SetTextJustify(kCenterText, kCenterText);
  std::vector<Box> boxes;
  for (const ScreenLine& line : lines) {
    ClearDevice();
    SetTextStyle(line.font, kHorizDir, line.size);
    OutTextXY(line.x, line.y, line.text);
    Box box;
    const uint8_t* fb = FramebufferPixels();
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        if (fb[y * kScreenWidth + x]) {
          box.left = std::min(box.left, x);
          box.right = std::max(box.right, x);
          box.top = std::min(box.top, y);
          box.bottom = std::max(box.bottom, y);
        }
    ASSERT_FALSE(box.Empty()) << line.text;
    EXPECT_GE(box.left, 20) << line.text;
    EXPECT_LE(box.right, kScreenWidth - 21) << line.text;
    EXPECT_GE(box.top, 5) << line.text;
    EXPECT_LE(box.bottom, kScreenHeight - 6) << line.text;
    // Centred on x within a few pixels (glyph side bearings differ).
    EXPECT_NEAR(box.left + box.right, 2 * line.x, 12) << line.text;
    boxes.push_back(box);
  }
  for (size_t i = 1; i < boxes.size(); ++i)
    EXPECT_LT(boxes[i - 1].bottom + 1, boxes[i].top) << lines[i - 1].text << " / " << lines[i].text;
}

TEST_F(TextTest, LogoLinesAreApart) {
  ExpectLinesApart(
      {{kTriplexFont, 9, 320, 100, "QVAR"}, {kTriplexFont, 3, 320, 180, "production"}});
}

TEST_F(TextTest, TitleLinesAreApart) {
  ExpectLinesApart({{kSansSerifFont, 8, 320, 120, "Trajekton"},
                    {kSmallFont, 4, 320, 195, "aneb"},
                    {kSmallFont, 6, 320, 220, Kam("Seminární práce z Plonkev").str()}});
}

// "Fight" and "Zásah" stand clear of the head-up display (rows 5-45) and of the tanks and the
// ground (rows 436-460).
TEST_F(TextTest, MatchWordsClearTheHeadUpDisplayAndTheTanks) {
  SetTextJustify(kCenterText, kCenterText);
  for (const ScreenLine& word : {ScreenLine{kGothicFont, 9, 320, 200, "Fight"},
                                 ScreenLine{kGothicFont, 9, 320, 240, Kam("Zásah").str()}}) {
    const Box box = Drawn(word.font, word.size, word.x, word.y, word.text);
    ASSERT_FALSE(box.Empty());
    EXPECT_GT(box.top, 45 + 1) << word.text;
    EXPECT_LT(box.bottom, 436 - 1) << word.text;
    EXPECT_GE(box.left, 20) << word.text;
    EXPECT_LE(box.right, kScreenWidth - 21) << word.text;
  }
}

TEST_F(TextTest, StyleOutOfRangeStillDrawsText) {
  SetTextJustify(kLeftText, kTopText);
  const Box unknownFont = Drawn(11, 1, 10, 10, "A");
  const Box defaultFont = Drawn(kDefaultFont, 1, 10, 10, "A");
  EXPECT_FALSE(unknownFont.Empty());
  EXPECT_EQ(unknownFont.right, defaultFont.right);
  EXPECT_FALSE(Drawn(kTriplexFont, 0, 10, 10, "A").Empty());
  EXPECT_FALSE(Drawn(kDefaultFont, -3, 10, 10, "A").Empty());
}

}  // namespace
