// SPDX-License-Identifier: GPL-2.0-or-later
// A keystroke's way in: the backend's WaitEvents hands it to the MachineInput of the wait, which
// puts it into the keyboard buffer, where ReadKey takes it. A frame's way out: drawing marks the
// framebuffer's rows, and the next wait presents them.

#include "platform/internal/wait_loop.h"

#include <algorithm>

#include "platform/halt.h"
#include "platform/internal/framebuffer.h"
#include "platform/internal/installed_backend.h"
#include "platform/internal/keyboard_buffer.h"

namespace {

struct QuitRequest {
  bool requested = false;
  int exitCode = 0;
};
QuitRequest quit;
TimeNs lastPresentNs = 0;

}  // namespace

int MachineInput::KeystrokesWaiting() const {
  return TheKeyboardBuffer().Waiting();
}

uint64_t MachineInput::KeyReadsDone() const {
  return TheKeyboardBuffer().ReadsDone();
}

bool MachineInput::Keystroke(PcKey key) {
  return TheKeyboardBuffer().Push(key);
}

void MachineInput::Quit(int exitCode) {
  // The first request wins: a signal during the close of the window still ends with its code.
  if (quit.requested) return;
  quit = QuitRequest{true, exitCode};
}

void HaltIfQuitRequested() {
  if (!quit.requested) return;
  const int code = quit.exitCode;
  quit = QuitRequest{};
  Halt(code);
}

void ResetWaitLoop(TimeNs nowNs, TimeNs framePeriodNs) {
  quit = QuitRequest{};
  lastPresentNs = nowNs - framePeriodNs;
}

void WaitUntil(TimeNs deadline, bool untilKey, WaitEnd end) {
  Backend& backend = InstalledBackend();
  MachineInput input;
  // The backend's sleeps end within its slack of their deadlines, on either side: a wait that may
  // end near its deadline counts that near as there; one that may not sleeps to a slack past it.
  const TimeNs slack = backend.WakeSlack();
  const TimeNs reachedFrom = end == WaitEnd::kNear ? deadline - slack : deadline;
  const TimeNs sleepTo =
      end == WaitEnd::kNear || deadline > kForever - slack ? deadline : deadline + slack;
  for (;;) {
    HaltIfQuitRequested();
    const TimeNs now = backend.Now();
    const TimeNs period = backend.FramePeriod();
    if (FrameChanged() && now + slack - lastPresentNs >= period) {
      backend.Present(CurrentFrame());
      ForgetFrameChanges();
      lastPresentNs = now;
    }
    if (untilKey && TheKeyboardBuffer().AnyWaiting()) return;
    if (now >= reachedFrom) {
      // One poll even for a wait of zero, so a quit request is seen during any loop that waits.
      backend.WaitEvents(now, input);
      HaltIfQuitRequested();
      return;
    }
    TimeNs wake = sleepTo;
    if (FrameChanged()) wake = std::min(wake, lastPresentNs + period);
    backend.WaitEvents(wake, input);
  }
}
