// SPDX-License-Identifier: GPL-2.0-or-later
// Online play's words in a language of the catalogues, for the window's title and the box of an
// ending: its catalogue's entries, and in them the reasons online play names itself; what comes
// from elsewhere (an address, the network's words) goes in as it is.
#pragma once

#include <string_view>

#include "net/online_words.h"

// The words in `language`; English for a code there is no catalogue for.
Wording WordingIn(std::string_view language);
