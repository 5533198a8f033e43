// SPDX-License-Identifier: GPL-2.0-or-later
// Where every wait of the program ends up: sleeping on the backend until a deadline, showing the
// frame when it changed, taking in what the backend delivers, and ending the program on a quit
// request.
#pragma once

#include "platform/backend/backend.h"

// What a backend delivers during a wait goes into the machine through this: keystrokes into the
// keyboard buffer, a quit request to end the program at its next wait or key read.
class MachineInput final : public InputSink {
 public:
  int KeystrokesWaiting() const override;
  uint64_t KeyReadsDone() const override;
  bool Keystroke(PcKey key) override;
  void Quit(int exitCode) override;
};

// How near its deadline a wait ends. A pause may end within the backend's wake slack of it, on
// either side: the program chains pauses, each counted from its call, and a chain keeps its pace
// only if its pauses end early about as much as late. Any other wait (to a clock tick, say, after
// which the counter must read the new count) ends at its deadline or after it.
enum class WaitEnd { kAtOrAfter, kNear };

// Sleeps until `deadline`, presenting the frame when it changed (at most once per display
// refresh) and taking in keystrokes. Returns early when `untilKey` and a keystroke is waiting. A
// quit request ends the program from here.
void WaitUntil(TimeNs deadline, bool untilKey = false, WaitEnd end = WaitEnd::kAtOrAfter);
// Ends the program now if a quit request has come.
void HaltIfQuitRequested();
// No quit request; the frame counts as presented a whole frame period before `nowNs`, so the
// first one is shown at the first wait.
void ResetWaitLoop(TimeNs nowNs, TimeNs framePeriodNs);
