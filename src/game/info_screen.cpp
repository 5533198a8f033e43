// SPDX-License-Identifier: GPL-2.0-or-later
// The key map and the credits. The key that closes the screen is left unread, so it becomes the
// menu's next command.

#include "game/info_screen.h"

#include <initializer_list>
#include <string_view>

#include "platform/graph.h"
#include "platform/kamenicky.h"
#include "platform/keyboard.h"
#include "platform/text.h"

namespace {

// Lines 10 pixels apart from `firstY` down, each at `x` in the current justification.
void DrawColumn(int x, int firstY, std::initializer_list<std::string_view> lines) {
  int y = firstY;
  for (const std::string_view line : lines) {
    OutTextXY(x, y, line);
    y += 10;
  }
}

}  // namespace

void ShowInfoScreen() {
  ClearDevice();
  SetColor(15);
  SetTextJustify(kCenterText, kCenterText);
  // All seven texts are 29 characters long, so centred they line up as one block.
  OutTextXY(295, 15, Kam("Ovladani je na Keypadu:      "));
  DrawColumn(320, 25,
             {Kam("1, 3    - dopredu, dozdu     "), Kam("2, 8    - plus, minus uhel   "),
              Kam("4, 6    - plus, minus 0.1 m/s"), Kam("7, 9    - plus, minus 1 m/s  "),
              Kam("Enter   - vystrel            "), Kam("K       - konec              ")});

  SetColor(7);
  OutTextXY(320, 450, Kam("∙■[ Zmackni cokoliv ]■∙"));
  SetTextJustify(kCenterText, kCenterText);
  SetColor(1);
  OutTextXY(320, 200, Kam("Programator, grafika, betatester"));
  SetColor(14);
  OutTextXY(320, 210, Kam("Pelikvar"));
  SetColor(5);
  OutTextXY(240, 230, Kam("Kontakt"));

  SetTextJustify(kLeftText, kCenterText);
  DrawColumn(240, 240, {Kam("Email:"), Kam("FidoNet:"), Kam("PechNet:"), Kam("SysOp")});
  SetColor(14);
  DrawColumn(312, 240,
             {Kam("pelikvar@qvar.example"), Kam("2:421/77"), Kam("92:800/12"),
              Kam("Trajekt BBS ≈ 0612-345678")});
  SetTextJustify(kLeftText, kCenterText);

  while (!KeyPressed()) WaitForKeystroke();
  ClearDevice();
}
