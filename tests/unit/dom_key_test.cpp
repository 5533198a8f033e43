// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's keydown events through the key map: what the page sends the program, and which
// keys it keeps from the browser.

#include "platform/web/dom_key.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

constexpr int kKeypad = 3;
enum Mods { kNo = 0, kShift = 1, kCtrl = 2, kAlt = 4, kAltGr = 8 };

struct DomCase {
  const char* code;
  const char* key;
  int location;
  int mods;
  std::vector<PcKey> keys;
  WindowAction action;
  bool preventDefault;
};

void PrintTo(const DomCase& c, std::ostream* os) {
  *os << c.code << " \"" << c.key << "\" location " << c.location << " mods " << c.mods;
}

class DomKeyTable : public ::testing::TestWithParam<DomCase> {};

DomKeyResult Map(const char* code, const char* key, int location, int mods) {
  DomKeyDown event;
  event.code = code;
  event.key = key;
  event.location = location;
  event.shift = (mods & kShift) != 0;
  event.ctrl = (mods & kCtrl) != 0;
  event.alt = (mods & kAlt) != 0;
  event.altGraph = (mods & kAltGr) != 0;
  return MapDomKeyDown(event);
}

TEST_P(DomKeyTable, GivesKeystrokesActionAndDefault) {
  const DomCase& c = GetParam();
  const DomKeyResult result = Map(c.code, c.key, c.location, c.mods);
  EXPECT_EQ(result.keys, c.keys);
  EXPECT_EQ(static_cast<int>(result.action), static_cast<int>(c.action));
  EXPECT_EQ(result.preventDefault, c.preventDefault);
}

constexpr WindowAction kNone = WindowAction::kNone;

INSTANTIATE_TEST_SUITE_P(
    TypedAndLayout, DomKeyTable,
    ::testing::Values(DomCase{"KeyZ", "z", 0, kNo, {{'z', 44}}, kNone, true},
                      DomCase{"KeyA", "A", 0, kShift, {{'A', 30}}, kNone, true},
                      // A German layout's Z sits where the US Y is: Ctrl+Z is the key labelled Z.
                      DomCase{"KeyY", "z", 0, kCtrl, {{26, 44}}, kNone, false},
                      // Czech layout: the layout's character, in the code page (ě is 0x88).
                      DomCase{"Digit2", "\xC4\x9B", 0, kNo, {{0x88, 0}}, kNone, true},
                      // AltGr types a character: not Ctrl, not Alt.
                      DomCase{"KeyQ", "\\", 0, kCtrl | kAlt | kAltGr, {{'\\', 43}}, kNone, true},
                      // A dead key types nothing yet.
                      DomCase{"Equal", "Dead", 0, kNo, {}, kNone, false},
                      DomCase{"Space", " ", 0, kNo, {{' ', 57}}, kNone, true}));

INSTANTIATE_TEST_SUITE_P(
    GameKeysAreKeptFromTheBrowser, DomKeyTable,
    ::testing::Values(DomCase{"Enter", "Enter", 0, kNo, {{13, 28}}, kNone, true},
                      DomCase{"Backspace", "Backspace", 0, kNo, {{8, 14}}, kNone, true},
                      DomCase{"ArrowLeft", "ArrowLeft", 0, kNo, {{0, 75}}, kNone, true},
                      DomCase{"ArrowDown", "ArrowDown", 0, kNo, {{0, 80}}, kNone, true},
                      DomCase{"Home", "Home", 0, kNo, {{0, 71}}, kNone, true},
                      DomCase{"PageUp", "PageUp", 0, kNo, {{0, 73}}, kNone, true},
                      DomCase{"Insert", "Insert", 0, kNo, {{0, 82}}, kNone, true},
                      DomCase{"Delete", "Delete", 0, kNo, {{0, 83}}, kNone, true},
                      // Browser shortcuts stay the browser's; the game still hears them.
                      DomCase{"KeyR", "r", 0, kCtrl, {{18, 19}}, kNone, false},
                      DomCase{"F5", "F5", 0, kNo, {{0, 63}}, kNone, false},
                      DomCase{"ArrowLeft", "ArrowLeft", 0, kAlt, {{0, 155}}, kNone, false},
                      // Keys the PC did not have, modifiers alone.
                      DomCase{"ShiftLeft", "Shift", 0, kShift, {}, kNone, false},
                      DomCase{"ScrollLock", "ScrollLock", 0, kNo, {}, kNone, false}));

// The page's: Tab and Shift+Tab move the focus between its controls, as on any page.
INSTANTIATE_TEST_SUITE_P(
    TabMovesTheFocus, DomKeyTable,
    ::testing::Values(DomCase{"Tab", "Tab", 0, kNo, {}, kNone, false},
                      DomCase{"Tab", "Tab", 0, kShift, {}, kNone, false},
                      // With Ctrl it is the browser's, and the game hears it as before.
                      DomCase{"Tab", "Tab", 0, kCtrl, {{0, 148}}, kNone, false}));

INSTANTIATE_TEST_SUITE_P(
    KeypadFollowsNumLockByItsKey, DomKeyTable,
    ::testing::Values(DomCase{"Numpad8", "8", kKeypad, kNo, {{'8', 72}}, kNone, true},
                      DomCase{"Numpad8", "ArrowUp", kKeypad, kNo, {{0, 72}}, kNone, true},
                      // Shift with Num Lock on: the browser reports the arrow.
                      DomCase{"Numpad8", "ArrowUp", kKeypad, kShift, {{0, 72}}, kNone, true},
                      DomCase{"Numpad2", "2", kKeypad, kShift, {{'2', 80}}, kNone, true},
                      DomCase{"Numpad5", "Clear", kKeypad, kNo, {{0, 76}}, kNone, true},
                      DomCase{"NumpadDecimal", ",", kKeypad, kNo, {{'.', 83}}, kNone, true},
                      DomCase{"NumpadDecimal", "Delete", kKeypad, kNo, {{0, 83}}, kNone, true},
                      DomCase{"NumpadEnter", "Enter", kKeypad, kNo, {{13, 28}}, kNone, true}));

INSTANTIATE_TEST_SUITE_P(
    WindowKeys, DomKeyTable,
    ::testing::Values(
        DomCase{"F11", "F11", 0, kNo, {}, WindowAction::kToggleFullscreen, true},
        DomCase{"Enter", "Enter", 0, kAlt, {}, WindowAction::kToggleFullscreen, true},
        DomCase{"PrintScreen", "PrintScreen", 0, kNo, {}, WindowAction::kScreenshot, true},
        DomCase{"Pause", "Cancel", 0, kCtrl, {}, WindowAction::kBreak, true},
        DomCase{"ScrollLock", "Cancel", 0, kCtrl, {}, WindowAction::kBreak, true},
        DomCase{"Pause", "Pause", 0, kNo, {}, kNone, false}));

struct NumLockCase {
  const char* code;
  const char* key;
  int mods;
  bool withoutNumLock;
};

void PrintTo(const NumLockCase& c, std::ostream* os) {
  *os << c.code << " \"" << c.key << "\" mods " << c.mods;
}

class KeypadWithoutNumLock : public ::testing::TestWithParam<NumLockCase> {};

// What the page tells the player: a keypad key came as a cursor key because Num Lock is off; not
// when Shift made it one, nor for the keys that Num Lock leaves alone.
TEST_P(KeypadWithoutNumLock, IsToldOnlyWhenNumLockMadeTheCursorKey) {
  const NumLockCase& c = GetParam();
  EXPECT_EQ(Map(c.code, c.key, kKeypad, c.mods).keypadWithoutNumLock, c.withoutNumLock);
}

INSTANTIATE_TEST_SUITE_P(Keypad, KeypadWithoutNumLock,
                         ::testing::Values(NumLockCase{"Numpad8", "8", kNo, false},
                                           NumLockCase{"Numpad4", "ArrowLeft", kNo, true},
                                           NumLockCase{"Numpad5", "Clear", kNo, true},
                                           NumLockCase{"NumpadDecimal", "Delete", kNo, true},
                                           NumLockCase{"Numpad8", "ArrowUp", kShift, false},
                                           NumLockCase{"Numpad2", "2", kShift, true},
                                           NumLockCase{"NumpadEnter", "Enter", kNo, false}));

}  // namespace
