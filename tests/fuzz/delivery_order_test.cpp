// SPDX-License-Identifier: GPL-2.0-or-later
// What online play rests on: a key handed to the game only when it waits for one with no
// deadline on an empty buffer (WaitsForKey) leads the game the same way as the same key typed
// the moment the game first looks at its keyboard, however early that is. That holds because
// every keyboard read that could see a key typed late goes through a wait without deadline: a
// ReadKey on an empty buffer waits for ever, and the one poll (the information screen's
// KeyPressed) waits for ever when it finds nothing. A loop that polled and went on (a screen
// that a key skips, an aim that runs while no key comes) would break it, and this test with it:
// the early keys would act in that loop, the keys by order never, or later.
//
// Every key stream of the fuzzer's corpus is played both ways, each key typed as soon as the
// buffer is empty at any wait (during the logo, a flight or the banner too) and each only when
// the game waits for a key; both must end their turns with the same frames, draw the same
// seeds, take every key, and end with the same code and picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/run_program_on.h"
#include "game/game_state.h"
#include "key_stream.h"
#include "platform/backend/backend_wrapper.h"
#include "platform/backend/screen_pixels.h"
#include "recording/recording.h"
#include "recording/turn_watch.h"
#include "scripted_backend.h"

namespace {

// Flights longer than this (all of a run's together) are cut there, at the same step both ways:
// a flight's steps never depend on when keys came.
constexpr int64_t kFlightStepBudget = 4'000;
constexpr int kExitBudgetSpent = 201;
// A run that waits this often without a flight's step or a key is one where keys by order never
// come in: it is ended there.
constexpr int64_t kWaitBudget = 2'000'000;
constexpr uint64_t kSeeds = 43'200'000'000'000;

struct Course {
  std::vector<uint64_t> turnEnds;
  int seedsDrawn = 0;
  int exitCode = 0;
  bool keysLeft = false;
  uint64_t finalFrame = 0;
};

// The run as it goes: the turns' ends, the seeds, the flight steps.
class CourseWatch final : public BackendWrapper {
 public:
  CourseWatch(ScriptedBackend& inner, Course& course)
      : BackendWrapper(inner), scripted_(inner), course_(course) {}
  void WaitEvents(TimeNs deadline, InputSink& input) override {
    if (const auto hash = turns_.AtWait(ScreenPixels())) course_.turnEnds.push_back(*hash);
    if (++waits_ >= kWaitBudget) {
      input.Quit(kExitBudgetSpent);
      return;
    }
    if (game.flightTime != lastFlightTime_) {
      lastFlightTime_ = game.flightTime;
      if (++steps_ >= kFlightStepBudget) {
        input.Quit(kExitBudgetSpent);
        return;
      }
    }
    scripted_.WaitEvents(deadline, input);
  }
  // The seeds in order, whenever they are drawn: the time of day they would come from is not the
  // keys' to change (online, both sides draw the host's).
  uint64_t RandomSeed(InputSink&) override {
    return kSeeds * static_cast<uint64_t>(++course_.seedsDrawn);
  }

 private:
  ScriptedBackend& scripted_;
  Course& course_;
  TurnWatch turns_{kRecordingFormat};
  double lastFlightTime_ = 0.0;
  int64_t steps_ = 0;
  int64_t waits_ = 0;
};

Course Play(const std::vector<PcKey>& keys, bool byOrder) {
  ScriptedBackend keyboard;
  keyboard.typesWhenAsked = byOrder;
  for (const PcKey key : keys) keyboard.AddKey(key);
  Course course;
  CourseWatch watch(keyboard, course);
  course.exitCode = RunProgramOn(watch);
  course.keysLeft = !keyboard.ScriptDone();
  course.finalFrame = FrameHash(ScreenPixels(), kRecordingFormat);
  return course;
}

std::vector<std::filesystem::path> Corpus() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(FUZZ_CORPUS_DIR))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

constexpr int kShards = 8;

class DeliveryByOrder : public ::testing::TestWithParam<int> {};

TEST_P(DeliveryByOrder, KeysTakenOnlyWhenTheGameWaitsForOneLeadItTheSameWay) {
  const auto files = Corpus();
  ASSERT_GE(files.size(), static_cast<size_t>(kShards));
  for (size_t i = static_cast<size_t>(GetParam()); i < files.size(); i += kShards) {
    SCOPED_TRACE(files[i].filename().string());
    std::ifstream in(files[i], std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    const std::vector<PcKey> keys = KeysFromBytes(bytes.data(), bytes.size());
    const Course early = Play(keys, false);
    const Course byOrder = Play(keys, true);
    EXPECT_EQ(byOrder.turnEnds, early.turnEnds);
    EXPECT_EQ(byOrder.seedsDrawn, early.seedsDrawn);
    EXPECT_EQ(byOrder.exitCode, early.exitCode);
    // Cut short, the early keys may all be in the buffer while those by order wait their turn.
    if (early.exitCode != kExitBudgetSpent) {
      EXPECT_EQ(byOrder.keysLeft, early.keysLeft);
    }
    EXPECT_EQ(byOrder.finalFrame, early.finalFrame);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, DeliveryByOrder, ::testing::Range(0, kShards));

// The comparison sees another course where there is one: thirty keys poured into the "Fight"
// blink at once fill the PC's 15-key buffer and the rest are lost, while by order all of them
// count.
TEST(DeliveryByOrderCheck, SeesKeysLostToAFullBufferAsAnotherCourse) {
  std::vector<PcKey> keys = {{'z', 0}};
  for (int i = 0; i < 30; ++i) keys.push_back({'8', 0});
  keys.push_back({13, 0});
  ScriptedBackend flood;
  flood.AddKey({'z', 0});
  for (int i = 0; i < 30; ++i) flood.AddKey({'8', 0}, Ms(7300));
  flood.AddKey({13, 0});
  Course early;
  {
    CourseWatch watch(flood, early);
    early.exitCode = RunProgramOn(watch);
  }
  const Course byOrder = Play(keys, true);
  EXPECT_NE(byOrder.turnEnds, early.turnEnds);
}

}  // namespace
