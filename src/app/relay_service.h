// SPDX-License-Identifier: GPL-2.0-or-later
// The relay as a program runs it (--relay): a WebSocket server at the settings' endpoint, its
// address printed on standard output, its log on standard error, forwarding until SIGINT, SIGTERM
// or SIGHUP ends it cleanly.
#pragma once

#include "net/online_library.h"
#include "net/relay.h"

// Runs the relay on `network`'s links; its exit code (0 when a signal ended it,
// kExitNoConnection when it could not listen).
int RunRelay(const RelaySettings& settings, const OnlineLibrary& network);
