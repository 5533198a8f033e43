// SPDX-License-Identifier: GPL-2.0-or-later
// The person at a desktop host's keyboard, for the browser tests whose other side is a page:
//   host_driver DISPLAY PID RECORDING
// waits for the menu of PID's window, sets shells to fly at once (R 0), starts matches with Z
// until player 2 has had a turn in one (a checkpoint of turn 2 in RECORDING), each to its end,
// then quits with K. Exits 0 when all went so, 1 (saying where) when a screen never came.
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "game_window.h"

namespace {

using namespace e2e;

size_t Checkpoints(const std::string& path) {
  std::ifstream in(path);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) n += line.rfind("checkpoint ", 0) == 0;
  return n;
}

int Fail(const char* what) {
  std::fprintf(stderr, "host_driver: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: host_driver DISPLAY PID RECORDING");
  XClient x(argv[1]);
  if (!x.ok()) return Fail("no X server");
  const Window window = x.FindWindow(std::atoi(argv[2]), milliseconds(20000));
  if (!window) return Fail("no window of the host's");
  const auto shows = [&](bool (*screen)(const Image&), milliseconds timeout) {
    return WaitFor([&] { return screen(x.CaptureGame(window)); }, timeout);
  };
  const auto type = [&](const std::string& keys) {
    x.Focus(window);
    for (const char c : keys) {
      x.Key(c == '\r' ? XK_Return : static_cast<unsigned long>(c));
      std::this_thread::sleep_for(milliseconds(5));
    }
  };
  if (!shows(ShowsMenu, milliseconds(30000))) return Fail("the host's menu never showed");
  type("r0\r");
  for (int match = 0; match < 4 && Checkpoints(argv[3]) < 2; ++match) {
    type("z");
    if (!WaitFor([&] { return !ShowsMenu(x.CaptureGame(window)); }, milliseconds(5000)))
      return Fail("no match began");
    if (!shows(ShowsMenu, milliseconds(120000))) return Fail("the match never ended");
  }
  if (Checkpoints(argv[3]) < 2) return Fail("player 2 never had a turn");
  type("k");
  return 0;
}
