// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sdl/deadline_sleep.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>

namespace {

constexpr TimeNs kNsPerSecond = 1'000'000'000;

timespec ToTimespec(TimeNs ns) {
  return {static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
}

TimeNs MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<TimeNs>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

}  // namespace

DeadlineSleep::DeadlineSleep()
    : timer_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

DeadlineSleep::~DeadlineSleep() {
  if (timer_ >= 0) close(timer_);
}

bool DeadlineSleep::Until(TimeNs deadline, std::span<const int> fds) {
  // The display's connection, the signal and wake pipes, the device directory and a few pads.
  std::array<pollfd, 16> polled{};
  nfds_t count = 0;
  for (const int fd : fds) {
    if (fd >= 0 && count + 1 < polled.size()) polled[count++] = {fd, POLLIN, 0};
  }
  const nfds_t watched = count;
  timespec timeout{};
  const timespec* timeoutOrNone = nullptr;
  if (deadline != kForever && timer_ >= 0) {
    // Set anew only for a new moment: a timer that fired stays readable until it is set again.
    if (deadline != armedFor_) {
      itimerspec at{};
      // Zero would disarm the timer; a moment long past still fires at once.
      at.it_value = ToTimespec(std::max<TimeNs>(deadline, 1));
      if (timerfd_settime(timer_, TFD_TIMER_ABSTIME, &at, nullptr) == 0) armedFor_ = deadline;
    }
    if (deadline == armedFor_) polled[count++] = {timer_, POLLIN, 0};
  }
  if (deadline != kForever && count == watched) {
    timeout = ToTimespec(std::max<TimeNs>(0, deadline - MonotonicNow()));
    timeoutOrNone = &timeout;
  }
  const int ready = ppoll(polled.data(), count, timeoutOrNone, nullptr);
  if (ready < 0) return true;  // interrupted: perhaps by a signal, which the caller looks for
  for (nfds_t i = 0; i < watched; ++i) {
    if (polled[i].revents != 0) return true;
  }
  return false;
}
