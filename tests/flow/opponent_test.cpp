// SPDX-License-Identifier: GPL-2.0-or-later
// A person against the computer: the whole program on the headless backend, the computer player
// wrapped around it and typing its keys into the same keyboard buffer.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flow_support.h"
#include "opponent/opponent_backend.h"
#include "recording/recorder.h"
#include "recording/recording.h"
#include "recording/replayer.h"

namespace {

OpponentSettings ComputerInSeatTwo(int level) {
  OpponentSettings settings;
  settings.players[2] = true;
  settings.level = level;
  settings.seed = 11;
  return settings;
}

// One program run: player 1 is a person who always fires short (the first turn slows to 10 m/s,
// the shell comes down about 25 columns ahead, where no tank can stand; every later turn fires as
// it stands), player 2 the computer at `level`. After the hit the person leaves and quits.
class MatchAgainstTheComputer {
 public:
  explicit MatchAgainstTheComputer(int level) : opponent(backend, ComputerInSeatTwo(level)) {
    Begin();
  }
  MatchAgainstTheComputer(int level, TimeNs timeOfDayNs)
      : backend(timeOfDayNs), opponent(backend, ComputerInSeatTwo(level)) {
    Begin();
  }
  MatchAgainstTheComputer(const MatchAgainstTheComputer&) = delete;
  MatchAgainstTheComputer& operator=(const MatchAgainstTheComputer&) = delete;

  int Run() { return RunProgramOn(opponent); }

  ScriptedBackend backend;
  OpponentBackend opponent;
  int lastActive = 0, personShots = 0, computerTurns = 0;
  bool bannerSeen = false;
  std::vector<Aim> hud;  // during the computer's turns, each time the angle or speed changes
  std::vector<TimeNs> hudTimes;

 private:
  void Begin() {
    backend.Type("z");
    backend.onWait = [this] { Watch(); };
  }
  void Watch() {
    if (game.blinkStep == 0) return;  // before the first match
    if (game.activePlayer != lastActive) {
      lastActive = game.activePlayer;
      if (game.hit) return;
      if (game.activePlayer == 1) {
        backend.Type(personShots++ == 0 ? std::string(10, '7') + "\r" : "\r");
      } else {
        ++computerTurns;
      }
    }
    if (game.hit && !bannerSeen) {
      bannerSeen = true;
      backend.Type("k");  // waits for the menu, then quits
    }
    if (game.activePlayer == 2 && !game.hit) {
      const Aim now{game.angle, game.speed, game.tankX, game.fuel};
      if (hud.empty() || now.angleDeg != hud.back().angleDeg || now.speed != hud.back().speed) {
        hud.push_back(now);
        hudTimes.push_back(backend.Now());
      }
    }
  }
};

TEST(AgainstTheComputer, EveryLevelWinsAgainstAPlayerWhoAlwaysFallsShort) {
  struct LevelCase {
    int level;
    int mostTurns;
  };
  for (const LevelCase c : {LevelCase{3, 1}, LevelCase{2, 6}, LevelCase{1, 25}}) {
    SCOPED_TRACE(c.level);
    // Another time of day each, for another start.
    MatchAgainstTheComputer match(c.level, TimeNs{c.level} * 3'600'000'000'000);
    ASSERT_EQ(match.Run(), 0);
    EXPECT_TRUE(game.hit);
    EXPECT_EQ(game.activePlayer, 1) << "the computer, player 2, fired the last shot";
    EXPECT_TRUE(InHitZone(game.shellX, game.players[1].tankX));
    EXPECT_FALSE(InHitZone(game.shellX, game.players[2].tankX));
    EXPECT_GE(match.computerTurns, 1);
    EXPECT_LE(match.computerTurns, c.mostTurns);
    EXPECT_EQ(match.opponent.Record().turnsDecided, match.computerTurns);
  }
}

TEST(AgainstTheComputer, ItsKeysShowOnTheHudOneAtATimeAtItsPace) {
  MatchAgainstTheComputer match(3);
  ASSERT_EQ(match.Run(), 0);
  ASSERT_TRUE(game.hit);
  // Every key typed changed the angle or the speed by one step, 70 ms after the one before; the
  // turn starts with a moment of thought.
  const std::vector<Aim>& hud = match.hud;
  ASSERT_GE(hud.size(), 3u);
  const int keys = match.opponent.Record().keysTyped;
  EXPECT_EQ(static_cast<int>(hud.size()), keys) << "each key but Enter changed the HUD";
  for (size_t i = 1; i < hud.size(); ++i) {
    const int turned = std::abs(hud[i].angleDeg - hud[i - 1].angleDeg);
    const double sped = std::abs(hud[i].speed - hud[i - 1].speed);
    EXPECT_TRUE((turned == 1 && sped == 0) ||
                (turned == 0 && (std::abs(sped - 0.1) < 1e-9 || std::abs(sped - 1) < 1e-9)))
        << i;
    EXPECT_EQ(match.hudTimes[i] - match.hudTimes[i - 1], i == 1 ? Ms(400) : Ms(70)) << i;
  }
}

TEST(AgainstTheComputer, APersonLeavingDuringItsTurnEndsItsTyping) {
  MatchAgainstTheComputer match(2);
  ScriptedBackend& backend = match.backend;
  int typedWhenLeft = -1;
  bool leaveSent = false;
  backend.onWait = [&] {
    if (game.blinkStep == 0) return;
    if (game.activePlayer != match.lastActive) {
      match.lastActive = game.activePlayer;
      if (game.activePlayer == 1) backend.Type("\r");
    }
    // A second or so into the computer's turn the person presses "k", then "k" in the menu.
    if (game.activePlayer == 2 && !leaveSent && match.opponent.Record().keysTyped >= 3) {
      leaveSent = true;
      backend.Type("k");
    }
    if (leaveSent && typedWhenLeft < 0 && game.lastKey == 'k') {
      typedWhenLeft = match.opponent.Record().keysTyped;
      backend.Type("k");
    }
  };
  ASSERT_EQ(match.Run(), 0);
  EXPECT_EQ(game.lastKey, 'k');
  ASSERT_GE(typedWhenLeft, 3);
  EXPECT_EQ(match.opponent.Record().keysTyped, typedWhenLeft) << "nothing typed into the menu";
  EXPECT_FALSE(game.hit);
}

// The headless backend with a person who can type several keys within one wait, as a real
// keyboard's events arrive together.
class BurstyPerson : public Backend {
 public:
  bool Open() override { return inner.Open(); }
  void Present(const Frame& frame) override { inner.Present(frame); }
  void WaitEvents(TimeNs deadline, InputSink& input) override {
    if (!burst.empty()) {
      for (const char c : burst) input.Keystroke({static_cast<uint8_t>(c), 0});
      burst.clear();
      return;
    }
    inner.WaitEvents(deadline, input);
  }
  TimeNs Now() override { return inner.Now(); }
  TimeNs TimeOfDay() override { return inner.TimeOfDay(); }
  TimeNs FramePeriod() override { return inner.FramePeriod(); }
  void WriteConsole(std::string_view bytes) override { inner.WriteConsole(bytes); }

  ScriptedBackend inner;
  std::string burst;  // typed all at once at the next wait
};

TEST(AgainstTheComputerTypedAhead, AMatchLeftAndANewOneStartedAtOnceIsPlannedAfresh) {
  BurstyPerson person;
  OpponentSettings settings;
  settings.players[2] = true;
  settings.level = 3;
  OpponentBackend opponent(person, settings);
  person.inner.Type("z");
  int lastActive = 0, matches = 0;
  bool leaving = false, quitting = false;
  person.inner.onWait = [&] {
    if (game.blinkStep >= 1 && game.blinkStep < 20) {
      lastActive = 0;  // a match starts
      return;
    }
    if (game.blinkStep == 0 || game.activePlayer == lastActive) {
      // In the first match, three keys into the computer's turn: "k" and "z" in one go.
      if (matches == 1 && !leaving && game.activePlayer == 2 && opponent.Record().keysTyped >= 3) {
        leaving = true;
        person.burst = "kz";
      }
      if (game.hit && !quitting) {
        quitting = true;
        person.burst = "k";
      }
      return;
    }
    lastActive = game.activePlayer;
    if (game.activePlayer == 1 && !game.hit) {
      ++matches;
      person.burst = std::string(10, '7') + "\r";  // short, as before
    }
  };
  ASSERT_EQ(RunProgramOn(opponent), 0);
  EXPECT_EQ(matches, 2);
  EXPECT_TRUE(game.hit);
  EXPECT_TRUE(InHitZone(game.shellX, game.players[1].tankX));
  EXPECT_EQ(opponent.Record().turnsDecided, 2) << "one plan a match, the second from the new start";
}

TEST(TwoComputers, PlayEachOtherWhileAPersonWatches) {
  // One computer player in both seats: the person only starts the match and quits afterwards.
  ScriptedBackend backend;
  OpponentSettings settings;
  settings.players = {false, true, true};
  settings.level = 2;
  settings.seed = 5;
  OpponentBackend computers(backend, settings);
  backend.Type("z");
  bool quitTyped = false;
  backend.onWait = [&] {
    if (game.hit && !quitTyped) {
      quitTyped = true;
      backend.Type("k");
    }
  };
  ASSERT_EQ(RunProgramOn(computers), 0);
  EXPECT_TRUE(game.hit);
  // With these starts player 1 misses first, so both seats play.
  EXPECT_GE(computers.Record().turnsDecided, 2);
  // The turn passed on before the hit test: the tank hit is the one whose turn it now is.
  EXPECT_TRUE(InHitZone(game.shellX, game.players[game.activePlayer].tankX));
}

TEST(AgainstTheComputer, ARecordingHoldsItsKeysAndReplaysWithoutIt) {
  // The recorder sits above the computer, as in the program: it writes down the computer's keys
  // with the person's, so the replay needs no computer player.
  namespace fs = std::filesystem;
  const fs::path file =
      fs::temp_directory_path() / ("trajekton-opponent-" + std::to_string(getpid()) + ".rec");
  fs::remove(file);
  MatchAgainstTheComputer match(1);
  std::string error;
  const auto recorder = Recorder::Create(match.opponent, file.string(), kOriginalLanguage, error);
  ASSERT_TRUE(recorder) << error;
  const int exitCode = RunProgramOn(*recorder);
  recorder->Finish(exitCode);
  ASSERT_EQ(exitCode, 0);
  ASSERT_TRUE(game.hit);
  ASSERT_GT(match.opponent.Record().keysTyped, 0);
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ParsedRecording parsed = ParseRecording(text);
  fs::remove(file);
  ASSERT_EQ(parsed.errorLine, 0) << parsed.error;
  ScriptedBackend replayed;
  Replayer replayer(replayed, std::move(parsed.recording), Replayer::Pace::kFastest);
  const Replayer::Verdict verdict = replayer.Finish(RunProgramOn(replayer));
  EXPECT_EQ(verdict.text, "matches");
  EXPECT_TRUE(game.hit);
}

}  // namespace
