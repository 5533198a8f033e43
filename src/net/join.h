// SPDX-License-Identifier: GPL-2.0-or-later
// A guest's handshake with its host, before any window opens: its hello, and the host's welcome
// with the seat, or a refusal, or nothing in time.
#pragma once

#include <string>

#include "net/link.h"
#include "net/protocol.h"
#include "platform/backend/backend.h"

struct JoinOutcome {
  bool seated = false;
  int seat = 0;              // when seated: 2, or 0 for a watcher
  bool hostWaiting = false;  // when seated: the host's game waits for a key
  int exitCode = 0;          // when not: kExitRefused or kExitNoConnection
  std::string message;       // when not: one line saying why
};

// Says `hello` on `link` once it has opened and waits, within `timeoutNs` of `waitOn`'s clock,
// for the answer, sleeping on `waitOn` (a backend that wakes when the link has news). The stream
// that follows a welcome stays in the link for the live replayer.
JoinOutcome Join(Link& link, const Hello& hello, const std::string& url, TimeNs timeoutNs,
                 Backend& waitOn);
