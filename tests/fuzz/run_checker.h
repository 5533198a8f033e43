// SPDX-License-Identifier: GPL-2.0-or-later
// Watches a whole-program run between its steps: GameState's invariants at every wait, and that
// every flight ends no later than its physics says it must.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "scripted_backend.h"

// Exit code of a run that the checker stopped after a broken rule.
constexpr int kExitCheckFailed = 200;

// No flight without gravity may take more steps than this (28 hours at the default 20 ms a step);
// a longer one counts as a flight that never ends: the slowest moving shell (0.1 m/s) leaves the
// screen within half a million. Under gravity a shell always comes down, however fast (some 41000
// m/s from 4096 bytes of ten "9"s each lands within 4.1 million steps even under the weakest
// gravity a field can give, 1 m/s^2), and a faster one is not taken for one that never ends.
constexpr int64_t kMaxFlightSteps = 5'000'000;

// The last step by which a shot at `speed` m/s and `angleDeg` under `gravity` m/s^2 has landed or,
// without gravity, left the screen; more than kMaxFlightSteps when it never comes to an end.
int64_t FlightStepBound(double speed, int angleDeg, double gravity);

class RunChecker {
 public:
  // Called with the first broken rule of the run; the run is then ended with kExitCheckFailed.
  RunChecker(ScriptedBackend& backend, std::function<void(const std::string&)> onFailure)
      : backend_(backend), onFailure_(std::move(onFailure)) {}

  // For ScriptedBackend::onWait: checks the state as the program is about to wait. The defaults
  // are assigned before the program's first wait, so every rule holds from there on.
  void AtWait();

  bool failed() const { return failed_; }
  int64_t waits() const { return waits_; }
  int64_t flightSteps() const { return flightSteps_; }  // over the whole run

 private:
  void Fail(const std::string& what);

  ScriptedBackend& backend_;
  std::function<void(const std::string&)> onFailure_;
  bool failed_ = false;
  int64_t waits_ = 0;
  int64_t flightSteps_ = 0;
  double lastFlightTime_ = 0.0;
  int64_t lastStep_ = 0;
};

// A fuzzed run whose flights have taken this many steps is ended there, so that a few slow shells
// do not hold the fuzzer up for long; every flight up to then has been checked step by step.
constexpr int64_t kRunStepBudget = 1'000'000;
constexpr int kExitBudgetSpent = 201;

// Makes `checker` watch every wait of `backend` and ends the run with kExitBudgetSpent once its
// flights have taken kRunStepBudget steps; `spent` tells afterwards whether they did.
void CheckEveryWait(ScriptedBackend& backend, RunChecker& checker, bool& spent);

// The first broken invariant of the current GameState, or an empty string.
std::string BrokenInvariant();
