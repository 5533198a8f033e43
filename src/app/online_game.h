// SPDX-License-Identifier: GPL-2.0-or-later
// An online game composed (--host, --join, --watch): the link to the other side, the host or the
// live replayer around the display, the computer at its keyboard when the options seat it, and a
// recorder above all. The executable and the browser page both run it, each with the means of
// its own platform (OnlineIo).
#pragma once

#include <memory>
#include <string>

#include "app/command_line.h"
#include "net/link.h"
#include "net/notices.h"
#include "platform/backend/backend.h"
#include "recording/line_output.h"

class OnlineIo : public Notices {
 public:
  // A link to `url`, whose news wakes `display` (and BeforeWindow).
  virtual std::unique_ptr<Link> Connect(const WebSocketUrl& url, Backend& display) = 0;
  // A link listening at `where` (the page has none) that admits `admitted` peers at once;
  // nullptr with `error` set when it cannot. `shownAddress` is what a guest would name to reach
  // it, `port` the port it took.
  virtual std::unique_ptr<Link> Listen(const Endpoint& where, int admitted, Backend& display,
                                       std::string& shownAddress, int& port,
                                       std::string& error) = 0;
  // Where the waits before the window opens sleep, woken by the links' news.
  virtual Backend& BeforeWindow() = 0;
  // A new file of --record at `path` (the page keeps none); nullptr with `error` set, one line.
  virtual std::unique_ptr<LineOutput> RecordTo(const std::string& path, std::string& error) = 0;
  // The address line (standard output; the page's room beside the canvas).
  virtual void Say(const std::string& line) = 0;

 protected:
  ~OnlineIo() = default;
};

// The game hosted as `options` say, on `display`; its exit code.
int HostGame(const Options& options, Backend& display, OnlineIo& io);
// The game joined or watched as `options` say, on `display`; its exit code.
int JoinGame(const Options& options, Backend& display, OnlineIo& io);
// The online game `options` name (Options::Online), hosted, joined or watched; its exit code.
int PlayOnline(const Options& options, Backend& display, OnlineIo& io);
