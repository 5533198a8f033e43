// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/wait_aside.h"

namespace {

// Lets a backend sleep with a sink that takes no keys and ignores quit requests, and words a
// timeout for messages.
class Aside final : public InputSink {
 public:
  int KeystrokesWaiting() const override { return 0; }
  uint64_t KeyReadsDone() const override { return 0; }
  bool Keystroke(PcKey) override { return false; }
  void Quit(int) override {}
};

}  // namespace

void WaitAside(Backend& backend, TimeNs deadline) {
  Aside aside;
  backend.WaitEvents(deadline, aside);
}

std::string WithinSeconds(TimeNs timeoutNs) {
  // Integer division drops the fraction: 2'500'000'000 gives "within 2 s".
  return "within " + std::to_string(timeoutNs / 1'000'000'000) + " s";
}
