// SPDX-License-Identifier: GPL-2.0-or-later
// Online play's line parsers fed arbitrary lines, on both sides of the link, each in a whole
// headless game: the host hearing them from two guests while it plays a short game of its own,
// and a guest taking them as its host's stream.
#pragma once

#include <cstddef>
#include <cstdint>

// The input's lines (split at '\n'; a line starting with '\1' comes from a second guest) reach
// a host one a wait while it plays. Its game must end as its own keyboard ends it, its stream be
// a whole recording that replays to "matches", and every parser's line read back as it was read.
int FuzzHostLines(const uint8_t* data, size_t size);

// The input's lines are a host's stream for a guest in player 2's seat. Whatever they say, the
// guest's game must end (within the step budget), with its flights and state within their rules,
// and its own recording replay to "matches".
int FuzzGuestLines(const uint8_t* data, size_t size);
