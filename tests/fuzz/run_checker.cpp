// SPDX-License-Identifier: GPL-2.0-or-later
#include "run_checker.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "game/game_state.h"
#include "platform/backend/backend.h"

namespace {

constexpr double kStepSeconds = 0.02;
// The longest straight path inside the screen, with a pixel of truncation at either end: a shell
// without gravity has left the screen once it has flown this far.
constexpr double kScreenCrossingPx = 805.0;
constexpr int kFieldMax = 999;  // the menu's fields take three digits

// A bool's byte as stored, so a corrupted one shows as what it is instead of being read as true.
int StoredByte(const bool& b) {
  uint8_t byte = 0;
  std::memcpy(&byte, &b, 1);
  return byte;
}

int64_t StepsFor(double seconds) {
  const double steps = std::ceil(seconds / kStepSeconds * (1.0 + 1e-9));
  if (!(steps <= static_cast<double>(kMaxFlightSteps))) return kMaxFlightSteps + 1;
  return static_cast<int64_t>(steps) + 2;  // the sum of the 0.02 s steps drifts a little
}

std::string Real(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string StateLine() {
  std::ostringstream out;
  out << " [activePlayer " << int{game.activePlayer} << ", angle " << game.angle << ", speed "
      << game.speed << ", gravity " << game.gravity << ", fuel " << game.fuel << ", stepDelayMs "
      << game.stepDelayMs << ", tankX " << game.tankX << ", flightTime " << game.flightTime
      << ", movementAllowed " << StoredByte(game.movementAllowed) << ", hit "
      << StoredByte(game.hit) << ", traceStays " << StoredByte(game.traceStays) << "]";
  return out.str();
}

}  // namespace

int64_t FlightStepBound(double speed, int angleDeg, double gravity) {
  const double sinA = std::sin(Radians(angleDeg));
  if (gravity > 0.0) {
    // Lands once travelY = v t sinA - g t^2 / 2 falls below -(15 sinA + 9), the ground line under
    // the barrel tip.
    const double drop = 15.0 * sinA + 9.0;
    const double vUp = speed * sinA;
    return StepsFor((vUp + std::sqrt(vUp * vUp + 2.0 * gravity * drop)) / gravity);
  }
  // A shell that cannot move ends at its first step: one whose speed shows as 0.0 counts.
  if (!(speed >= 0.05)) return 1;
  return StepsFor(kScreenCrossingPx / speed);
}

std::string BrokenInvariant() {
  // Checked at every wait, so nothing is built unless something is wrong.
  std::string out;
  auto report = [&out](const char* name, const std::string& value) {
    out += name;
    out += " is ";
    out += value;
    out += "; ";
  };
  if (game.activePlayer != 1 && game.activePlayer != 2)
    report("activePlayer", std::to_string(game.activePlayer));
  const struct {
    const char* name;
    const bool& value;
  } flags[] = {{"movementAllowed", game.movementAllowed},
               {"hit", game.hit},
               {"traceStays", game.traceStays}};
  for (const auto& flag : flags)
    if (StoredByte(flag.value) > 1)
      report(flag.name, "stored as " + std::to_string(StoredByte(flag.value)));
  const struct {
    const char* name;
    int16_t value;
    int16_t max;
  } counts[] = {{"angle", game.angle, 180},
                {"players[1].angle", game.players[1].angle, 180},
                {"players[2].angle", game.players[2].angle, 180},
                // What the three-digit fields can give, and fuel only ever spent from there.
                {"stepDelayMs", game.stepDelayMs, kFieldMax},
                {"fuel", game.fuel, kFieldMax},
                {"players[1].fuel", game.players[1].fuel, kFieldMax},
                {"players[2].fuel", game.players[2].fuel, kFieldMax},
                {"blinkStep", game.blinkStep, 20}};
  for (const auto& c : counts)
    if (c.value < 0 || c.value > c.max) report(c.name, std::to_string(c.value));
  const struct {
    const char* name;
    double value;
  } speeds[] = {{"speed", game.speed},
                {"players[1].speed", game.players[1].speed},
                {"players[2].speed", game.players[2].speed}};
  for (const auto& s : speeds)
    if (!(s.value >= 0.0)) report(s.name, Real(s.value));
  if (!(game.gravity >= 0.0 && game.gravity <= kFieldMax)) report("gravity", Real(game.gravity));
  return out;
}

void RunChecker::Fail(const std::string& what) {
  if (failed_) return;
  failed_ = true;
  if (onFailure_) onFailure_(what + StateLine());
  backend_.QuitNow(kExitCheckFailed);
}

void RunChecker::AtWait() {
  ++waits_;
  if (failed_) return;
  if (const std::string broken = BrokenInvariant(); !broken.empty()) {
    Fail("broken invariant at wait " + std::to_string(waits_) + ": " + broken);
    return;
  }
  // Only a flight step moves flightTime on, and each step waits at least once (Delay polls even
  // for 0 ms); while it stands still the program is elsewhere and the values may have changed.
  const double t = game.flightTime;
  if (t == lastFlightTime_) return;
  if (t < lastFlightTime_) lastStep_ = 0;  // a new flight
  const int64_t step = std::llround(t / kStepSeconds);
  flightSteps_ += step - lastStep_;
  lastStep_ = step;
  lastFlightTime_ = t;
  const int64_t bound = FlightStepBound(game.speed, game.angle, game.gravity);
  // Under gravity every shell comes down, however fast a long input made it; only a flight
  // without gravity can fail to end.
  if (bound > kMaxFlightSteps && !(game.gravity > 0.0)) {
    Fail("a flight that cannot end: it would need more than " + std::to_string(kMaxFlightSteps) +
         " steps");
  } else if (step > bound) {
    Fail("flight still going at step " + std::to_string(step) + ", due to end by step " +
         std::to_string(bound));
  }
}

void CheckEveryWait(ScriptedBackend& backend, RunChecker& checker, bool& spent) {
  spent = false;
  backend.onWait = [&backend, &checker, &spent] {
    checker.AtWait();
    if (!spent && checker.flightSteps() >= kRunStepBudget) {
      spent = true;
      backend.QuitNow(kExitBudgetSpent);
    }
  };
}
