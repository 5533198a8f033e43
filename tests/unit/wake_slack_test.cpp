// SPDX-License-Identifier: GPL-2.0-or-later
// Waits on a backend whose sleeps may end a little before their deadlines: a pause counts its
// deadline reached within the backend's wake slack and sleeps again beyond it; a wait for a clock
// tick never ends before the tick, slack or not; without a slack (every backend but the page's)
// no wait ends early.

#include <gtest/gtest.h>

#include <optional>

#include "platform/backend/backend_scope.h"
#include "platform/clock.h"
#include "scripted_backend.h"
#include "support/tick_wait.h"

namespace {

constexpr TimeNs kUs = 1'000;

// Its first sleep towards a deadline ends `earlyNs` before it, as a timer of whole milliseconds
// set to fire early does; a second sleep towards the same deadline ends on it.
class EarlyWakingBackend : public ScriptedBackend {
 public:
  EarlyWakingBackend(TimeNs slackNs, TimeNs earlyNs) : slackNs_(slackNs), earlyNs_(earlyNs) {}

  TimeNs WakeSlack() override { return slackNs_; }
  void WaitEvents(TimeNs deadline, InputSink& input) override {
    if (deadline <= Now()) return;
    ++sleeps;
    const bool first = deadline != lastDeadline_;
    lastDeadline_ = deadline;
    RunClockTo(first ? deadline - earlyNs_ : deadline);
    (void)input;
  }

  int sleeps = 0;

 private:
  TimeNs slackNs_;
  TimeNs earlyNs_;
  TimeNs lastDeadline_ = -1;
};

struct SlackCase {
  const char* what;
  TimeNs slackNs;
  TimeNs earlyNs;
  int sleeps;        // sleeps the 20 ms pause takes
  TimeNs endedAtNs;  // when it ends, from its call
};

void PrintTo(const SlackCase& c, std::ostream* os) {
  *os << c.what;
}

const SlackCase kCases[] = {
    {"woken inside the slack", 500 * kUs, 300 * kUs, 1, Ms(20) - 300 * kUs},
    {"woken on the slack's edge", 500 * kUs, 500 * kUs, 1, Ms(20) - 500 * kUs},
    {"woken before the slack", 500 * kUs, 700 * kUs, 2, Ms(20)},
    {"no slack", 0, 300 * kUs, 2, Ms(20)},
    {"no slack, woken on time", 0, 0, 1, Ms(20)},
};

class WakeSlack : public ::testing::TestWithParam<SlackCase> {};

TEST_P(WakeSlack, PauseEndsWithinTheSlackOfItsDeadline) {
  const SlackCase& c = GetParam();
  EarlyWakingBackend backend(c.slackNs, c.earlyNs);
  std::optional<BackendScope> scope;
  scope.emplace(backend);
  const TimeNs start = backend.Now();
  Delay(20);
  EXPECT_EQ(backend.Now() - start, c.endedAtNs);
  EXPECT_EQ(backend.sleeps, c.sleeps);
  scope.reset();
}

INSTANTIATE_TEST_SUITE_P(Table, WakeSlack, ::testing::ValuesIn(kCases));

// A blink of the match's banner: twenty waits for the next tick, one after the other. Were a wait
// to end just before its tick, the next one would read the count before it and end at once.
TEST(WakeSlackTicks, EachWaitForTheNextTickEndsInTheNextTick) {
  for (const TimeNs slackNs : {TimeNs{0}, 500 * kUs, Ms(1)}) {
    EarlyWakingBackend backend(slackNs, slackNs);
    std::optional<BackendScope> scope;
    scope.emplace(backend);
    const uint32_t startTicks = ReadTickCounter();
    for (uint32_t i = 1; i <= 20; ++i) {
      WaitTicks(10);
      EXPECT_EQ(ReadTickCounter(), startTicks + i) << "slack " << slackNs << " ns, wait " << i;
    }
    scope.reset();
  }
}

}  // namespace
