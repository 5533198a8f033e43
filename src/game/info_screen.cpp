// The key map and the credits. The key that closes the screen is left unread, so it becomes the
// menu's next command.

#include "game/info_screen.h"

#include "platform/graph.h"
#include "platform/kamenicky.h"
#include "platform/keyboard.h"
#include "platform/text.h"

void ShowInfoScreen() {
  ClearDevice();
  SetColor(15);
  SetTextJustify(kCenterText, kCenterText);
  // All seven texts are 29 characters long, so centred they line up as one block.
  OutTextXY(295, 15, Kam("Ovladani je na Keypadu:      "));
  OutTextXY(320, 25, Kam("1, 3    - dopredu, dozdu     "));
  OutTextXY(320, 35, Kam("2, 8    - plus, minus uhel   "));
  OutTextXY(320, 45, Kam("4, 6    - plus, minus 0.1 m/s"));
  OutTextXY(320, 55, Kam("7, 9    - plus, minus 1 m/s  "));
  OutTextXY(320, 65, Kam("Enter   - vystrel            "));
  OutTextXY(320, 75, Kam("K       - konec              "));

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
  OutTextXY(240, 240, Kam("Email:"));
  OutTextXY(240, 250, Kam("FidoNet:"));
  OutTextXY(240, 260, Kam("PechNet:"));
  OutTextXY(240, 270, Kam("SysOp"));
  SetColor(14);
  OutTextXY(312, 240, Kam("pelikvar@qvar.example"));
  OutTextXY(312, 250, Kam("2:421/77"));
  OutTextXY(312, 260, Kam("92:800/12"));
  OutTextXY(312, 270, Kam("Trajekt BBS ≈ 0612-345678"));
  SetTextJustify(kLeftText, kCenterText);

  while (!KeyPressed()) WaitForKeystroke();
  ClearDevice();
}
