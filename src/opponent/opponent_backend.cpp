// SPDX-License-Identifier: GPL-2.0-or-later
#include "opponent/opponent_backend.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/course.h"
#include "platform/keymap.h"

namespace {

constexpr uint8_t kFire = 13;

int64_t ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// The keystroke a person's keypad gives with Num Lock on: the digit with the keypad's scan code.
PcKey KeypadKeystroke(uint8_t key) {
  KeyEvent event;
  event.numLock = true;
  event.key = key == kFire ? Key::kKeypadEnter
                           : static_cast<Key>(static_cast<int>(Key::kKeypad0) + (key - '0'));
  return MapKey(event).key.value_or(PcKey{key, 0});
}

Aim ShownAim() {
  const Course& course = GameCourse();
  return {course.angleDeg, course.speed, course.tankX, course.fuel};
}

bool SameAim(const Aim& a, const Aim& b) {
  return a.angleDeg == b.angleDeg && a.speed == b.speed && a.tankX == b.tankX && a.fuel == b.fuel;
}

}  // namespace

OpponentBackend::OpponentBackend(Backend& inner, OpponentSettings settings)
    : BackendWrapper(inner), settings_(settings) {
  settings_.level = std::clamp(settings_.level, kLowestLevel, kHighestLevel);
  for (int p = 1; p <= 2; ++p) memory_[p].randomState = settings_.seed + static_cast<uint64_t>(p);
}

bool OpponentBackend::Watch::Keystroke(PcKey key) {
  const bool taken = machine_.Keystroke(key);
  // A person's Enter during the computer's turn fires its shot, as it always would.
  if (taken && key.ch == kFire && owner_.phase_ == Phase::Aiming &&
      GameCourse().activePlayer == owner_.player_)
    owner_.phase_ = Phase::Fired;
  return taken;
}

bool OpponentBackend::FollowMatch(bool waitingForKey) {
  // A match starts with nothing learnt from the one before.
  const MatchFollow::Change change = match_.Update();
  const Course& course = GameCourse();
  if (change == MatchFollow::Change::kStarted) {
    phase_ = Phase::Waiting;
    for (OpponentMemory& memory : memory_) ForgetMatch(memory);
  }
  // The turn passed on: its shell has come down where the explosion is.
  if (phase_ == Phase::Fired && course.activePlayer != player_) {
    NoteLanding(memory_[player_], course.gravity > 0.0, course.shellColumnPx);
    phase_ = Phase::Waiting;
  }
  if (change == MatchFollow::Change::kEnded) phase_ = Phase::Waiting;
  if (!match_.InMatch() || course.activePlayer < 1 || course.activePlayer > 2 ||
      !settings_.players[course.activePlayer])
    return false;
  if (phase_ == Phase::Fired) return false;  // its own shell is in the air
  if (phase_ == Phase::Waiting || player_ != course.activePlayer) {
    // A turn has begun when the game waits for a key with nothing else to wake it: before that
    // (the "Fight" blink) the values on the HUD are not yet the player's.
    if (!waitingForKey) return false;
    phase_ = Phase::Aiming;
    player_ = course.activePlayer;
    decided_ = false;
    nextKeyAt_ = inner_.Now() + settings_.thinkNs;
  }
  return true;
}

uint8_t OpponentBackend::NextKey() {
  const Aim shown = ShownAim();
  if (!decided_) {
    Sight sight;
    sight.aim = shown;
    const Course& course = GameCourse();
    sight.opponentX = course.tankXOf[player_ == 1 ? 2 : 1];
    sight.gravity = course.gravity;
    sight.movementAllowed = course.movementAllowed;
    sight.stepDelayMs = course.stepDelayMs;
    sight.keyIntervalMs = static_cast<int>(settings_.keyIntervalNs / 1'000'000);
    const int64_t start = ThreadCpuNs();
    const KeyPlan plan = DecideTurn(sight, settings_.level, memory_[player_]);
    const int64_t spent = ThreadCpuNs() - start;
    ++record_.turnsDecided;
    record_.decideCpuNsTotal += spent;
    record_.decideCpuNsWorst = std::max(record_.decideCpuNsWorst, spent);
    keys_ = plan.keys;
    goal_ = plan.aim;
    expected_ = shown;
    decided_ = true;
  } else if (!SameAim(shown, expected_)) {
    // Someone else's keys moved the aim: on from here to the same goal.
    const int drive = goal_.tankX - shown.tankX;
    keys_ =
        std::string(static_cast<size_t>(std::abs(drive)), drive > 0 ? '3' : '1') +
        AngleKeys(shown.angleDeg, goal_.angleDeg) +
        SpeedKeys(shown.speed, static_cast<int>(std::lround((goal_.speed - shown.speed) * 10))) +
        static_cast<char>(kFire);
  }
  if (keys_.empty()) keys_ = static_cast<char>(kFire);
  const auto key = static_cast<uint8_t>(keys_.front());
  keys_.erase(0, 1);
  expected_ = AimAfterKey(shown, key, GameCourse().movementAllowed);
  return key;
}

void OpponentBackend::WaitEvents(TimeNs deadline, InputSink& input) {
  Watch watch(*this, input);
  if (!FollowMatch(WaitsForKey(deadline, input))) {
    inner_.WaitEvents(deadline, watch);
    return;
  }
  // Its turn: a key when the buffer is empty (a person's keys go first) and its pace allows.
  const bool bufferEmpty = input.KeystrokesWaiting() == 0;
  if (bufferEmpty && inner_.Now() >= nextKeyAt_) {
    const uint8_t key = NextKey();
    if (input.Keystroke(KeypadKeystroke(key))) ++record_.keysTyped;
    if (key == kFire) phase_ = Phase::Fired;
    nextKeyAt_ = inner_.Now() + settings_.keyIntervalNs;
    return;
  }
  // Until its next key is due; with keys still in the buffer (the game is busy elsewhere, as
  // during the "Fight" blink) there is nothing to wake up for.
  inner_.WaitEvents(bufferEmpty ? std::min(deadline, nextKeyAt_) : deadline, watch);
}
