// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/web/dom_key.h"

#include <array>
#include <cstddef>

namespace {

constexpr bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "KeyA" .. "KeyZ", "Digit0" .. "Digit9", "F1" .. "F12", "Numpad0" .. "Numpad9": `prefix`, then a
// number from `first` to `last`; the index from `first`, or -1.
int Numbered(std::string_view code, std::string_view prefix, int first, int last) {
  if (code.substr(0, prefix.size()) != prefix) return -1;
  const std::string_view rest = code.substr(prefix.size());
  if (rest.empty() || rest.size() > 2) return -1;
  int n = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  if (rest.size() == 2 && rest[0] == '0') return -1;
  return n >= first && n <= last ? n - first : -1;
}

Key Offset(Key first, int index) {
  return static_cast<Key>(static_cast<int>(first) + index);
}

// Every other key by its place, as the PC's scan codes were.
Key KeyFromCode(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    return Offset(Key::kA, code[3] - 'A');
  }
  if (const int d = Numbered(code, "Digit", 0, 9); d >= 0) return Offset(Key::kDigit0, d);
  if (const int f = Numbered(code, "F", 1, 12); f >= 0) return Offset(Key::kF1, f);
  if (const int k = Numbered(code, "Numpad", 0, 9); k >= 0) return Offset(Key::kKeypad0, k);
  struct Pair {
    std::string_view code;
    Key key;
  };
  static constexpr std::array<Pair, 35> kOthers = {{
      {"NumpadDecimal", Key::kKeypadPeriod},
      {"NumpadEnter", Key::kKeypadEnter},
      {"NumpadAdd", Key::kKeypadPlus},
      {"NumpadSubtract", Key::kKeypadMinus},
      {"NumpadMultiply", Key::kKeypadMultiply},
      {"NumpadDivide", Key::kKeypadDivide},
      {"Home", Key::kHome},
      {"ArrowUp", Key::kUp},
      {"PageUp", Key::kPageUp},
      {"ArrowLeft", Key::kLeft},
      {"ArrowRight", Key::kRight},
      {"End", Key::kEnd},
      {"ArrowDown", Key::kDown},
      {"PageDown", Key::kPageDown},
      {"Insert", Key::kInsert},
      {"Delete", Key::kDelete},
      {"Enter", Key::kEnter},
      {"Backspace", Key::kBackspace},
      {"Escape", Key::kEscape},
      {"Tab", Key::kTab},
      {"Space", Key::kSpace},
      {"Minus", Key::kMinus},
      {"Equal", Key::kEquals},
      {"BracketLeft", Key::kLeftBracket},
      {"BracketRight", Key::kRightBracket},
      {"Semicolon", Key::kSemicolon},
      {"Quote", Key::kApostrophe},
      {"Backquote", Key::kGrave},
      {"Backslash", Key::kBackslash},  // the US key and the ISO one beside Enter alike
      {"Comma", Key::kComma},
      {"Period", Key::kPeriod},
      {"Slash", Key::kSlash},
      {"Pause", Key::kPause},
      {"PrintScreen", Key::kPrintScreen},
      // Laptops without Pause: Ctrl+ScrollLock is the PC's other way to Break.
      {"ScrollLock", Key::kPause},
  }};
  for (const Pair& p : kOthers) {
    if (p.code == code) return p.key;
  }
  return Key::kOther;
}

// Exactly one character: what the key types. Names such as "Enter" or "Dead" are longer.
bool IsOneCharacter(std::string_view key) {
  if (key.empty()) return false;
  const auto lead = static_cast<unsigned char>(key[0]);
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
  return key.size() == length;
}

bool IsFunctionKey(Key key) {
  return key >= Key::kF1 && key <= Key::kF12;
}

}  // namespace

KeyEvent KeyEventFromDom(const DomKeyDown& e) {
  KeyEvent event;
  // Letters follow the layout (the key labelled Z is Z, wherever it sits).
  if (e.key.size() == 1 && IsAsciiLetter(e.key[0]) && e.location != 3) {
    const char c = e.key[0];
    event.key = Offset(Key::kA, (c >= 'a' ? c - 'a' : c - 'A'));
  } else {
    event.key = KeyFromCode(e.code);
  }
  if (e.code == "ScrollLock" && !e.ctrl) event.key = Key::kOther;
  event.shift = e.shift;
  event.ctrl = e.ctrl && !e.altGraph;
  event.alt = e.alt && !e.altGraph;
  // The browser tells Num Lock only through what the key gives: "8" with it on, "ArrowUp" with it
  // off, Shift's inversion already applied. The map inverts for Shift itself, so the state it is
  // given is the one that, with Shift, comes out as what the browser reported.
  if (event.key >= Key::kKeypad0 && event.key <= Key::kKeypadPeriod) {
    const bool givesDigit = e.key.size() == 1 && ((e.key[0] >= '0' && e.key[0] <= '9') ||
                                                  e.key[0] == '.' || e.key[0] == ',');
    event.numLock = givesDigit != e.shift;
  }
  return event;
}

DomKeyResult MapDomKeyDown(const DomKeyDown& e) {
  DomKeyResult result;
  // Tab and Shift+Tab move the focus between the page's controls, as on any page, so the keyboard
  // alone reaches every one of them and is never kept in the picture. The game reads no Tab.
  if (e.code == "Tab" && !e.ctrl && !e.alt) return result;
  KeyEvent event = KeyEventFromDom(e);
  result.keypadWithoutNumLock =
      event.key >= Key::kKeypad0 && event.key <= Key::kKeypadPeriod && !event.numLock;
  // Either Alt works the window keys, as in the desktop window.
  event.alt = e.alt;
  result.action = WindowActionFor(event);
  event.alt = e.alt && !e.altGraph;
  if (result.action != WindowAction::kNone) {
    result.preventDefault = true;
    return result;
  }
  const KeyOutcome outcome = MapKey(event);
  if (outcome.key) {
    result.keys.push_back(*outcome.key);
  } else if (outcome.takesText && IsOneCharacter(e.key)) {
    result.keys = TextToPcKeys(e.key);
  }
  // The browser keeps its own shortcuts (Ctrl or Alt with a key, the function keys): the game
  // still gets the keystroke, but the tab is not taken from the user.
  result.preventDefault =
      !result.keys.empty() && !event.ctrl && !event.alt && !IsFunctionKey(event.key);
  return result;
}
