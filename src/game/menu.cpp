// SPDX-License-Identifier: GPL-2.0-or-later
// The settings menu between matches. It redraws itself completely after every key, so what it
// shows is always the state of GameState.

#include "game/menu.h"

#include <string>
#include <string_view>

#include "game/game_state.h"
#include "game/info_screen.h"
#include "game/text_places.h"
#include "game/texts.h"
#include "platform/exit_codes.h"
#include "platform/graph.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "support/convert.h"
#include "support/input_field.h"

namespace {

constexpr int kHotkeyColour = 12;
constexpr int kLineColour = 4;
constexpr int kDisabledColour = 8;

// A menu line at its place: its text in red but for the key letter, which is light red, and
// `value` after it in red. The Czech lines begin with their key letter, so the red part before it
// is empty there.
void MenuLine(TextId line, std::string_view value = {}) {
  const TextPlace& place = PlaceOf(line);
  const std::string_view text = Text(line);
  const size_t mark = text.find(kKeyMark);
  MoveTo(place.x, place.y);
  SetColor(kLineColour);
  OutText(text.substr(0, mark));
  SetColor(kHotkeyColour);
  OutText(text.substr(mark + 1, 1));
  SetColor(kLineColour);
  OutText(std::string(text.substr(mark + 2)) + std::string(value));
}

// Label, then the state word with an OutText of its own.
void MenuSwitchLine(TextId line, bool on, TextId onWord, TextId offWord) {
  MenuLine(line);
  OutText(Text(on ? onWord : offWord));
}

// Where a line's value begins: right after its label, where the label's OutText leaves the
// current position.
int ValueX(TextId line) {
  return PlaceOf(line).x + TextWidth(WithoutKeyMark(Text(line)));
}

std::string GravityText() {
  return FormatReal(game.gravity, 3, 1);
}

void DrawMenu() {
  MenuLine(TextId::kMenuStart);
  MenuLine(TextId::kMenuGravity, GravityText());
  MenuSwitchLine(TextId::kMenuMovement, game.movementAllowed, TextId::kMenuMovementOn,
                 TextId::kMenuMovementOff);
  if (game.movementAllowed) {
    MenuLine(TextId::kMenuFuel, FormatInt(game.fuel));
  } else {
    // Fuel cannot be spent when tanks stand still: the whole line in grey, no hotkey.
    const TextPlace& place = PlaceOf(TextId::kMenuFuel);
    MoveTo(place.x, place.y);
    SetColor(kDisabledColour);
    OutText(WithoutKeyMark(Text(TextId::kMenuFuel)) + FormatInt(game.fuel));
  }
  MenuSwitchLine(TextId::kMenuTrace, game.traceStays, TextId::kMenuTraceOn, TextId::kMenuTraceOff);
  MenuLine(TextId::kMenuDelay, FormatInt(game.stepDelayMs));
  MenuLine(TextId::kMenuInfo);
  MenuLine(TextId::kMenuQuit);
}

// Erases the value shown after `line`'s label by drawing it again in black, then reads up to three
// digits into the cells where it stood.
std::string EditField(TextId line, const std::string& shown) {
  const int x = ValueX(line);
  const int y = PlaceOf(line).y;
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
      game.gravity = ParseIntAsReal(EditField(TextId::kMenuGravity, GravityText()));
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
      if (game.movementAllowed)
        game.fuel = ParseInt(EditField(TextId::kMenuFuel, FormatInt(game.fuel)));
      break;
    case 's':
    case 'S':
      game.traceStays = !game.traceStays;
      break;
    case 'r':
    case 'R':
      game.stepDelayMs = ParseInt(EditField(TextId::kMenuDelay, FormatInt(game.stepDelayMs)));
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
  game.keysFor = KeysFor::kMenu;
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
