// SPDX-License-Identifier: GPL-2.0-or-later
// A sleep that ends on its deadline, or as soon as a descriptor has something to read: a timer
// descriptor armed for the absolute moment waits in the same poll as the display's connection and
// the signal pipe. A poll's own timeout would not do: it counts from the call, and the kernel lets
// it run up to a thousandth longer, so every 20 ms step of a flight would end some 20 us late.
#pragma once

#include <initializer_list>
#include <span>

#include "platform/backend/backend.h"

class DeadlineSleep {
 public:
  DeadlineSleep();
  ~DeadlineSleep();
  DeadlineSleep(const DeadlineSleep&) = delete;
  DeadlineSleep& operator=(const DeadlineSleep&) = delete;

  // Sleeps until one of `fds` is readable or a signal interrupts the sleep (true), or until
  // `deadline` on the monotonic clock, the one of steady_clock (false). Negative descriptors are
  // left out; kForever sleeps without a deadline.
  bool Until(TimeNs deadline, std::span<const int> fds);
  bool Until(TimeNs deadline, std::initializer_list<int> fds) {
    return Until(deadline, std::span<const int>(fds.begin(), fds.size()));
  }

 private:
  int timer_ = -1;              // a CLOCK_MONOTONIC timerfd; without one, poll's timeout serves
  TimeNs armedFor_ = kForever;  // the moment the timer is set to
};
