// SPDX-License-Identifier: GPL-2.0-or-later
// The product's headless backend: its clock jumps to each deadline and never goes back, and a
// wait for ever, which nothing could end without a keyboard, ends the program instead of hanging.

#include "platform/headless/headless_backend.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/run_program_on.h"

namespace {

class RecordingSink final : public InputSink {
 public:
  int KeystrokesWaiting() const override { return 0; }
  uint64_t KeyReadsDone() const override { return 0; }
  bool Keystroke(PcKey) override { return false; }
  void Quit(int exitCode) override { quit = exitCode; }
  std::optional<int> quit;
};

TEST(HeadlessBackend, TheClockJumpsToEachDeadlineAndNeverBack) {
  HeadlessBackend backend(TimeNs{1000});
  RecordingSink sink;
  backend.WaitEvents(500, sink);
  EXPECT_EQ(backend.Now(), 500);
  EXPECT_EQ(backend.TimeOfDay(), 1500);
  backend.WaitEvents(200, sink);  // a deadline in the past only polls
  EXPECT_EQ(backend.Now(), 500);
  EXPECT_FALSE(sink.quit);
}

TEST(HeadlessBackend, AProgramWaitingForAKeyEndsAsIfInterrupted) {
  HeadlessBackend backend;
  EXPECT_EQ(RunProgramOn(backend), kExitBreak);  // the title waits for a key at once
}

}  // namespace
