// SPDX-License-Identifier: GPL-2.0-or-later
// The settings menu between matches. It redraws itself completely after every key, so what it
// shows is always the state of GameState.

#include "game/menu.h"

#include <string>
#include <string_view>

#include "game/game_state.h"
#include "game/info_screen.h"
#include "platform/exit_codes.h"
#include "platform/graph.h"
#include "platform/halt.h"
#include "platform/kamenicky.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "support/convert.h"
#include "support/input_field.h"

namespace {

constexpr int kMenuX = 50;
constexpr int kHotkeyColour = 12;
constexpr int kLineColour = 4;
constexpr int kDisabledColour = 8;

// Hotkey letter in light red, the rest of the line in red from where the letter ended.
void MenuLine(int y, std::string_view hotkey, std::string_view rest) {
  MoveTo(kMenuX, y);
  SetColor(kHotkeyColour);
  OutText(hotkey);
  SetColor(kLineColour);
  OutText(rest);
}

// Label, then the state word with an OutText of its own.
void MenuSwitchLine(int y, std::string_view hotkey, std::string_view label, bool on,
                    std::string_view onWord, std::string_view offWord) {
  MenuLine(y, hotkey, label);
  OutText(on ? onWord : offWord);
}

std::string Joined(std::string_view label, const std::string& value) {
  return std::string(label) + value;
}

std::string GravityText() {
  return FormatReal(game.gravity, 3, 1);
}

void DrawMenu() {
  MenuLine(50, Kam("Z"), Kam("acit"));
  MenuLine(60, Kam("G"), Joined(Kam("ravitace: "), GravityText()));
  MenuSwitchLine(70, Kam("P"), Kam("ohyb tanku "), game.movementAllowed, Kam("umoznen"),
                 Kam("zakazan"));
  if (game.movementAllowed) {
    MenuLine(80, Kam("M"), Joined(Kam("nozstvi paliva: "), FormatInt(game.fuel)));
  } else {
    // Fuel cannot be spent when tanks stand still: the whole line in grey, no hotkey.
    MoveTo(kMenuX, 80);
    SetColor(kDisabledColour);
    OutText(Joined(Kam("Mnozstvi paliva: "), FormatInt(game.fuel)));
  }
  MenuSwitchLine(90, Kam("S"), Kam("topa po strele "), game.traceStays, Kam("zustava"),
                 Kam("mizi"));
  MenuLine(100, Kam("R"), Joined(Kam("ychlost: "), FormatInt(game.stepDelayMs)));
  MenuLine(110, Kam("I"), Kam("nformace"));
  MenuLine(130, Kam("K"), Kam("onec"));
}

// Erases the value shown at (x, y) by drawing it again in black, then reads up to three digits
// into the cells where it stood.
std::string EditField(int x, int y, const std::string& shown) {
  SetColor(0);
  OutTextXY(x, y, shown);
  return ReadFieldAt(static_cast<int16_t>(x - 8), static_cast<int16_t>(y), 3, 15, 0, false);
}

// KEPT(left-arrow-is-k): keys are judged as character codes: the scan code of an extended key (its
// second character) acts as the hotkey of the same code, so Left (75, "K") quits and Home (71, "G")
// edits gravity.
void ApplyMenuKey(uint8_t key) {
  switch (key) {
    case 'g':
    case 'G':
      game.gravity = ParseIntAsReal(EditField(138, 60, GravityText()));
      break;
    case 'i':
    case 'I':
      ShowInfoScreen();
      break;
    case 'p':
    case 'P':
      game.movementAllowed = !game.movementAllowed;
      break;
    case 'm':
    case 'M':
      if (game.movementAllowed) game.fuel = ParseInt(EditField(186, 80, FormatInt(game.fuel)));
      break;
    case 's':
    case 'S':
      game.traceStays = !game.traceStays;
      break;
    case 'r':
    case 'R':
      game.stepDelayMs = ParseInt(EditField(130, 100, FormatInt(game.stepDelayMs)));
      break;
    case 'k':
    case 'K':
      Halt(kExitQuit);  // the menu stays on the screen
    default:
      break;  // "z" and "Z" leave the loop below; any other key only redraws
  }
}

}  // namespace

void RunSettingsMenu() {
  SetColor(15);
  SetTextJustify(kLeftText, kCenterText);
  SetTextStyle(kDefaultFont, kHorizDir, 1);
  do {
    ClearDevice();
    DrawMenu();
    game.lastKey = ReadKey();
    ApplyMenuKey(game.lastKey);
  } while (game.lastKey != 'z' && game.lastKey != 'Z');
}
