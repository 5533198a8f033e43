// SPDX-License-Identifier: GPL-2.0-or-later
// An online game composed (--host, --join, --watch): the link to the other side, the host or the
// live replayer around the display, the computer at its keyboard when the options seat it, and a
// recorder above all. The executable and the browser page both run it, each with the means of
// its own platform (OnlineIo).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "net/link.h"
#include "platform/backend/backend.h"
#include "recording/line_output.h"

struct OnlineIo {
  // A link to `url`; `wake` is to be called from any thread whenever it has news.
  std::function<std::unique_ptr<Link>(const WebSocketUrl& url, std::function<void()> wake)> connect;
  // A link listening at `where` (the page has none); nullptr with `error` set when it cannot.
  // `shownAddress` is what a guest would name to reach it, `port` the port it took.
  std::function<std::unique_ptr<Link>(const Endpoint& where, std::function<void()> wake,
                                      std::string& shownAddress, int& port, std::string& error)>
      listen;
  // Called from the link's thread with its news, besides the display's Wake.
  std::function<void()> wake;
  // Where the waits before the window opens sleep: woken by `wake` (the desktop's), or by the
  // page's own script (the page's).
  Backend* beforeWindow = nullptr;
  // A new file of --record at `path` (the page keeps none); nullptr with `error` set, one line.
  std::function<std::unique_ptr<LineOutput>(const std::string& path, std::string& error)> recordTo;
  // One line for the person at this side (standard error), and the address line (standard output).
  std::function<void(const std::string&)> notice;
  std::function<void(const std::string&)> say;
};

// The game hosted as `options` say, on `display`; its exit code.
int HostGame(const Options& options, Backend& display, const OnlineIo& io);
// The game joined or watched as `options` say, on `display`; its exit code.
int JoinGame(const Options& options, Backend& display, const OnlineIo& io);
