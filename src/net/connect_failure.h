// SPDX-License-Identifier: GPL-2.0-or-later
// Why a connection could not be made, in a person's words: the network library says only that
// it could not connect, so the address is looked up and tried once more, here, to learn what the
// system says of it.
#pragma once

#include <string>

struct ConnectFailure {
  bool noAddress = false;  // the name has no address: `why` says why
  std::string why;         // in words; empty when it can be reached now, or for another reason
};

// Why `host` (a name or an address) at `port` cannot be reached: no address for the name ("no
// such name is known", "no name server answered"), or what an attempt met ("the connection was
// refused (nothing listens there)", "the connection timed out", "the network has no route
// there"). Waits at most `timeoutMs` for the attempt.
ConnectFailure WhyNoConnection(const std::string& host, int port, int timeoutMs);
