// SPDX-License-Identifier: GPL-2.0-or-later
// The graphics-mode input field on the headless machine: the text it returns and what stands in
// its cells, compared with the same characters drawn directly.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "headless_machine.h"
#include "platform/graph.h"
#include "platform/internal/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "support/input_field.h"

namespace {

using Picture = std::vector<uint8_t>;

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEscape = 27;

// The gravity field of the settings menu.
constexpr int16_t kX = 130;
constexpr int16_t kY = 60;

Picture Snapshot() {
  return Picture(FramebufferPixels(), FramebufferPixels() + kScreenWidth * kScreenHeight);
}

// Pixels of `colour` in cell `n` (1-based) of a field anchored at (x, y).
int InkInCell(const Picture& screen, int16_t x, int16_t y, int n, int colour) {
  int ink = 0;
  for (int row = y - 8; row <= y + 8; ++row)
    for (int col = x + 8 * n; col < x + 8 * n + 8; ++col)
      if (screen[row * kScreenWidth + col] == colour) ++ink;
  return ink;
}

// "" when the screens are alike, otherwise where they first differ (a message of three numbers
// instead of two dumps of 300 kB).
std::string FirstDifference(const Picture& shown, const Picture& expected) {
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (shown[i] != expected[i])
      return "(" + std::to_string(i % kScreenWidth) + ", " + std::to_string(i / kScreenWidth) +
             ") is " + std::to_string(shown[i]) + ", expected " + std::to_string(expected[i]);
  return "";
}

class FieldTest : public HeadlessMachineTest {
 protected:
  void SetUp() override {
    HeadlessMachineTest::SetUp();
    TextAsTheMenuSetsIt();
  }

  static void TextAsTheMenuSetsIt() {
    SetTextStyle(kDefaultFont, kHorizDir, 1);
    SetTextJustify(kLeftText, kCenterText);
  }

  void Keys(std::initializer_list<uint8_t> keys) {
    for (const uint8_t key : keys) backend.AddKey({key, 0});
  }

  // What the screen must show: `cells` drawn straight into an empty screen, one by one at the
  // field's places, in `colour`, over a `background`-coloured screen.
  static Picture Drawn(const std::vector<std::pair<int, char>>& cells, int16_t x = kX,
                       int16_t y = kY, int colour = 15, int background = 0) {
    ClearDevice();
    if (background != 0) {
      SetFillStyle(kSolidFill, background);
      Bar(0, 0, kScreenWidth - 1, kScreenHeight - 1);
    }
    TextAsTheMenuSetsIt();
    SetColor(colour);
    for (const auto& [n, c] : cells) OutTextXY(x + 8 * n, y, std::string(1, c));
    return Snapshot();
  }

  // The screen now must be what drawing `cells` directly gives. The screen is taken before the
  // reference is drawn over it.
  static void ExpectShows(const std::vector<std::pair<int, char>>& cells, int colour = 15,
                          int background = 0) {
    const Picture shown = Snapshot();
    EXPECT_EQ(FirstDifference(shown, Drawn(cells, kX, kY, colour, background)), "");
  }
};

TEST_F(FieldTest, FullFieldEndsWithoutEnter) {
  Keys({'1', '2', '3', '9'});
  EXPECT_EQ(ReadFieldAt(kX, kY, 3, 15, 0, false), "123");
  const Picture shown = Snapshot();
  // The key after the third digit was not taken.
  ASSERT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), '9');
  for (int n = 1; n <= 3; ++n) EXPECT_GT(InkInCell(shown, kX, kY, n, 15), 0) << "cell " << n;
  EXPECT_EQ(FirstDifference(shown, Drawn({{1, '1'}, {2, '2'}, {3, '3'}})), "");
}

TEST_F(FieldTest, EnterFirstGivesEmptyTextAndDrawsNothing) {
  Keys({kEnter});
  EXPECT_EQ(ReadFieldAt(kX, kY, 3, 15, 0, false), "");
  ExpectShows({});
}

TEST_F(FieldTest, BackspaceErasesInBlackAndTheNextDigitTakesTheCell) {
  Keys({'1', '2', kBackspace, '5', kEnter});
  // Each screen the field shows while it waits for a key, in order.
  std::vector<Picture> seen;
  backend.onWait = [&] {
    Picture now = Snapshot();
    if (seen.empty() || seen.back() != now) seen.push_back(std::move(now));
  };
  EXPECT_EQ(ReadFieldAt(kX, kY, 3, 15, 0, false), "15");
  backend.onWait = nullptr;
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_GT(InkInCell(seen[2], kX, kY, 2, 15), 0);  // the 2 in white
  EXPECT_EQ(InkInCell(seen[3], kX, kY, 2, 15), 0);  // gone after Backspace
  EXPECT_EQ(FirstDifference(seen[0], Drawn({})), "");
  EXPECT_EQ(FirstDifference(seen[1], Drawn({{1, '1'}})), "");
  EXPECT_EQ(FirstDifference(seen[2], Drawn({{1, '1'}, {2, '2'}})), "");
  EXPECT_EQ(FirstDifference(seen[3], Drawn({{1, '1'}})), "");
  EXPECT_EQ(FirstDifference(seen[4], Drawn({{1, '1'}, {2, '5'}})), "");
}

TEST_F(FieldTest, TwoBackspacesTakeBackBoth) {
  Keys({'1', '2', kBackspace, kBackspace, '7', kEnter});
  EXPECT_EQ(ReadFieldAt(kX, kY, 3, 15, 0, false), "7");
  ExpectShows({{1, '7'}});
}

TEST_F(FieldTest, BackspaceInEmptyFieldIsIgnored) {
  Keys({kBackspace, kBackspace, '5', kBackspace, kBackspace, '6', '4', kEnter});
  EXPECT_EQ(ReadFieldAt(kX, kY, 3, 15, 0, false), "64");
  ExpectShows({{1, '6'}, {2, '4'}});
}

TEST_F(FieldTest, EraseColourIsTheBackgroundAndColourIsSetAgain) {
  SetFillStyle(kSolidFill, 1);
  Bar(0, 0, kScreenWidth - 1, kScreenHeight - 1);
  TextAsTheMenuSetsIt();
  SetColor(4);
  Keys({'8', '3', kBackspace, kEnter});
  EXPECT_EQ(ReadFieldAt(kX, kY, 3, 14, 1, false), "8");
  EXPECT_EQ(GetColor(), 14);
  ExpectShows({{1, '8'}}, 14, 1);
}

TEST_F(FieldTest, DigitsOnlyFieldIgnoresEverythingElse) {
  Keys({'a', '-', '.', ' ', 'Z', '+', kEscape, '\t', 0xA0, '/', ':', '4', 'x', kEnter});
  EXPECT_EQ(ReadFieldAt(kX, kY, 3, 15, 0, false), "4");
  ExpectShows({{1, '4'}});
}

TEST_F(FieldTest, LettersWhenAllowedAtTheirBoundaries) {
  // '@' '[' '`' '{' lie just outside the letter ranges; 0xA0 is a Czech letter, not accepted.
  Keys({'@', '[', '`', '{', 0xA0, 'A', 'z', kBackspace, 'Z', '0', 'a', kEnter});
  EXPECT_EQ(ReadFieldAt(kX, kY, 5, 15, 0, true), "AZ0a");
  ExpectShows({{1, 'A'}, {2, 'Z'}, {3, '0'}, {4, 'a'}});
}

TEST_F(FieldTest, ExtendedKeyIsJudgedByItsScanCode) {
  backend.AddExtended(72);  // Up: 0, then 'H'
  backend.AddExtended(48);  // Alt+B: 0, then '0'
  Keys({kEnter});
  EXPECT_EQ(ReadFieldAt(kX, kY, 3, 15, 0, false), "0");
  ExpectShows({{1, '0'}});
}

TEST_F(FieldTest, ExtendedKeyGivesALetterWhenLettersAreAllowed) {
  backend.AddExtended(72);  // Up
  backend.AddExtended(75);  // Left
  Keys({kEnter});
  EXPECT_EQ(ReadFieldAt(kX, kY, 3, 15, 0, true), "HK");
  ExpectShows({{1, 'H'}, {2, 'K'}});
}

TEST_F(FieldTest, NothingIsErasedWhenTheFieldEnds) {
  SetColor(15);
  OutTextXY(10, kY, "Gravitace:");
  Keys({'9', kEnter});
  EXPECT_EQ(ReadFieldAt(kX, kY, 3, 15, 0, false), "9");
  const Picture shown = Snapshot();
  const Picture digitOnly = Drawn({{1, '9'}});
  SetColor(15);
  OutTextXY(10, kY, "Gravitace:");
  EXPECT_NE(FirstDifference(Snapshot(), digitOnly), "");  // the label is there to be kept
  EXPECT_EQ(FirstDifference(shown, Snapshot()), "");
}

TEST_F(FieldTest, LengthOneEndsAtTheFirstCharacter) {
  Keys({'x', kBackspace, '7', '8'});
  EXPECT_EQ(ReadFieldAt(kX, kY, 1, 15, 0, false), "7");
  EXPECT_EQ(ReadKey(), '8');
}

TEST_F(FieldTest, LongestFieldHolds127Characters) {
  std::string typed;
  for (int i = 0; i < 127; ++i) typed += static_cast<char>('0' + i % 10);
  // The type-ahead buffer holds 15 keys: scripted keys come as the field waits for them.
  backend.Type(typed);
  backend.Type("5");
  EXPECT_EQ(ReadFieldAt(0, kY, 127, 15, 0, false), typed);
  EXPECT_EQ(ReadKey(), '5');
}

TEST_F(FieldTest, LengthOutside1To127IsRefusedBeforeReadingAKey) {
  Keys({'1'});
  for (const int16_t maxLen :
       {int16_t{0}, int16_t{-1}, int16_t{128}, int16_t{-32768}, int16_t{32767}}) {
    EXPECT_THROW(ReadFieldAt(kX, kY, maxLen, 15, 0, false), std::invalid_argument) << maxLen;
  }
  EXPECT_EQ(ReadKey(), '1');
  ExpectShows({});
}

}  // namespace
