// SPDX-License-Identifier: GPL-2.0-or-later
// The window's sleep: it never ends before its deadline, a descriptor with something to read ends
// it at once, and a deadline gone by only polls.

#include "platform/sdl/deadline_sleep.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

namespace {

TimeNs Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int ReadEnd() const { return fds_[0]; }
  void Write() const { ASSERT_EQ(write(fds_[1], "x", 1), 1); }

 private:
  int fds_[2] = {-1, -1};
};

TEST(DeadlineSleep, NeverEndsBeforeItsDeadline) {
  DeadlineSleep sleep;
  const Pipe quiet;
  for (const TimeNs aheadNs : {TimeNs{1'000}, TimeNs{300'000}, TimeNs{5'000'000}}) {
    const TimeNs deadline = Now() + aheadNs;
    EXPECT_FALSE(sleep.Until(deadline, {quiet.ReadEnd(), -1}));
    EXPECT_GE(Now(), deadline) << aheadNs << " ns ahead";
  }
}

TEST(DeadlineSleep, ADescriptorWithSomethingToReadEndsItAtOnce) {
  DeadlineSleep sleep;
  const Pipe ready;
  ready.Write();
  const TimeNs deadline = Now() + TimeNs{60} * 1'000'000'000;  // a minute: a hang, were it slept
  EXPECT_TRUE(sleep.Until(deadline, {-1, ready.ReadEnd()}));
  EXPECT_LT(Now(), deadline);
  EXPECT_TRUE(sleep.Until(kForever, {ready.ReadEnd()}));
}

TEST(DeadlineSleep, ADeadlineGoneByOnlyPolls) {
  DeadlineSleep sleep;
  const Pipe quiet;
  const TimeNs past = Now() - 1'000'000;
  EXPECT_FALSE(sleep.Until(past, {quiet.ReadEnd()}));
  // The same deadline again, its timer fired already.
  EXPECT_FALSE(sleep.Until(past, {quiet.ReadEnd()}));
  EXPECT_FALSE(sleep.Until(1, {}));
}

}  // namespace
