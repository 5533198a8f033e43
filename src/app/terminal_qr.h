// SPDX-License-Identifier: GPL-2.0-or-later
// The link as a QR code drawn in a terminal, for a phone to scan off the screen: two rows of
// modules a line in half-block characters, dark on an explicitly light background (so that it
// reads the same on a dark terminal), with the quiet zone scanners need around it.
#pragma once

#include <string>
#include <string_view>

// The code's lines, each ending with a line end; empty when `text` cannot be encoded.
std::string TerminalQrCode(std::string_view text);
