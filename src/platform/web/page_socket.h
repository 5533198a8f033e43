// SPDX-License-Identifier: GPL-2.0-or-later
// The page's WebSocket, the browser's own: one connection at a time. The page's script takes
// each message as it comes (checking it is one short line of printable text, answering and
// sending the pings), queues it and wakes the program from the event loop, never from inside
// the message's callback; the program takes the queue here at its waits.
#pragma once

#include <string>

// Opens a connection to `url` (ws://...), closing the one before.
void PageSocketOpen(const std::string& url);
void PageSocketSend(const std::string& line);
void PageSocketClose();
// Whether everything sent has left the page.
bool PageSocketFlushed();

struct PageSocketEvent {
  enum class Kind { kOpened, kLine, kClosed };
  Kind kind = Kind::kLine;
  std::string text;  // kLine: the line; kClosed: why
};
// The next event, in order; false when none is waiting.
bool PageSocketTake(PageSocketEvent& event);
