// SPDX-License-Identifier: GPL-2.0-or-later
// From a browser's keydown event to PC keystrokes: the DOM's key names in, the neutral key map's
// answer out. Plain C++ without the browser, so that it can be tested on the host and the tests'
// expected pictures are made from exactly the keystrokes the page produces.
#pragma once

#include <string_view>
#include <vector>

#include "platform/keymap.h"
#include "platform/pc_key.h"

// The parts of a KeyboardEvent that matter: `code` names the physical key ("KeyZ", "Numpad8"),
// `key` what the layout and Num Lock make of it ("z", "8", "ArrowUp"), `location` 3 for the
// keypad.
struct DomKeyDown {
  std::string_view code;
  std::string_view key;
  int location = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool altGraph = false;  // AltGr held: a layout's third level, characters rather than Alt keys
};

struct DomKeyResult {
  WindowAction action = WindowAction::kNone;
  std::vector<PcKey> keys;      // the keystrokes for the program, in order
  bool preventDefault = false;  // the key is the game's: the page must not scroll or act on it
  // A keypad key that Num Lock, being off, made a cursor key: the page tells the player so.
  bool keypadWithoutNumLock = false;
};

// Neutral description of the key the event names, as the key map wants it.
KeyEvent KeyEventFromDom(const DomKeyDown& event);

// One keydown (a held key's repeats included): the window action it asks for, or the keystrokes it
// gives.
DomKeyResult MapDomKeyDown(const DomKeyDown& event);
