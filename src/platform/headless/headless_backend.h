// SPDX-License-Identifier: GPL-2.0-or-later
// A backend without a display: a virtual clock that jumps to each deadline, nothing shown and the
// console dropped. What `--replay FILE --headless` runs on, as fast as the machine goes; the keys
// come from a wrapper above it (the replayer), since it has no keyboard of its own.
#pragma once

#include <string_view>

#include "platform/backend/backend.h"

class HeadlessBackend : public Backend {
 public:
  // Virtual time runs from 0; the tick counter starts at `timeOfDayNs` since midnight.
  explicit HeadlessBackend(TimeNs timeOfDayNs = kNoonNs);

  bool Open() override { return true; }
  void Present(const Frame&) override {}
  // Runs the clock on to `deadline`. A wait for ever can never end without a keyboard: the
  // program is asked to stop as Ctrl+Break would stop it, instead of hanging. A quit signal
  // (quit_signals.h, when the composition installed them) stops it the same way.
  void WaitEvents(TimeNs deadline, InputSink& input) override;
  TimeNs Now() override { return now_; }
  TimeNs TimeOfDay() override { return timeOfDay_ + now_; }
  TimeNs FramePeriod() override { return kFramePeriodNs; }
  void WriteConsole(std::string_view) override {}

  static constexpr TimeNs kNoonNs = TimeNs{12} * 3600 * 1'000'000'000;
  static constexpr TimeNs kFramePeriodNs = 16'666'667;

 protected:
  // The clock never goes back.
  void RunClockTo(TimeNs ns);

 private:
  TimeNs now_ = 0;
  TimeNs timeOfDay_ = kNoonNs;
};
