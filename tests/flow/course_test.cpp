// SPDX-License-Identifier: GPL-2.0-or-later
// The game's course as those around the game read it, looked at at every wait of a whole match:
// the menu, the "Fight" blink, each player's aim with the match's settings, a flight, and the way
// back to the menu.

#include "game/course.h"

#include <algorithm>
#include <string>
#include <vector>

#include "flow_support.h"
#include "platform/backend/backend_wrapper.h"

namespace {

struct Seen {
  Course course;
  bool forKey = false;  // the wait has no deadline: the game waits for a key
};

// Keeps the course at every wait and lets the test type at the wait it sees.
class CourseLog final : public BackendWrapper {
 public:
  using Act = std::function<void(const Seen&)>;
  CourseLog(Backend& inner, Act act) : BackendWrapper(inner), act_(std::move(act)) {}
  void WaitEvents(TimeNs deadline, InputSink& input) override {
    seen.push_back({GameCourse(), deadline == kForever});
    act_(seen.back());
    inner_.WaitEvents(deadline, input);
  }
  std::vector<Seen> seen;

 private:
  Act act_;
};

bool AimingFor(const Seen& s, KeysFor who) {
  return s.forKey && s.course.keysFor == who;
}

TEST(Course, TellsTheStagesOfAMatchAndTheAimOfEachTurn) {
  ScriptedBackend backend;
  int menus = 0;
  CourseLog log(backend, [&](const Seen& s) {
    if (!s.forKey) return;
    if (s.course.inMenu && menus++ == 0) backend.Type("z");
    if (s.course.inMenu && menus > 1) backend.Type("k");  // quits from the menu
    if (s.course.keysFor == KeysFor::kPlayer1) backend.Type(std::string(10, '7') + "\r");
    if (s.course.keysFor == KeysFor::kPlayer2) backend.Type("k");  // leaves the match
  });
  ASSERT_EQ(RunProgramOn(log), 0);
  const std::vector<Seen>& seen = log.seen;

  const auto menu = std::ranges::find_if(seen, [](const Seen& s) { return s.course.inMenu; });
  ASSERT_NE(menu, seen.end());
  EXPECT_EQ(menu->course.keysFor, KeysFor::kMenu);
  EXPECT_FALSE(menu->course.inMatch);
  EXPECT_EQ(menu->course.blinkStep, 0);

  // Every pass of the blink but the last waits on the clock (a pass may wait more than once), in
  // a match nobody's keys act in.
  std::vector<int> blinkSteps;
  for (const Seen& s : seen) {
    if (!s.course.FightBlinking()) continue;
    if (blinkSteps.empty() || blinkSteps.back() != s.course.blinkStep)
      blinkSteps.push_back(s.course.blinkStep);
    EXPECT_TRUE(s.course.inMatch);
    EXPECT_FALSE(s.forKey);
    EXPECT_EQ(s.course.keysFor, KeysFor::kNobody);
  }
  std::vector<int> expectedSteps(kFightBlinkSteps - 1);
  std::ranges::generate(expectedSteps, [n = 0]() mutable { return ++n; });
  EXPECT_EQ(blinkSteps, expectedSteps);

  const auto aim1 =
      std::ranges::find_if(seen, [](const Seen& s) { return AimingFor(s, KeysFor::kPlayer1); });
  ASSERT_NE(aim1, seen.end());
  const Course& c1 = aim1->course;
  EXPECT_TRUE(c1.inMatch);
  EXPECT_FALSE(c1.inMenu);
  EXPECT_EQ(c1.aimTurns, 1u);
  EXPECT_EQ(c1.activePlayer, 1);
  EXPECT_EQ(c1.angleDeg, 45);
  EXPECT_EQ(c1.speed, 20.0);
  EXPECT_EQ(c1.fuel, 50);
  EXPECT_EQ(c1.tankX, c1.tankXOf[1]);
  EXPECT_GE(c1.tankXOf[1], 20);
  EXPECT_LT(c1.tankXOf[1], 220);
  EXPECT_GE(c1.tankXOf[2], 260);
  EXPECT_EQ(c1.gravity, 9.81);
  EXPECT_TRUE(c1.movementAllowed);
  EXPECT_EQ(c1.stepDelayMs, 20);

  // The flight: player 1's shell, time going on at each step, its point ahead of the tank.
  const auto aim2 =
      std::ranges::find_if(seen, [](const Seen& s) { return AimingFor(s, KeysFor::kPlayer2); });
  ASSERT_NE(aim2, seen.end());
  double lastTime = 0.0;
  int steps = 0;
  for (auto s = aim1; s != aim2; ++s) {
    if (s->course.flightTime == lastTime) continue;
    ++steps;
    EXPECT_GT(s->course.flightTime, lastTime);
    lastTime = s->course.flightTime;
    EXPECT_EQ(s->course.keysFor, KeysFor::kNobody);
    EXPECT_EQ(s->course.activePlayer, 1);
    EXPECT_EQ(s->course.speed, 10.0);
    EXPECT_GT(s->course.shellColumnPx, c1.tankX);
    EXPECT_GT(s->course.travelX, 0.0);
  }
  EXPECT_GT(steps, 1);

  const Course& c2 = aim2->course;
  EXPECT_EQ(c2.aimTurns, 2u);
  EXPECT_EQ(c2.activePlayer, 2);
  EXPECT_EQ(c2.angleDeg, 135);
  EXPECT_EQ(c2.tankX, c2.tankXOf[2]);
  EXPECT_EQ(c2.tankXOf[1], c1.tankXOf[1]);
  EXPECT_FALSE(c2.hit);

  // Left with K: the menu again, the match over, the key that left it the last one read.
  const auto back = std::find_if(aim2, seen.end(), [](const Seen& s) { return s.course.inMenu; });
  ASSERT_NE(back, seen.end());
  EXPECT_FALSE(back->course.inMatch);
  EXPECT_TRUE(back->course.LeaveKeyRead());
}

}  // namespace
