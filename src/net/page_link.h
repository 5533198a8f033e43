// SPDX-License-Identifier: GPL-2.0-or-later
// The page's link: the browser's own WebSocket, one connection at a time, beside the desktop's
// (web_socket.h). The page's script takes each message as it comes, checks it against the limits
// this side gives it (link.h's, the desktop's own), answers and sends the pings, queues it and
// wakes the program from the event loop, never from inside the message's callback; the link
// takes the queue at the program's waits.
#pragma once

#include <memory>

#include "net/address.h"
#include "net/link.h"

// A link to `url` (ws://...), closing the page's connection before; its first event is kOpened,
// or kClosed with why it could not connect.
std::unique_ptr<Link> ConnectPage(const WebSocketUrl& url);
