// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up: graphics, the defaults, the timed logo and title, and keys typed meanwhile.

#include <optional>
#include <string>

#include "flow_support.h"
#include "platform/clock.h"
#include "tick_counter_probe.h"

namespace {

constexpr TimeNs kTenOClock = TimeNs{10} * 3600 * kNsPerSecond;

TEST_F(ProgramRun, NoDisplayEndsWithOneAndWritesNothing) {
  backend.opens = false;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(backend.console, "");
  EXPECT_EQ(backend.presentCount, 0);
}

TEST_F(ProgramRun, PlayerTwoStartsFromTheDefaultAimAndFuel) {
  // Player 1's turn shows player 1's start (the head-up display's own test); player 1 then drops a
  // shell from the barrel tip at speed 0, beside its own tank: a miss, and the program waits for
  // player 2's aim on a screen that shows what player 2 starts from.
  backend.Type("z" + std::string(20, '7') + "\r");
  ASSERT_EQ(Run(), kExitScriptEnded);
  const Picture secondTurn = Snapshot();
  const std::optional<int> tank2 = TankColumn(secondTurn, kPlayer2Colour);
  ASSERT_TRUE(tank2);
  EXPECT_EQ(At(secondTurn, *tank2 - 10, 440), 2) << "the barrel's tip up and to the left, at 135°";
  EXPECT_TRUE(ShowsText(secondTurn, kHudValueColumnPx, 10, "135", 15));
  EXPECT_TRUE(ShowsText(secondTurn, kHudValueColumnPx, 20, "20.0", 15));
  EXPECT_TRUE(ShowsText(secondTurn, kHudValueColumnPx, 30, "50", 15));
  EXPECT_TRUE(ShowsText(secondTurn, kHudValueColumnPx, 40, "9.8", 15));
}

// When the screen first showed the logo, the title and the menu, and what the tick counter read
// then.
struct ScreenTimes {
  std::optional<TimeNs> logo, title, menu;
  uint32_t logoTick = 0, titleTick = 0, menuTick = 0;
};

TEST_F(ProgramRun, LogoStaysFiftyFiveTicksAndTitleSeventyThree) {
  // Start at several phases inside a tick, between two steps of the counter as it reads them: the
  // waits count whole ticks, not milliseconds.
  const TimeNs tickStart = NextCounterStep(kTenOClock);
  const TimeNs tickNs = NextCounterStep(tickStart) - tickStart;
  for (const TimeNs phase : {TimeNs{0}, tickNs / 3, tickNs - 1000}) {
    const TimeNs start = tickStart + phase;
    ScriptedBackend b(start);
    ScreenTimes times;
    b.onWait = [&] {
      // Magenta "QVAR" around (320, 100); red "Trajekton" around (320, 120); the menu's light
      // red "Z" at (50, 50).
      const Picture f = Snapshot();
      if (!times.logo && CountColour(f, 5, 200, 50, 440, 150) > 50) {
        times.logo = b.Now();
        times.logoTick = ReadTickCounter();
      }
      if (!times.title && CountColour(f, 4, 150, 80, 490, 170) > 50) {
        times.title = b.Now();
        times.titleTick = ReadTickCounter();
      }
      if (!times.menu && CountColour(f, 12, 50, 46, 57, 53) > 3) {
        times.menu = b.Now();
        times.menuTick = ReadTickCounter();
      }
    };
    b.Type("k", kMenuShown);
    ASSERT_EQ(RunProgramOn(b), 0);
    ASSERT_TRUE(times.logo && times.title && times.menu);
    EXPECT_EQ(*times.logo, 0) << "the logo is on the screen at once";
    const TimeNs logoNs = *times.title - *times.logo;
    const TimeNs titleNs = *times.menu - *times.title;
    // The PC's tick is 54.925 ms: more than 54 ticks and at most 55 (2965.97 to 3020.90 ms), then
    // more than 72 and at most 73 (3954.63 to 4009.55 ms).
    EXPECT_GT(logoNs, 2'965'900'000);
    EXPECT_LE(logoNs, 3'021'000'000);
    EXPECT_GT(titleNs, 3'954'600'000);
    EXPECT_LE(titleNs, 4'009'600'000);
    EXPECT_EQ(times.titleTick - times.logoTick, 55u);
    EXPECT_EQ(times.menuTick - times.titleTick, 73u);
    // Both screens come at the very moment the counter steps on: a nanosecond earlier it read one
    // less.
    EXPECT_EQ(CounterAt(start + *times.title - 1), times.titleTick - 1);
    EXPECT_EQ(CounterAt(start + *times.menu - 1), times.menuTick - 1);
  }
}

TEST_F(ProgramRun, KeysTypedDuringLogoAndTitleReachTheMenuInOrder) {
  // "p" during the logo toggles movement, "s" during the title the trace; then "k" quits, all
  // taken by the menu once it has been drawn.
  backend.Type("p", kDuringLogo);
  backend.Type("s", kDuringTitle);
  backend.Type("k", kDuringTitle + Ms(10));
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(game.movementAllowed);
  EXPECT_TRUE(game.traceStays);
  EXPECT_GE(backend.Now(), Ms(6900)) << "the keys did not cut the title short";
}

TEST_F(ProgramRun, KTypedDuringTheTitleEndsTheProgramAfterTheMenuIsDrawn) {
  backend.Type("k", kDuringTitle);
  EXPECT_EQ(Run(), 0);
  const Picture f = Snapshot();
  EXPECT_GT(CountColour(f, 12, 50, 46, 57, 53), 3) << "the menu stays on the screen";
}

TEST_F(ProgramRun, QuitRequestsEndTheProgramFromTheTimedScreens) {
  backend.AddQuit(kExitBreak, kDuringLogo);
  EXPECT_EQ(Run(), 255);
  EXPECT_LT(backend.Now(), kDuringLogo + Ms(100));
  ScriptedBackend closing;
  closing.AddQuit(kExitWindowClosed, kDuringTitle);
  EXPECT_EQ(RunProgramOn(closing), 0);
  EXPECT_LT(closing.Now(), kDuringTitle + Ms(100));
}

}  // namespace
