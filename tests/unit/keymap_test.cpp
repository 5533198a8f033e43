// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keymap.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/kamenicky_table.h"

namespace {

constexpr KeyEvent Plain(Key k) {
  return KeyEvent{k, false, false, false, false};
}
constexpr KeyEvent Shift(Key k) {
  return KeyEvent{k, true, false, false, false};
}
constexpr KeyEvent Ctrl(Key k) {
  return KeyEvent{k, false, true, false, false};
}
constexpr KeyEvent Alt(Key k) {
  return KeyEvent{k, false, false, true, false};
}
constexpr KeyEvent NumLock(KeyEvent e) {
  e.numLock = true;
  return e;
}

Key Letter(char c) {
  return static_cast<Key>(static_cast<int>(Key::kA) + (c - 'a'));
}
Key Digit(int d) {
  return static_cast<Key>(static_cast<int>(Key::kDigit0) + d);
}
Key FKey(int n) {
  return static_cast<Key>(static_cast<int>(Key::kF1) + n - 1);
}
Key Keypad(int d) {
  return static_cast<Key>(static_cast<int>(Key::kKeypad0) + d);
}

std::string Describe(const KeyEvent& e) {
  std::string s = "key " + std::to_string(static_cast<int>(e.key));
  if (e.shift) s += " +shift";
  if (e.ctrl) s += " +ctrl";
  if (e.alt) s += " +alt";
  if (e.numLock) s += " numlock";
  return s;
}

struct KeyCase {
  KeyEvent event;
  int ch;
  int scan;
};

void ExpectKey(const KeyCase& c) {
  const KeyOutcome out = MapKey(c.event);
  ASSERT_TRUE(out.key.has_value()) << Describe(c.event);
  EXPECT_EQ(out.key->ch, c.ch) << Describe(c.event);
  EXPECT_EQ(out.key->scan, c.scan) << Describe(c.event);
  EXPECT_FALSE(out.takesText) << Describe(c.event);
}

TEST(MapKey, SpecialKeysGiveTheirPcKeystrokes) {
  const KeyCase cases[] = {
      {Plain(Key::kEnter), 13, 28},
      {Plain(Key::kKeypadEnter), 13, 28},
      {NumLock(Plain(Key::kKeypadEnter)), 13, 28},
      {Ctrl(Key::kEnter), 10, 28},
      {Plain(Key::kBackspace), 8, 14},
      {Ctrl(Key::kBackspace), 127, 14},
      {Plain(Key::kEscape), 27, 1},
      {Plain(Key::kTab), 9, 15},
      {Shift(Key::kTab), 0, 15},
      {Ctrl(Key::kSpace), 32, 57},
      {Alt(Key::kSpace), 32, 57},
      {Plain(Key::kHome), 0, 71},
      {Plain(Key::kUp), 0, 72},
      {Plain(Key::kPageUp), 0, 73},
      {Plain(Key::kLeft), 0, 75},
      {Plain(Key::kRight), 0, 77},
      {Plain(Key::kEnd), 0, 79},
      {Plain(Key::kDown), 0, 80},
      {Plain(Key::kPageDown), 0, 81},
      {Plain(Key::kInsert), 0, 82},
      {Plain(Key::kDelete), 0, 83},
      // Num Lock belongs to the keypad; the cursor block ignores it, and Shift too.
      {NumLock(Plain(Key::kUp)), 0, 72},
      {Shift(Key::kLeft), 0, 75},
      {Ctrl(Key::kLeft), 0, 115},
      {Ctrl(Key::kRight), 0, 116},
      {Ctrl(Key::kEnd), 0, 117},
      {Ctrl(Key::kPageDown), 0, 118},
      {Ctrl(Key::kHome), 0, 119},
      {Ctrl(Key::kPageUp), 0, 132},
      {Alt(Key::kUp), 0, 152},
      {Plain(Key::kF12), 0, 134},
      {Shift(Key::kF12), 0, 136},
      {Alt(Key::kMinus), 0, 130},
      {Alt(Key::kEquals), 0, 131},
      {Alt(Key::kLeftBracket), 0, 26},
      {Ctrl(Key::kLeftBracket), 27, 26},
      {Ctrl(Key::kDigit2), 0, 3},
  };
  for (const KeyCase& c : cases) ExpectKey(c);
}

TEST(MapKey, FunctionKeysWithEveryModifier) {
  for (int n = 1; n <= 10; ++n) {
    ExpectKey({Plain(FKey(n)), 0, 58 + n});
    ExpectKey({Shift(FKey(n)), 0, 83 + n});
    ExpectKey({Ctrl(FKey(n)), 0, 93 + n});
    ExpectKey({Alt(FKey(n)), 0, 103 + n});
  }
  // Alt is looked at before Ctrl, Ctrl before Shift, as the BIOS did.
  ExpectKey({KeyEvent{FKey(1), true, true, true, false}, 0, 104});
  ExpectKey({KeyEvent{FKey(1), true, true, false, false}, 0, 94});
}

// The letters' scan codes, a to z, as the PC keyboard has them.
constexpr int kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

TEST(MapKey, CtrlAndAltLetters) {
  for (char c = 'a'; c <= 'z'; ++c) {
    const int scan = kLetterScan[c - 'a'];
    ExpectKey({Ctrl(Letter(c)), c - 'a' + 1, scan});
    ExpectKey({KeyEvent{Letter(c), true, true, false, false}, c - 'a' + 1, scan});
    ExpectKey({Alt(Letter(c)), 0, scan});
  }
}

TEST(MapKey, AltDigitsFromOneToZero) {
  for (int d = 1; d <= 9; ++d) ExpectKey({Alt(Digit(d)), 0, 119 + d});
  ExpectKey({Alt(Digit(0)), 0, 129});
}

TEST(MapKey, KeypadFollowsNumLock) {
  // digit, its key's scan code (also the cursor code it gives with Num Lock off)
  const int keypadScan[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
  for (int d = 0; d <= 9; ++d) {
    ExpectKey({NumLock(Plain(Keypad(d))), '0' + d, keypadScan[d]});
    ExpectKey({Plain(Keypad(d)), 0, keypadScan[d]});
    // Shift turns the keypad the other way, as on a PC.
    ExpectKey({NumLock(Shift(Keypad(d))), 0, keypadScan[d]});
    ExpectKey({Shift(Keypad(d)), '0' + d, keypadScan[d]});
  }
  ExpectKey({NumLock(Plain(Key::kKeypadPeriod)), '.', 83});
  ExpectKey({Plain(Key::kKeypadPeriod), 0, 83});
  ExpectKey({Ctrl(Keypad(7)), 0, 119});
  ExpectKey({Ctrl(Keypad(5)), 0, 143});
  ExpectKey({NumLock(Plain(Key::kKeypadPlus)), '+', 78});
  ExpectKey({Plain(Key::kKeypadMinus), '-', 74});
  ExpectKey({Plain(Key::kKeypadMultiply), '*', 55});
  ExpectKey({Plain(Key::kKeypadDivide), '/', 53});
}

TEST(MapKey, PrintableKeysWaitForTheirText) {
  const KeyEvent printable[] = {Plain(Key::kA),     Shift(Key::kZ),     Plain(Digit(5)),
                                Shift(Digit(1)),    Plain(Key::kSpace), Plain(Key::kMinus),
                                Shift(Key::kSlash), Plain(Key::kGrave), NumLock(Plain(Key::kQ))};
  for (const KeyEvent& e : printable) {
    const KeyOutcome out = MapKey(e);
    EXPECT_TRUE(out.takesText) << Describe(e);
    EXPECT_FALSE(out.key.has_value()) << Describe(e);
  }
}

TEST(MapKey, CombinationsThePcDidNotReportGiveNothing) {
  const KeyEvent none[] = {Ctrl(Digit(5)),    Ctrl(Key::kSemicolon), Alt(Keypad(3)),
                           Ctrl(Key::kComma), Alt(Key::kOther),      Ctrl(Key::kPause)};
  for (const KeyEvent& e : none) {
    const KeyOutcome out = MapKey(e);
    EXPECT_FALSE(out.key.has_value()) << Describe(e);
    EXPECT_FALSE(out.takesText) << Describe(e);
  }
}

// Keys without a PC code of their own (the 102nd key, AltGr combinations on the layout's keys)
// still type what the layout puts on them.
TEST(MapKey, UnknownKeysLetTheirTextThrough) {
  const KeyEvent unknown[] = {Plain(Key::kOther), Shift(Key::kOther), Plain(Key::kNone),
                              Plain(Key::kPause)};
  for (const KeyEvent& e : unknown) {
    const KeyOutcome out = MapKey(e);
    EXPECT_FALSE(out.key.has_value()) << Describe(e);
    EXPECT_TRUE(out.takesText) << Describe(e);
  }
}

// Whatever the key, it reaches the program once: either as a keystroke or through its text,
// and never through text while Ctrl or Alt is held.
TEST(MapKey, NoKeyIsDeliveredTwice) {
  for (int k = 0; k <= static_cast<int>(Key::kOther); ++k) {
    for (int mods = 0; mods < 16; ++mods) {
      const KeyEvent e{static_cast<Key>(k), (mods & 1) != 0, (mods & 2) != 0, (mods & 4) != 0,
                       (mods & 8) != 0};
      const KeyOutcome out = MapKey(e);
      EXPECT_FALSE(out.key.has_value() && out.takesText) << Describe(e);
      if (e.ctrl || e.alt) {
        EXPECT_FALSE(out.takesText) << Describe(e);
      }
    }
  }
}

// A pad types exactly what the key it stands for gives at the keyboard: the keypad with Num Lock
// on in a match, the menu's letters as typed.
TEST(MapPadInput, TypesWhatTheKeyboardsKeyGives) {
  struct PadCase {
    PadInput input;
    KeyEvent key;       // the keypad key, or kNone for a letter typed as text
    const char* typed;  // the letter's text
    bool repeats;
  };
  const PadCase cases[] = {
      {PadInput::kDpadUp, NumLock(Plain(Keypad(8))), "", true},
      {PadInput::kDpadDown, NumLock(Plain(Keypad(2))), "", true},
      {PadInput::kDpadRight, NumLock(Plain(Keypad(6))), "", true},
      {PadInput::kDpadLeft, NumLock(Plain(Keypad(4))), "", true},
      {PadInput::kRightShoulder, NumLock(Plain(Keypad(9))), "", true},
      {PadInput::kLeftShoulder, NumLock(Plain(Keypad(7))), "", true},
      {PadInput::kLeftTrigger, NumLock(Plain(Keypad(1))), "", true},
      {PadInput::kStickLeft, NumLock(Plain(Keypad(1))), "", true},
      {PadInput::kRightTrigger, NumLock(Plain(Keypad(3))), "", true},
      {PadInput::kStickRight, NumLock(Plain(Keypad(3))), "", true},
      {PadInput::kSouth, Plain(Key::kKeypadEnter), "", false},
      {PadInput::kStart, Plain(Key::kNone), "z", false},
      {PadInput::kBack, Plain(Key::kNone), "k", false},
      {PadInput::kWest, Plain(Key::kNone), "s", false},
      {PadInput::kNorth, Plain(Key::kNone), "i", false},
  };
  for (const PadCase& c : cases) {
    const int input = static_cast<int>(c.input);
    const std::optional<PadKeystroke> pad = MapPadInput(c.input);
    ASSERT_TRUE(pad.has_value()) << "pad input " << input;
    PcKey expected{};
    if (c.key.key != Key::kNone) {
      const KeyOutcome out = MapKey(c.key);
      ASSERT_TRUE(out.key.has_value()) << "pad input " << input;
      expected = *out.key;
    } else {
      const std::vector<PcKey> text = TextToPcKeys(c.typed);
      ASSERT_EQ(text.size(), 1u);
      expected = text[0];
    }
    EXPECT_EQ(pad->key.ch, expected.ch) << "pad input " << input;
    EXPECT_EQ(pad->key.scan, expected.scan) << "pad input " << input;
    EXPECT_EQ(pad->repeats, c.repeats) << "pad input " << input;
  }
  EXPECT_FALSE(MapPadInput(PadInput::kNone).has_value());
}

TEST(WindowActionFor, WindowKeys) {
  struct Case {
    KeyEvent event;
    WindowAction action;
  };
  const Case cases[] = {
      {Alt(Key::kEnter), WindowAction::kToggleFullscreen},
      {Alt(Key::kKeypadEnter), WindowAction::kToggleFullscreen},
      {Plain(Key::kF11), WindowAction::kToggleFullscreen},
      {Shift(Key::kF11), WindowAction::kToggleFullscreen},
      {Plain(Key::kPrintScreen), WindowAction::kScreenshot},
      {Shift(Key::kPrintScreen), WindowAction::kScreenshot},
      {Ctrl(Key::kPause), WindowAction::kBreak},
      {KeyEvent{Key::kPause, true, true, false, true}, WindowAction::kBreak},
      {Plain(Key::kPause), WindowAction::kNone},
      {Plain(Key::kEnter), WindowAction::kNone},
      {Ctrl(Key::kEnter), WindowAction::kNone},
      {Plain(Key::kF10), WindowAction::kNone},
      {Ctrl(Key::kC), WindowAction::kNone},
      {Plain(Key::kEscape), WindowAction::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(WindowActionFor(c.event)), static_cast<int>(c.action))
        << Describe(c.event);
  }
}

TEST(TextToPcKeys, AsciiCarriesItsScanCode) {
  const std::vector<PcKey> keys = TextToPcKeys("aZ5 !k~");
  const std::vector<PcKey> expected = {{'a', 30}, {'Z', 44}, {'5', 6}, {' ', 57},
                                       {'!', 2},  {'k', 37}, {'~', 41}};
  EXPECT_EQ(keys, expected);
}

TEST(TextToPcKeys, CzechLettersBecomeKamenickyBytes) {
  const std::vector<PcKey> keys = TextToPcKeys("áčěšřžýíéůúŽŘ§°");
  const std::vector<PcKey> expected = {{0xA0, 0}, {0x87, 0}, {0x88, 0}, {0xA8, 0}, {0xA9, 0},
                                       {0x91, 0}, {0x98, 0}, {0xA1, 0}, {0x82, 0}, {0x96, 0},
                                       {0xA3, 0}, {0x92, 0}, {0x9E, 0}, {0xAD, 0}, {0xF8, 0}};
  EXPECT_EQ(keys, expected);
}

// Through UTF-8 and back: each byte the console writes is the one typing it gives.
TEST(TextToPcKeys, EveryCodePageCharacterTypesItsByte) {
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;
    const std::vector<PcKey> keys =
        TextToPcKeys(Keybcs2ToUtf8(std::string(1, static_cast<char>(b))));
    ASSERT_EQ(keys.size(), 1u) << "byte " << b;
    EXPECT_EQ(keys[0].ch, b);
  }
}

TEST(Keybcs2ToUtf8, GivesUnicodeAndKeepsControlCodes) {
  EXPECT_EQ(Keybcs2ToUtf8("Error at positon: 1\r\n"), "Error at positon: 1\r\n");
  EXPECT_EQ(Keybcs2ToUtf8("\x80\xA0\x9F"), "\xC4\x8C\xC3\xA1\xC5\xA5");  // Č á ť
  EXPECT_EQ(Keybcs2ToUtf8("\x7F\x01"), "\x7F\x01");
  EXPECT_EQ(Keybcs2ToUtf8("\xDB"), "\xE2\x96\x88");  // the full block
}

TEST(TextToPcKeys, DropsWhatTheCodePageLacksAndBrokenBytes) {
  struct Case {
    std::string text;
    std::string bytes;  // the character codes expected, in order
  };
  const Case cases[] = {
      {"a\xE2\x82\xAC"
       "b",
       "ab"},  // the euro sign is not in the code page
      {"\xF0\x9F\x98\x80"
       "x",
       "x"},                 // neither is an emoji (four bytes)
      {"\xE2\x98\xBA", ""},  // the smiley glyph of byte 1 is a control code
      {"\x7F", ""},          // DEL types nothing
      {"\xC3"
       "a",
       "a"},  // a lead byte without its continuation
      {"\x80\xBF"
       "q",
       "q"},  // stray continuation bytes
      {"\xC0\xA1"
       "z",
       "z"},  // overlong encoding of '!'
      {"\xED\xA0\x80"
       "m",
       "m"},                 // a surrogate
      {"\xC3\xA1", "\xA0"},  // á, complete
      {"\xC3", ""},          // cut short at the end
  };
  for (const Case& c : cases) {
    std::string got;
    for (const PcKey& k : TextToPcKeys(c.text)) got += static_cast<char>(k.ch);
    EXPECT_EQ(got, c.bytes) << "input of " << c.text.size() << " bytes";
  }
}

}  // namespace
