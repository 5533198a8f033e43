// SPDX-License-Identifier: GPL-2.0-or-later
// The glyphs: the bitmap font is the console font's, every code shows something in every font,
// and the stroked fonts carry the accents of Czech, Slovak and German, and the sharp s.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "headless_machine.h"
#include "platform/graph.h"
#include "platform/internal/framebuffer.h"
#include "platform/kamenicky.h"
#include "platform/text.h"

namespace {

class FontsTest : public HeadlessMachineTest {
 protected:
  void SetUp() override {
    HeadlessMachineTest::SetUp();
    SetColor(15);
  }
  // Lit pixels in rows [top, bottom) and columns [left, right).
  static int LitCount(int left = 0, int top = 0, int right = kScreenWidth,
                      int bottom = kScreenHeight) {
    int n = 0;
    const uint8_t* fb = FramebufferPixels();
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += fb[y * kScreenWidth + x] != 0;
    return n;
  }
};

// Glyphs copied from Uni2-VGA8.psf, looked up by their Unicode code points.
struct KnownGlyph {
  uint8_t byte;
  std::array<const char*, 8> rows;
};
const KnownGlyph kConsoleGlyphs[] = {
    {'A',
     {"..###...", ".##.##..", "##...##.", "#######.", "##...##.", "##...##.", "##...##.",
      "........"}},
    {0x87,  // č, U+010D: found through the Unicode table, not at its code page position
     {".##..##.", "..####..", "..####..", ".##..##.", ".##.....", ".##..##.", "..####..",
      "........"}},
    {0xB0,  // ░, U+2591
     {"..#...#.", "#...#...", "..#...#.", "#...#...", "..#...#.", "#...#...", "..#...#.",
      "#...#..."}},
    {0x19,  // ↓, U+2193, a PC glyph of the control range
     {"...##...", "...##...", "...##...", "...##...", ".######.", "..####..", "...##...",
      "........"}},
};

TEST_F(FontsTest, BitmapGlyphsAreTheConsoleFonts) {
  SetTextJustify(kLeftText, kTopText);
  SetTextStyle(kDefaultFont, kHorizDir, 1);
  for (const KnownGlyph& glyph : kConsoleGlyphs) {
    ClearDevice();
    OutTextXY(40, 30, std::string(1, static_cast<char>(glyph.byte)));
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c)
        EXPECT_EQ(GetPixel(40 + c, 30 + r) != 0, glyph.rows[r][c] == '#')
            << "byte 0x" << std::hex << int(glyph.byte) << std::dec << " row " << r << " col " << c;
    EXPECT_EQ(LitCount(), [&] {
      int n = 0;
      for (const char* row : glyph.rows) n += static_cast<int>(std::count(row, row + 8, '#'));
      return n;
    }());
  }
}

// Every visible code shows at least one pixel, inside its cell; size 2 is size 1 with every pixel
// a 2x2 block.
TEST_F(FontsTest, EveryCodeIsVisibleAndSizeTwoDoublesIt) {
  SetTextJustify(kLeftText, kTopText);
  constexpr int kX = 100, kY = 60;
  for (int byte = 0x01; byte <= 0xFE; ++byte) {
    if (byte == 0x20) continue;
    const std::string text(1, static_cast<char>(byte));
    ClearDevice();
    SetTextStyle(kDefaultFont, kHorizDir, 1);
    OutTextXY(kX, kY, text);
    const std::vector<uint8_t> small = Screen();
    const Box box = LitBox();
    ASSERT_FALSE(box.Empty()) << "byte 0x" << std::hex << byte;
    EXPECT_GE(box.left, kX);
    EXPECT_LE(box.right, kX + 7);
    EXPECT_GE(box.top, kY);
    EXPECT_LE(box.bottom, kY + 7);

    ClearDevice();
    SetTextStyle(kDefaultFont, kHorizDir, 2);
    OutTextXY(kX, kY, text);
    for (int y = kY; y < kY + 16; ++y)
      for (int x = kX; x < kX + 16; ++x) {
        const bool expected = small[(kY + (y - kY) / 2) * kScreenWidth + kX + (x - kX) / 2] != 0;
        ASSERT_EQ(GetPixel(x, y) != 0, expected)
            << "byte 0x" << std::hex << byte << std::dec << " at " << x << "," << y;
      }
    EXPECT_EQ(LitCount(), 4 * static_cast<int>(std::count_if(small.begin(), small.end(),
                                                             [](uint8_t c) { return c != 0; })));
  }
}

TEST_F(FontsTest, BlankCodesDrawNothingButAdvance) {
  SetTextJustify(kLeftText, kTopText);
  for (int font = kDefaultFont; font <= kGothicFont; ++font) {
    SetTextStyle(font, kHorizDir, 4);
    for (const char byte : {'\x00', ' ', '\xFF'}) {
      ClearDevice();
      OutTextXY(100, 100, std::string(1, byte));
      EXPECT_EQ(LitCount(), 0) << "font " << font << " byte 0x" << std::hex
                               << int(static_cast<uint8_t>(byte));
    }
    EXPECT_GT(TextWidth(" "), 0) << "font " << font;
  }
}

TEST_F(FontsTest, StrokedFontsShowEveryCode) {
  SetTextJustify(kCenterText, kCenterText);
  for (int font = kTriplexFont; font <= kGothicFont; ++font)
    for (const int size : {1, 4}) {
      SetTextStyle(font, kHorizDir, size);
      for (int byte = 0x21; byte <= 0xFE; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        SetColor(15);
        OutTextXY(320, 240, text);
        EXPECT_GT(LitCount(220, 140, 420, 340), 0)
            << "font " << font << " size " << size << " byte 0x" << std::hex << byte;
        EXPECT_GT(TextWidth(text), 0)
            << "font " << font << " size " << size << " byte 0x" << std::hex << byte;
        // Drawn again in black it is gone, whatever its shape.
        SetColor(0);
        OutTextXY(320, 240, text);
        ASSERT_EQ(LitCount(220, 140, 420, 340), 0);
      }
    }
  EXPECT_EQ(LitCount(), 0);
}

// Each stroked font's letters differ from one another: a font that drew one shape for all codes
// would pass the visibility test above.
TEST_F(FontsTest, StrokedLettersAreDistinct) {
  SetTextJustify(kLeftText, kTopText);
  for (int font = kTriplexFont; font <= kGothicFont; ++font) {
    SetTextStyle(font, kHorizDir, 4);
    std::vector<std::vector<uint8_t>> seen;
    for (const char* letters : {"ABCDEHIOSXZ", "abcdehiosxz"})
      for (const char* c = letters; *c; ++c) {
        ClearDevice();
        OutTextXY(100, 100, std::string(1, *c));
        const std::vector<uint8_t> now = Screen();
        for (const auto& before : seen) EXPECT_NE(now, before) << "font " << font << " " << *c;
        seen.push_back(now);
      }
  }
}

// An accented letter is its base letter with something added above the x-height: drawn left
// justified, its columns differ from the base letter's and reach above the top of an "x".
struct AccentCase {
  int font;
  int size;
  std::string accented;
  std::string plain;
};

void PrintTo(const AccentCase& c, std::ostream* os) {
  *os << "font " << c.font << " size " << c.size << " \"" << c.plain << "\" accented";
}

class StrokedAccents : public FontsTest, public ::testing::WithParamInterface<AccentCase> {};

TEST_P(StrokedAccents, AccentStandsAboveTheLetter) {
  const AccentCase& param = GetParam();
  SetTextJustify(kLeftText, kCenterText);
  SetTextStyle(param.font, kHorizDir, param.size);
  constexpr int kX = 20, kY = 240;
  ASSERT_EQ(param.accented.size(), param.plain.size());
  ASSERT_NE(param.accented, param.plain);

  OutTextXY(kX, kY, "x");
  const int xHeightTop = LitBox().top;
  ClearDevice();
  OutTextXY(kX, kY, param.plain);
  const std::vector<uint8_t> plain = Screen();
  ClearDevice();
  OutTextXY(kX, kY, param.accented);
  EXPECT_NE(Screen(), plain);
  EXPECT_LT(LitBox().right, kScreenWidth - 1);

  for (size_t i = 0; i < param.accented.size(); ++i) {
    if (param.accented[i] == param.plain[i]) continue;
    // This letter's columns: from the advance of the text before it to the advance including it.
    const int from = kX + TextWidth(param.accented.substr(0, i));
    const int to = kX + TextWidth(param.accented.substr(0, i + 1));
    const Box letter = LitBox(from, to);
    ASSERT_FALSE(letter.Empty()) << "letter " << i;
    EXPECT_LT(letter.top, xHeightTop) << "letter " << i << " of " << param.plain;
    bool differs = false;
    const std::vector<uint8_t> accented = Screen();
    for (int y = 0; y < kScreenHeight && !differs; ++y)
      for (int x = from; x < to && !differs; ++x)
        differs = accented[y * kScreenWidth + x] != plain[y * kScreenWidth + x];
    EXPECT_TRUE(differs) << "letter " << i << " of " << param.plain;
  }
}

INSTANTIATE_TEST_SUITE_P(
    GameTexts, StrokedAccents,
    ::testing::Values(AccentCase{kGothicFont, 9, Kam("Zásah").str(), "Zasah"},
                      AccentCase{kSmallFont, 6, Kam("Seminární práce z Plonkev").str(),
                                 "Seminarni prace z Plonkev"},
                      AccentCase{kSmallFont, 4, Kam("Seminární práce").str(), "Seminarni prace"}));

INSTANTIATE_TEST_SUITE_P(
    CzechLetters, StrokedAccents,
    ::testing::Values(AccentCase{kTriplexFont, 4, Kam("áéíóúůýčďěňřšťž").str(), "aeiouuycdenrstz"},
                      AccentCase{kSansSerifFont, 4, Kam("áéíóúůýčďěňřšťž").str(),
                                 "aeiouuycdenrstz"},
                      AccentCase{kGothicFont, 4, Kam("áéíóúůýčďěňřšťž").str(), "aeiouuycdenrstz"},
                      AccentCase{kSmallFont, 8, Kam("áéíóúůýčďěňřšťž").str(), "aeiouuycdenrstz"},
                      AccentCase{kTriplexFont, 4, Kam("äöüô").str(), "aouo"}));

INSTANTIATE_TEST_SUITE_P(
    GermanAndSlovakLetters, StrokedAccents,
    ::testing::Values(AccentCase{kTriplexFont, 4, Kam("äöüôĺŕ").str(), "aouolr"},
                      AccentCase{kSansSerifFont, 4, Kam("äöüôĺŕ").str(), "aouolr"},
                      AccentCase{kGothicFont, 4, Kam("äöüôĺŕ").str(), "aouolr"},
                      AccentCase{kSmallFont, 8, Kam("äöüôĺŕ").str(), "aouolr"}));

// Capitals carry their accents above the cap height.
TEST_F(FontsTest, AccentedCapitalsReachAboveThePlainCapitals) {
  SetTextJustify(kLeftText, kCenterText);
  for (int font = kTriplexFont; font <= kGothicFont; ++font) {
    SetTextStyle(font, kHorizDir, 4);
    const std::string accented = Kam("ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽÄÖÜÔĹŔ").str();
    const std::string plain = "ACDEEINORSTUUYZAOUOLR";
    for (size_t i = 0; i < plain.size(); ++i) {
      ClearDevice();
      OutTextXY(100, 240, plain.substr(i, 1));
      const int plainTop = LitBox().top;
      ClearDevice();
      OutTextXY(100, 240, accented.substr(i, 1));
      EXPECT_LT(LitBox().top, plainTop) << "font " << font << " letter " << plain[i];
    }
  }
}

// The caron of ľ is an apostrophe beside the ascender (no room above it): the letter keeps the
// height of its l, and in the upper part of the letter it reaches right of the l's own strokes.
TEST_F(FontsTest, SoftLStandsBesideItsApostrophe) {
  SetTextJustify(kLeftText, kCenterText);
  for (int font = kTriplexFont; font <= kGothicFont; ++font) {
    SetTextStyle(font, kHorizDir, 4);
    OutTextXY(100, 240, "l");
    const Box plain = LitBox();
    const int upperRows = plain.top + (plain.bottom - plain.top) / 3;
    const Box plainUpper = LitBox(0, kScreenWidth, plain.top, upperRows);
    ClearDevice();
    OutTextXY(100, 240, Kam("ľ"));
    const Box soft = LitBox();
    const Box softUpper = LitBox(0, kScreenWidth, plain.top, upperRows);
    ClearDevice();
    EXPECT_GT(softUpper.right, plainUpper.right + 1) << "font " << font;
    EXPECT_GE(soft.top, plain.top - 1) << "font " << font;
    EXPECT_EQ(soft.bottom, plain.bottom) << "font " << font;
  }
}

// No Hershey face has the sharp s; each stroked font draws one in strokes of its own weight, as
// tall as its "b" and on the same baseline, not the bitmap glyph traced into a hatched block.
TEST_F(FontsTest, SharpSIsALetterOfTheFace) {
  SetTextJustify(kLeftText, kCenterText);
  for (int font = kTriplexFont; font <= kGothicFont; ++font) {
    SetTextStyle(font, kHorizDir, 8);
    OutTextXY(100, 240, "b");
    const Box b = LitBox();
    ClearDevice();
    OutTextXY(100, 240, Kam("ß"));
    const Box sharpS = LitBox();
    const int lit = LitCount();
    ClearDevice();
    ASSERT_FALSE(sharpS.Empty()) << "font " << font;
    EXPECT_NEAR(sharpS.top, b.top, 2) << "font " << font;
    EXPECT_NEAR(sharpS.bottom, b.bottom, 2) << "font " << font;
    const int area = (sharpS.right - sharpS.left + 1) * (sharpS.bottom - sharpS.top + 1);
    EXPECT_LT(lit * 4, area) << "font " << font << ": a filled block, not strokes";
  }
}

}  // namespace
