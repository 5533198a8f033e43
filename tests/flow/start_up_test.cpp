// Start-up: graphics, the defaults, the timed logo and title, and keys typed meanwhile.

#include <optional>

#include "flow_support.h"

namespace {

constexpr TimeNs kTickNs = 54'925'493;  // 65536 / 1193182 s
constexpr TimeNs kTenOClock = TimeNs{10} * 3600 * 1'000'000'000;

// The tick counter's count (not wrapped) at a time of day.
int64_t TickAt(TimeNs timeOfDay) {
  return static_cast<int64_t>(static_cast<__int128>(timeOfDay) * 1193182 /
                              (65536 * 1'000'000'000LL));
}

TEST_F(ProgramRun, NoDisplayEndsWithOneAndWritesNothing) {
  backend.opens = false;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(backend.console, "");
  EXPECT_EQ(backend.presentCount, 0);
  EXPECT_EQ(game.fuel, 0) << "no default is set when graphics cannot start";
}

TEST_F(ProgramRun, AssignsTheDefaultsAndLeavesTheRestZero) {
  backend.Type("k", kMenuShown);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(game.players[1].angle, 45);
  EXPECT_EQ(game.players[2].angle, 135);
  EXPECT_EQ(game.speed, 20.0);
  EXPECT_EQ(game.players[1].speed, 20.0);
  EXPECT_EQ(game.players[2].speed, 20.0);
  EXPECT_EQ(game.gravity, 9.81);
  EXPECT_EQ(game.stepDelayMs, 20);
  EXPECT_EQ(game.activePlayer, 1);
  EXPECT_FALSE(game.hit);
  EXPECT_TRUE(game.movementAllowed);
  EXPECT_FALSE(game.traceStays);
  EXPECT_EQ(game.fuel, 50);
  // Not assigned: zero from the program start until the first shot.
  EXPECT_EQ(game.pointX, 0);
  EXPECT_EQ(game.pointY, 0);
  EXPECT_EQ(game.angle, 0);
  EXPECT_EQ(game.tankX, 0);
  EXPECT_EQ(game.players[1].tankX, 0);
  EXPECT_EQ(game.players[1].fuel, 0);
  EXPECT_EQ(game.flightTime, 0.0);
  EXPECT_EQ(game.lastKey, 'k');
}

// When the screen first showed the logo, the title and the menu.
struct ScreenTimes {
  std::optional<TimeNs> logo, title, menu;
};

TEST_F(ProgramRun, LogoStaysFiftyFiveTicksAndTitleSeventyThree) {
  // Start at several phases inside a tick: the waits count whole ticks, not milliseconds.
  for (const TimeNs phase : {TimeNs{0}, kTickNs / 3, kTickNs - 1000}) {
    const TimeNs start = kTenOClock + phase;
    HeadlessBackend b(start);
    ScreenTimes times;
    b.onWait = [&] {
      // Magenta "QVAR" around (320, 100); red "Trajekton" around (320, 120); the menu's light
      // red "Z" at (50, 50).
      const Picture f = Snapshot();
      if (!times.logo && CountColour(f, 5, 200, 50, 440, 150) > 50) times.logo = b.Now();
      if (!times.title && CountColour(f, 4, 150, 80, 490, 170) > 50) times.title = b.Now();
      if (!times.menu && CountColour(f, 12, 50, 46, 57, 53) > 3) times.menu = b.Now();
    };
    b.Type("k", kMenuShown);
    ASSERT_EQ(RunProgramOn(b), 0);
    ASSERT_TRUE(times.logo && times.title && times.menu);
    EXPECT_EQ(*times.logo, 0) << "the logo is on the screen at once";
    const TimeNs logoNs = *times.title - *times.logo;
    const TimeNs titleNs = *times.menu - *times.title;
    EXPECT_GE(logoNs, Ms(2966));
    EXPECT_LE(logoNs, Ms(3021));
    EXPECT_GE(titleNs, Ms(3955));
    EXPECT_LE(titleNs, Ms(4011));
    // Both end exactly on a step of the tick counter: 55 and then 73 steps after the start.
    EXPECT_EQ(TickAt(start + *times.title) - TickAt(start), 55);
    EXPECT_EQ(TickAt(start + *times.menu) - TickAt(start + *times.title), 73);
    EXPECT_EQ(TickAt(start + *times.title - 1), TickAt(start + *times.title) - 1)
        << "the title comes at the very moment the counter steps on";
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
  HeadlessBackend closing;
  closing.AddQuit(kExitWindowClosed, kDuringTitle);
  EXPECT_EQ(RunProgramOn(closing), 0);
  EXPECT_LT(closing.Now(), kDuringTitle + Ms(100));
}

}  // namespace
