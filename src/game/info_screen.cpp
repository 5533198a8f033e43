// SPDX-License-Identifier: GPL-2.0-or-later
// The key map and the credits. The key that closes the screen is left unread, so it becomes the
// menu's next command.

#include "game/info_screen.h"

#include <initializer_list>

#include "game/text_places.h"
#include "game/texts.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/text.h"

namespace {

// Each text at its place, in the current colour and justification.
void Draw(std::initializer_list<TextId> texts) {
  for (const TextId id : texts) OutTextXY(PlaceOf(id).x, PlaceOf(id).y, Text(id));
}

}  // namespace

void ShowInfoScreen() {
  ClearDevice();
  SetColor(15);
  SetTextJustify(kCenterText, kCenterText);
  // All seven texts are 29 characters long, so centred they line up as one block.
  // KEPT(legend-plus-minus): the Czech legend has each "plus, minus" pair the other way round
  // from its keys (8 raises the angle and 2 lowers it; 6 and 9 raise the speed, 4 and 7 lower
  // it), and its catalogue keeps it so; the translations say what the keys do.
  Draw({TextId::kInfoHeader, TextId::kInfoDrive, TextId::kInfoAngle, TextId::kInfoTenth,
        TextId::kInfoWhole, TextId::kInfoFire, TextId::kInfoLeave});

  SetColor(7);
  Draw({TextId::kInfoPressAnyKey});
  SetTextJustify(kCenterText, kCenterText);
  SetColor(1);
  Draw({TextId::kInfoCredits});
  SetColor(14);
  Draw({TextId::kInfoAuthor});
  SetColor(5);
  Draw({TextId::kInfoContact});

  SetTextJustify(kLeftText, kCenterText);
  Draw({TextId::kInfoEmailLabel, TextId::kInfoFidoNetLabel, TextId::kInfoPechNetLabel,
        TextId::kInfoSysOpLabel});
  SetColor(14);
  Draw({TextId::kInfoEmail, TextId::kInfoFidoNet, TextId::kInfoPechNet, TextId::kInfoBoard});
  SetTextJustify(kLeftText, kCenterText);

  while (!KeyPressed()) WaitForKeystroke();
  ClearDevice();
}
