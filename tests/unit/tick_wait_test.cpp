// SPDX-License-Identifier: GPL-2.0-or-later
// The clock-tick wait in virtual time: how many tick boundaries each length takes, where in its
// tick it may start, midnight, and that it sleeps rather than polls.

#include "support/tick_wait.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/backend/backend.h"
#include "platform/backend/backend_scope.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "scripted_backend.h"
#include "tick_counter_probe.h"

namespace {

// The PC's clock tick, 65536/1193182 s: the figure elapsed times are checked against.
constexpr double kPcTickS = 0.0549254012;

// A moment `phase` (0 <= phase < 1) of the way through the tick in which the counter reads `tick`,
// with both ends of that tick as the counter shows them.
TimeNs InTick(uint32_t tick, double phase) {
  const TimeNs start = CounterReaches(tick);
  return start + static_cast<TimeNs>(phase * static_cast<double>(NextCounterStep(start) - start));
}

double Seconds(TimeNs ns) {
  return static_cast<double>(ns) / kNsPerSecond;
}

// A machine whose counter is at `timeOfDayNs` when the test begins; it counts the program's
// waits and stops a wait that runs far past its time instead of letting it hang.
class TickWaitRun {
 public:
  explicit TickWaitRun(TimeNs timeOfDayNs) : backend(timeOfDayNs) {
    scope.emplace(backend);
    backend.onWait = [this] {
      ++waits;
      if (backend.Now() > limitNs) throw std::runtime_error("the wait did not end in time");
    };
  }

  // Ends the run: whether the wait ended at the very instant the counter came to read `tick`, that
  // is, it reads `tick` now and the tick before it a nanosecond earlier.
  ::testing::AssertionResult EndedAsTheCounterReached(uint32_t tick) {
    const TimeNs endNs = backend.TimeOfDay();
    const uint32_t atEnd = ReadTickCounter();
    scope.reset();
    const uint32_t justBefore = CounterAt(endNs - 1);
    if (atEnd == tick && justBefore == (tick + kTicksPerDay - 1) % kTicksPerDay)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the counter read " << justBefore << " and then "
                                         << atEnd << " at the end, not " << tick;
  }

  ScriptedBackend backend;
  std::optional<BackendScope> scope;
  int waits = 0;
  TimeNs limitNs = 200 * kNsPerSecond;
};

struct LengthCase {
  uint16_t ms;
  int64_t ticks;  // tick boundaries the wait takes
};

void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << c.ms << " ms";
}

// ms * 0.01821, rounded up: the boundaries counted.
const LengthCase kLengths[] = {
    {1, 1},     {10, 1},    {54, 1},      {55, 2},      {109, 2},     {110, 3},      {1000, 19},
    {3000, 55}, {4000, 73}, {32767, 597}, {32768, 597}, {40000, 729}, {65535, 1194},
};

class TickWaitLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(TickWaitLength, EndsAtTheFirstInstantOfTheCountedTick) {
  const LengthCase& c = GetParam();
  constexpr uint32_t kStartTick = 786000;
  for (const double phase : {0.0, 0.1, 0.5, 0.9, 0.99}) {
    TickWaitRun run(InTick(kStartTick, phase));
    WaitTicks(c.ms);
    EXPECT_TRUE(run.EndedAsTheCounterReached(kStartTick + c.ticks)) << "phase " << phase;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TickWaitLength, ::testing::ValuesIn(kLengths));

TEST(TickWait, ZeroReturnsAtOnce) {
  for (const double phase : {0.0, 0.5, 0.999}) {
    TickWaitRun run(InTick(1000, phase));
    WaitTicks(0);
    EXPECT_EQ(run.backend.Now(), 0) << "phase " << phase;
    EXPECT_EQ(ReadTickCounter(), 1000u);
  }
}

TEST(TickWait, TenWaitsForTheNextTickOnly) {
  TickWaitRun run(InTick(5000, 0.75));
  WaitTicks(10);
  EXPECT_LT(Seconds(run.backend.Now()), 0.055 * 0.26);
  EXPECT_TRUE(run.EndedAsTheCounterReached(5001));
}

TEST(TickWait, RunOfShortWaitsTakesOneTickEach) {
  // The blink at the start of a match: 20 waits of 10 ms.
  TickWaitRun run(InTick(5000, 0.5));
  for (int i = 0; i < 20; ++i) WaitTicks(10);
  EXPECT_EQ(ReadTickCounter(), 5020u);
  EXPECT_NEAR(Seconds(run.backend.Now()), 19.5 * kPcTickS, 1e-6);
}

TEST(TickWait, LogoBannerAndTitleWaitsStayInsideTheirWindows) {
  struct Window {
    uint16_t ms;
    double shortestS, longestS;
  };
  const Window windows[] = {{3000, 2.966, 3.021}, {4000, 3.955, 4.010}};
  for (const Window& w : windows) {
    for (const double phase : {0.0, 0.01, 0.3, 0.6, 0.98}) {
      TickWaitRun run(InTick(400000, phase));
      WaitTicks(w.ms);
      const double waitedS = Seconds(run.backend.Now());
      EXPECT_GE(waitedS, w.shortestS) << w.ms << " ms, phase " << phase;
      EXPECT_LE(waitedS, w.longestS) << w.ms << " ms, phase " << phase;
    }
  }
}

TEST(TickWait, LengthAbove32767IsNotTakenAsNegative) {
  TickWaitRun shorter(InTick(2000, 0.5));
  WaitTicks(32767);
  const TimeNs shorterNs = shorter.backend.Now();
  TickWaitRun longer(InTick(2000, 0.5));
  WaitTicks(65535);
  EXPECT_GT(longer.backend.Now(), shorterNs);
  EXPECT_GT(Seconds(longer.backend.Now()), 65.0);
  EXPECT_LT(Seconds(longer.backend.Now()), 65.6);
}

TEST(TickWait, SleepsStraightToTheTickThatEndsIt) {
  TickWaitRun run(InTick(3000, 0.5));
  WaitTicks(3000);
  EXPECT_EQ(ReadTickCounter(), 3055u);
  // One sleep to the end and the poll that closes every wait; waking at each of the 55 ticks,
  // or polling, would take more.
  EXPECT_LE(run.waits, 2);
}

TEST(TickWait, KeysTypedMeanwhileStayQueuedInOrder) {
  TickWaitRun run(InTick(3000, 0.5));
  run.backend.Type("a", Ms(100));
  run.backend.AddExtended(72, Ms(1500));
  run.backend.Type("b", Ms(2900));
  WaitTicks(3000);
  EXPECT_EQ(ReadTickCounter(), 3055u);  // not cut short by the keys
  ASSERT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 72);
  EXPECT_EQ(ReadKey(), 'b');
}

TEST(TickWait, QuitRequestEndsTheProgramDuringAWait) {
  TickWaitRun run(InTick(3000, 0.5));
  run.backend.AddQuit(kExitBreak, Ms(500));
  try {
    WaitTicks(4000);
    ADD_FAILURE() << "the wait ran to its end";
  } catch (const HaltRequest& halt) {
    EXPECT_EQ(halt.code, kExitBreak);
  }
  EXPECT_LT(Seconds(run.backend.Now()), 0.6);
}

// The counter starts again from 0 at midnight; a wait across that still lasts its length.
struct MidnightCase {
  uint16_t ms;
  int64_t ticksBeforeMidnight;  // how far the start lies before the counter's restart
  int64_t ticks;
};

void PrintTo(const MidnightCase& c, std::ostream* os) {
  *os << c.ms << " ms, " << c.ticksBeforeMidnight << " ticks before midnight";
}

class TickWaitMidnight : public ::testing::TestWithParam<MidnightCase> {};

TEST_P(TickWaitMidnight, LastsItsLength) {
  const MidnightCase& c = GetParam();
  const int64_t startTick = kTicksPerDay - c.ticksBeforeMidnight;
  TickWaitRun run(InTick(startTick, 0.5));
  run.limitNs = 2 * 70 * kNsPerSecond;
  ASSERT_EQ(ReadTickCounter(), static_cast<uint32_t>(startTick));
  WaitTicks(c.ms);
  // Begun half-way through its first tick, it lasts the rest of that one and the other ticks whole.
  EXPECT_NEAR(Seconds(run.backend.Now()), (static_cast<double>(c.ticks) - 0.5) * kPcTickS, 1e-6);
  EXPECT_TRUE(
      run.EndedAsTheCounterReached(static_cast<uint32_t>((startTick + c.ticks) % kTicksPerDay)));
}

INSTANTIATE_TEST_SUITE_P(Table, TickWaitMidnight,
                         ::testing::Values(MidnightCase{10, 1, 1}, MidnightCase{3000, 1, 55},
                                           MidnightCase{3000, 30, 55}, MidnightCase{3000, 55, 55},
                                           MidnightCase{4000, 20, 73},
                                           MidnightCase{65535, 600, 1194},
                                           MidnightCase{65535, 1194, 1194}));

}  // namespace
