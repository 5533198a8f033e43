// SPDX-License-Identifier: GPL-2.0-or-later
// A wait on a backend with no program behind it to take keys: while a guest says hello before
// its window opens, and while either side lets its last lines go out after its program has ended.
#pragma once

#include <string>

#include "net/link.h"
#include "platform/backend/backend.h"

// Sleeps on `backend` until `deadline`, or until it wakes (a link's news); keys and quit requests
// that come meanwhile are dropped: no program is there to take them.
void WaitAside(Backend& backend, TimeNs deadline);

// Waits aside on `waitOn` until `answered()` says the answer is there, asking it at once and
// after every wake, or until `timeoutNs` of `waitOn`'s clock has passed. Whether it was answered.
template <typename Answered>
bool AwaitAnswer(Backend& waitOn, TimeNs timeoutNs, Answered answered) {
  const TimeNs until = waitOn.Now() + timeoutNs;
  for (;;) {
    if (answered()) return true;
    if (waitOn.Now() >= until) return false;
    WaitAside(waitOn, until);
  }
}

// The same, for an answer on `link`: hands it each event in turn until `answer(event)` says that
// was the answer.
template <typename Answer>
bool AwaitAnswer(Link& link, Backend& waitOn, TimeNs timeoutNs, Answer answer) {
  return AwaitAnswer(waitOn, timeoutNs, [&] {
    LinkEvent event;
    while (link.Take(event))
      if (answer(event)) return true;
    return false;
  });
}

// "within N s", for what did not come in time.
std::string WithinSeconds(TimeNs timeoutNs);
