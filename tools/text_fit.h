// SPDX-License-Identifier: GPL-2.0-or-later
// Whether one language's texts fit their places (text_places.h), measured with the fonts the game
// draws with: each text and the values on its line inside the screen, the menu's key letters
// marked, the key legend one block with its keys unchanged, and no two texts shown at a common
// moment touching each other or what the screens draw beside them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "game/text_places.h"

// Inclusive pixel bounds.
struct PixelBox {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool Empty() const { return right < left; }
};

// Where `text` (KEYBCS2) covers the screen when drawn at `place`: the character cells of the
// bitmap font, or the pixels of a stroked font together with its advance. Draws on the
// framebuffer to measure and leaves it cleared.
PixelBox TextBox(const TextPlace& place, std::string_view text);

// One line per problem, "NAME: what is wrong", the texts quoted in UTF-8; empty when all fit.
// `texts` are KEYBCS2, indexed by TextId. Uses the framebuffer as TextBox does.
std::vector<std::string> LayoutProblems(const std::array<std::string_view, kTextCount>& texts);

// KEYBCS2 to UTF-8, for messages.
std::string Utf8Of(std::string_view keybcs2);
