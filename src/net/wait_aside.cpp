// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/wait_aside.h"

namespace {

class Aside final : public InputSink {
 public:
  explicit Aside(std::optional<int>* quit) : quit_(quit) {}
  int KeystrokesWaiting() const override { return 0; }
  uint64_t KeyReadsDone() const override { return 0; }
  bool Keystroke(PcKey) override { return false; }
  void Quit(int exitCode) override {
    if (quit_ && !*quit_) *quit_ = exitCode;
  }

 private:
  std::optional<int>* quit_ = nullptr;
};

}  // namespace

void WaitAside(Backend& backend, TimeNs deadline, std::optional<int>* quit) {
  Aside aside(quit);
  backend.WaitEvents(deadline, aside);
}
