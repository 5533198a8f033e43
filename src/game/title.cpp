#include "game/title.h"

#include "platform/graph.h"
#include "platform/kamenicky.h"
#include "platform/text.h"
#include "support/tick_wait.h"

void ShowTitle() {
  SetTextJustify(kCenterText, kCenterText);

  SetTextStyle(kTriplexFont, kHorizDir, 9);
  SetColor(5);
  OutTextXY(320, 100, Kam("QVAR"));
  SetTextStyle(kTriplexFont, kHorizDir, 3);
  SetColor(8);
  OutTextXY(320, 180, Kam("production"));
  WaitTicks(3000);
  ClearDevice();

  SetTextStyle(kSansSerifFont, kHorizDir, 8);
  SetColor(4);
  OutTextXY(320, 120, Kam("Trajekton"));
  SetTextStyle(kSmallFont, kHorizDir, 4);
  SetColor(1);
  OutTextXY(320, 195, Kam("aneb"));
  SetTextStyle(kSmallFont, kHorizDir, 6);
  SetColor(9);
  OutTextXY(320, 220, Kam("Seminární práce z Plonkev"));
  WaitTicks(4000);
}
