// SPDX-License-Identifier: GPL-2.0-or-later
// From a modern keyboard to the PC keystrokes a DOS program reads. Pure functions over a neutral
// key description, so the table can be tested without a window; the SDL backend only translates
// its events into `KeyEvent` and hands the results to the InputSink of its wait.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc_key.h"

// Physical keys, named after the US layout. Letters are the exception: they name the letter the
// user's layout puts on the key, so Ctrl+Z is the key labelled Z on any keyboard.
enum class Key : uint8_t {
  kNone,
  // clang-format off
  kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK, kL, kM,
  kN, kO, kP, kQ, kR, kS, kT, kU, kV, kW, kX, kY, kZ,
  kDigit0, kDigit1, kDigit2, kDigit3, kDigit4, kDigit5, kDigit6, kDigit7, kDigit8, kDigit9,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kKeypad0, kKeypad1, kKeypad2, kKeypad3, kKeypad4,
  kKeypad5, kKeypad6, kKeypad7, kKeypad8, kKeypad9,
  // clang-format on
  kKeypadPeriod,
  kKeypadEnter,
  kKeypadPlus,
  kKeypadMinus,
  kKeypadMultiply,
  kKeypadDivide,
  kHome,
  kUp,
  kPageUp,
  kLeft,
  kRight,
  kEnd,
  kDown,
  kPageDown,
  kInsert,
  kDelete,
  kEnter,
  kBackspace,
  kEscape,
  kTab,
  kSpace,
  kMinus,         // - _
  kEquals,        // = +
  kLeftBracket,   // [ {
  kRightBracket,  // ] }
  kSemicolon,     // ; :
  kApostrophe,    // ' "
  kGrave,         // ` ~
  kBackslash,     // \ |
  kComma,         // , <
  kPeriod,        // . >
  kSlash,         // / ?
  kPause,         // Pause/Break
  kPrintScreen,
  kOther,  // any key the PC keyboard did not have, or a modifier on its own
};

struct KeyEvent {
  Key key = Key::kNone;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool numLock = false;
};

// What a key press gives the program.
struct KeyOutcome {
  std::optional<PcKey> key;  // the keystroke it makes, if any
  // Its character, if it has one, arrives with the text input that comes with the press (keys
  // typed without Ctrl or Alt that give no keystroke here), so that a layout's own characters come
  // through. When false, the text input of this press must be dropped: the key has been delivered
  // already, or Ctrl or Alt is held.
  bool takesText = false;
};

// Maps one press (or repeat) of a key. Keys that belong to the window (see WindowActionFor) are
// not looked at here.
KeyOutcome MapKey(const KeyEvent& event);

// Keys the window keeps for itself; they never reach the program.
enum class WindowAction : uint8_t {
  kNone,
  kToggleFullscreen,  // Alt+Enter, F11
  kScreenshot,        // PrintScreen
  kBreak,             // Ctrl+Break: ends the program with 255
};
WindowAction WindowActionFor(const KeyEvent& event);

// What a gamepad can do that types a key: its buttons and the stick, named for what they are on
// SDL's and the browser's standard layout (the south face button is A on one maker's pads).
enum class PadInput : uint8_t {
  kNone,
  kDpadUp,
  kDpadDown,
  kDpadLeft,
  kDpadRight,
  kLeftShoulder,
  kRightShoulder,
  kLeftTrigger,
  kRightTrigger,
  kStickLeft,  // the left stick held to one side
  kStickRight,
  kSouth,  // A
  kWest,   // X
  kNorth,  // Y
  kStart,
  kBack,  // Back or Select
};

// The keystroke a pad's press types, and whether holding it repeats as a held key does.
struct PadKeystroke {
  PcKey key;
  bool repeats = false;
};
// Inputs without a key (kNone, and buttons not in the table) give nothing.
std::optional<PadKeystroke> MapPadInput(PadInput input);

// Typed text (UTF-8) as KEYBCS2 keystrokes, one per character; characters the code page lacks
// and malformed bytes are dropped. ASCII characters carry their US-layout scan code, others 0.
std::vector<PcKey> TextToPcKeys(std::string_view utf8);

// KEYBCS2 bytes as UTF-8 text, for consoles that show Unicode. Control codes (a line's CR LF)
// stay themselves rather than becoming the glyphs the screen font shows for them.
std::string Keybcs2ToUtf8(std::string_view bytes);

// The KEYBCS2 byte of a Unicode character, if the code page has it (control codes excluded).
std::optional<uint8_t> UnicodeToKeybcs2(char32_t codePoint);
