// SPDX-License-Identifier: GPL-2.0-or-later
// The PC keyboard as the BIOS reported it: set 1 scan codes, the extended codes of the enhanced
// keyboard for function keys and combinations, and the Kamenický code page for characters.

#include "platform/keymap.h"

#include <array>

#include "platform/kamenicky_table.h"

namespace {

constexpr PcKey Char(int ch, int scan) {
  return PcKey{static_cast<uint8_t>(ch), static_cast<uint8_t>(scan)};
}
constexpr PcKey Extended(int scan) {
  return Char(0, scan);
}

int Index(Key key, Key first) {
  return static_cast<int>(key) - static_cast<int>(first);
}
bool InRange(Key key, Key first, Key last) {
  return key >= first && key <= last;
}

// Scan codes of the letters A..Z.
constexpr std::array<uint8_t, 26> kLetterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                 36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                 31, 20, 22, 47, 17, 45, 21, 44};

// Scan codes of the printable ASCII characters on a US keyboard, from 0x20.
// clang-format off
constexpr std::array<uint8_t, 95> kAsciiScan = {
    57, 2, 40, 4, 5, 6, 8, 40, 10, 11, 9, 13, 51, 12, 52, 53,  // space to /
    11, 2, 3, 4, 5, 6, 7, 8, 9, 10,                            // 0-9
    39, 39, 51, 13, 52, 53, 3,                                 // : ; < = > ? @
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,        // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,        // N-Z
    26, 43, 27, 7, 12, 41,                                     // [ \ ] ^ _ `
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,        // a-m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,        // n-z
    26, 43, 27, 41};                                           // { | } ~
// clang-format on

// The cursor block, in the order of Key (Home .. Delete): plain, with Ctrl. With Alt the enhanced
// keyboard adds 80 to the plain code.
struct CursorCodes {
  uint8_t plain;
  uint8_t ctrl;
};
constexpr std::array<CursorCodes, 10> kCursor = {{{71, 119},
                                                  {72, 141},
                                                  {73, 132},
                                                  {75, 115},
                                                  {77, 116},
                                                  {79, 117},
                                                  {80, 145},
                                                  {81, 118},
                                                  {82, 146},
                                                  {83, 147}}};

// The keypad's digits 0..9 and its period as the cursor block keys they double as (index into
// kCursor), -1 for the 5 in the middle, which has a code of its own.
constexpr std::array<int, 11> kKeypadAsCursor = {8, 5, 6, 7, 3, -1, 4, 0, 1, 2, 9};
constexpr uint8_t kKeypad5Scan = 76;
constexpr uint8_t kCtrlKeypad5Scan = 143;

struct Punctuation {
  Key key;
  uint8_t scan;
  int ctrlChar;  // the control code Ctrl gives, -1 none
};
constexpr std::array<Punctuation, 11> kPunctuation = {{{Key::kMinus, 12, 31},
                                                       {Key::kEquals, 13, -1},
                                                       {Key::kLeftBracket, 26, 27},
                                                       {Key::kRightBracket, 27, 29},
                                                       {Key::kSemicolon, 39, -1},
                                                       {Key::kApostrophe, 40, -1},
                                                       {Key::kGrave, 41, -1},
                                                       {Key::kBackslash, 43, 28},
                                                       {Key::kComma, 51, -1},
                                                       {Key::kPeriod, 52, -1},
                                                       {Key::kSlash, 53, -1}}};

KeyOutcome Deliver(PcKey key) {
  return KeyOutcome{key, false};
}
constexpr KeyOutcome kNothing{};
constexpr KeyOutcome kText{std::nullopt, true};

KeyOutcome MapLetter(const KeyEvent& e) {
  const int i = Index(e.key, Key::kA);
  if (e.alt) return Deliver(Extended(kLetterScan[i]));
  if (e.ctrl) return Deliver(Char(i + 1, kLetterScan[i]));
  return kText;
}

KeyOutcome MapDigit(const KeyEvent& e) {
  const int d = Index(e.key, Key::kDigit0);
  if (e.alt) return Deliver(Extended(d == 0 ? 129 : 119 + d));  // Alt+1 120 .. Alt+9 128, Alt+0 129
  if (e.ctrl) {
    if (d == 2) return Deliver(Extended(3));  // Ctrl+2 is the NUL character, reported as 0, 3
    if (d == 6) return Deliver(Char(30, 7));
    return kNothing;
  }
  return kText;
}

KeyOutcome MapFunctionKey(const KeyEvent& e) {
  const int i = Index(e.key, Key::kF1);
  if (i < 10) {
    if (e.alt) return Deliver(Extended(104 + i));
    if (e.ctrl) return Deliver(Extended(94 + i));
    if (e.shift) return Deliver(Extended(84 + i));
    return Deliver(Extended(59 + i));
  }
  // F11 and F12 came with the enhanced keyboard and have codes of their own: 133/134 plain, then
  // pairs for Shift, Ctrl and Alt.
  const int f = i - 10;
  if (e.alt) return Deliver(Extended(139 + f));
  if (e.ctrl) return Deliver(Extended(137 + f));
  if (e.shift) return Deliver(Extended(135 + f));
  return Deliver(Extended(133 + f));
}

KeyOutcome MapCursor(int index, const KeyEvent& e) {
  const CursorCodes& c = kCursor[index];
  if (e.alt) return Deliver(Extended(c.plain + 80));
  if (e.ctrl) return Deliver(Extended(c.ctrl));
  return Deliver(Extended(c.plain));
}

KeyOutcome MapKeypadDigit(const KeyEvent& e) {
  // Alt with keypad digits composed a character code on a PC; nothing here uses that.
  if (e.alt) return kNothing;
  const bool period = e.key == Key::kKeypadPeriod;
  const int n = period ? 10 : Index(e.key, Key::kKeypad0);
  const int cursor = kKeypadAsCursor[n];
  const uint8_t scan = cursor < 0 ? kKeypad5Scan : kCursor[cursor].plain;
  // Shift inverts Num Lock for the keypad, as on a PC.
  if (e.numLock != e.shift && !e.ctrl) return Deliver(Char(period ? '.' : '0' + n, scan));
  if (cursor < 0) return Deliver(Extended(e.ctrl ? kCtrlKeypad5Scan : kKeypad5Scan));
  return MapCursor(cursor, e);
}

KeyOutcome MapKeypadOperator(const KeyEvent& e) {
  struct Op {
    Key key;
    char ch;
    uint8_t scan, ctrlScan, altScan;
  };
  static constexpr std::array<Op, 4> kOps = {{{Key::kKeypadPlus, '+', 78, 144, 78},
                                              {Key::kKeypadMinus, '-', 74, 142, 74},
                                              {Key::kKeypadMultiply, '*', 55, 150, 55},
                                              {Key::kKeypadDivide, '/', 53, 149, 164}}};
  for (const Op& op : kOps) {
    if (op.key != e.key) continue;
    if (e.alt) return Deliver(Extended(op.altScan));
    if (e.ctrl) return Deliver(Extended(op.ctrlScan));
    return Deliver(Char(op.ch, op.scan));
  }
  return kNothing;
}

KeyOutcome MapPunctuation(const KeyEvent& e) {
  for (const Punctuation& p : kPunctuation) {
    if (p.key != e.key) continue;
    if (e.alt) {
      if (p.key == Key::kMinus) return Deliver(Extended(130));
      if (p.key == Key::kEquals) return Deliver(Extended(131));
      return Deliver(Extended(p.scan));
    }
    if (e.ctrl) return p.ctrlChar < 0 ? kNothing : Deliver(Char(p.ctrlChar, p.scan));
    return kText;
  }
  return kNothing;
}

// A pad types the keys of a match at the keypad with Num Lock on, and the menu's letters
// unshifted, as a player at the keyboard would.
struct PadKey {
  PadInput input;
  PcKey key;
  bool repeats;
};
constexpr std::array<PadKey, 15> kPadKeys = {{{PadInput::kDpadUp, Char('8', 72), true},
                                              {PadInput::kDpadDown, Char('2', 80), true},
                                              {PadInput::kDpadRight, Char('6', 77), true},
                                              {PadInput::kDpadLeft, Char('4', 75), true},
                                              {PadInput::kRightShoulder, Char('9', 73), true},
                                              {PadInput::kLeftShoulder, Char('7', 71), true},
                                              {PadInput::kLeftTrigger, Char('1', 79), true},
                                              {PadInput::kStickLeft, Char('1', 79), true},
                                              {PadInput::kRightTrigger, Char('3', 81), true},
                                              {PadInput::kStickRight, Char('3', 81), true},
                                              {PadInput::kSouth, Char(13, 28), false},
                                              {PadInput::kStart, Char('z', 44), false},
                                              {PadInput::kBack, Char('k', 37), false},
                                              {PadInput::kWest, Char('s', 31), false},
                                              {PadInput::kNorth, Char('i', 23), false}}};

// Decodes one UTF-8 sequence at `pos`; advances `pos`. Malformed input gives nothing for its
// first byte, so decoding picks up again at the next one.
std::optional<char32_t> DecodeUtf8(std::string_view s, size_t& pos) {
  const auto lead = static_cast<uint8_t>(s[pos++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (pos + extra > s.size()) return std::nullopt;
  for (int i = 0; i < extra; ++i) {
    const auto b = static_cast<uint8_t>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr std::array<char32_t, 4> kMinimum = {0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return std::nullopt;  // overlong forms and surrogates are not characters
  }
  pos += extra;
  return cp;
}

KeyOutcome MapKeyOnly(const KeyEvent& e) {
  const Key k = e.key;
  if (InRange(k, Key::kA, Key::kZ)) return MapLetter(e);
  if (InRange(k, Key::kDigit0, Key::kDigit9)) return MapDigit(e);
  if (InRange(k, Key::kF1, Key::kF12)) return MapFunctionKey(e);
  if (InRange(k, Key::kKeypad0, Key::kKeypadPeriod)) return MapKeypadDigit(e);
  if (InRange(k, Key::kKeypadPlus, Key::kKeypadDivide)) return MapKeypadOperator(e);
  if (InRange(k, Key::kHome, Key::kDelete)) return MapCursor(Index(k, Key::kHome), e);
  if (InRange(k, Key::kMinus, Key::kSlash)) return MapPunctuation(e);
  switch (k) {
    case Key::kEnter:
    case Key::kKeypadEnter:
      if (e.alt) return Deliver(Extended(28));
      return Deliver(Char(e.ctrl ? 10 : 13, 28));
    case Key::kBackspace:
      if (e.alt) return Deliver(Extended(14));
      return Deliver(Char(e.ctrl ? 127 : 8, 14));
    case Key::kEscape:
      return Deliver(e.alt ? Extended(1) : Char(27, 1));
    case Key::kTab:
      if (e.alt) return Deliver(Extended(165));
      if (e.ctrl) return Deliver(Extended(148));
      return Deliver(e.shift ? Extended(15) : Char(9, 15));
    case Key::kSpace:
      // With Ctrl or Alt the PC still gives a blank; the text input would not.
      return (e.alt || e.ctrl) ? Deliver(Char(' ', 57)) : kText;
    default:
      return kNothing;
  }
}

}  // namespace

KeyOutcome MapKey(const KeyEvent& e) {
  KeyOutcome out = MapKeyOnly(e);
  // A key the PC had no code for may still type a character of the user's layout (the extra key
  // of European keyboards gives \ and | on a Czech one); only Ctrl and Alt keep it from text.
  if (!out.key && !e.ctrl && !e.alt) out.takesText = true;
  return out;
}

std::optional<PadKeystroke> MapPadInput(PadInput input) {
  for (const PadKey& p : kPadKeys) {
    if (p.input == input) return PadKeystroke{p.key, p.repeats};
  }
  return std::nullopt;
}

WindowAction WindowActionFor(const KeyEvent& e) {
  switch (e.key) {
    case Key::kPause:
      return e.ctrl ? WindowAction::kBreak : WindowAction::kNone;
    case Key::kPrintScreen:
      return WindowAction::kScreenshot;
    case Key::kF11:
      return WindowAction::kToggleFullscreen;
    case Key::kEnter:
    case Key::kKeypadEnter:
      return e.alt ? WindowAction::kToggleFullscreen : WindowAction::kNone;
    default:
      return WindowAction::kNone;
  }
}

std::optional<uint8_t> UnicodeToKeybcs2(char32_t codePoint) {
  // 0x00-0x1F and 0x7F show glyphs on screen but are control codes when typed.
  for (int b = 0x20; b < 0x100; ++b) {
    if (b != 0x7F && kKeybcs2ToUnicode[b] == codePoint) return static_cast<uint8_t>(b);
  }
  return std::nullopt;
}

std::vector<PcKey> TextToPcKeys(std::string_view utf8) {
  std::vector<PcKey> keys;
  size_t pos = 0;
  while (pos < utf8.size()) {
    const std::optional<char32_t> cp = DecodeUtf8(utf8, pos);
    if (!cp) continue;
    const std::optional<uint8_t> byte = UnicodeToKeybcs2(*cp);
    if (!byte) continue;
    const uint8_t scan = (*byte >= 0x20 && *byte < 0x7F) ? kAsciiScan[*byte - 0x20] : 0;
    keys.push_back(PcKey{*byte, scan});
  }
  return keys;
}

std::string Keybcs2ToUtf8(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) {
    const auto b = static_cast<uint8_t>(byte);
    const char32_t cp = b < 0x20 || b == 0x7F ? b : kKeybcs2ToUnicode[b];
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {  // the code page has nothing beyond the Basic Multilingual Plane
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}
