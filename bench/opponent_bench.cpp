// SPDX-License-Identifier: GPL-2.0-or-later
// How well and how fast the computer player plays: whole computer-against-computer matches on the
// headless machine, from the random starts the game itself deals, for every pairing of levels.
// Usage: trajekton-opponent-bench [--matches N]   (per pairing, default 10000)
//
// Each pairing runs in a process of its own (the machine is one per process), all at once.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/run_program_on.h"
#include "game/course.h"
#include "game/game_state.h"
#include "game/trajectory.h"
#include "opponent/opponent_backend.h"
#include "opponent/shot_search.h"
#include "scripted_backend.h"

namespace {

struct PairingFigures {
  int levels[3] = {};  // by player number
  bool randomGravity = false;
  int matches = 0;
  int64_t shots = 0;  // both players' shots until the hit
  int worstShots = 0;
  int wins[3] = {};
  int selfHits[3] = {};
  int firstShots[3] = {};     // first shots where a hit was within reach
  int firstShotHits[3] = {};  // of them, hits
  int unfinished = 0;         // matches stopped after kShotLimit shots
  double gravitySum = 0;      // of the matches, as the game held it
  int64_t decideNsTotal = 0;
  int64_t decideNsWorst = 0;
  int turns = 0;
};

constexpr int kShotLimit = 200;

// Follows a pairing's matches from what the game shows at each wait, counts them into the figures
// and types the menu's keys from one match to the next, until `matches` are played.
class PairingWatch {
 public:
  PairingWatch(ScriptedBackend& machine, PairingFigures& figures, int matches, uint64_t seed)
      : machine_(machine), f_(figures), matches_(matches), dice_(seed) {
    machine_.Type(NextMatchKeys());
  }

  void AtWait() {
    if (game.blinkStep >= 1 && game.blinkStep < kFightBlinkSteps) {  // a match starts
      if (!inMatch_) StartMatch();
      return;
    }
    if (!inMatch_ || game.activePlayer == lastActive_) return;
    const int shooter = lastActive_;
    lastActive_ = game.activePlayer;
    if (shooter != 0) {
      CountShot(shooter);
      if (game.hit || shotsThisMatch_ >= kShotLimit) {
        EndMatch();
        return;
      }
    }
    NoteReach(game.activePlayer);
  }

 private:
  // "z" in the menu; with random gravity, a gravity from 1 to 999 set first.
  std::string NextMatchKeys() {
    if (!f_.randomGravity) return "z";
    dice_ = dice_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return "g" + std::to_string(1 + (dice_ >> 33) % 999) + "\rz";
  }

  void StartMatch() {
    inMatch_ = true;
    f_.gravitySum += game.gravity;
    lastActive_ = 0;
    shotsThisMatch_ = 0;
    firstShotTaken_ = {};
  }

  void CountShot(int shooter) {
    ++shotsThisMatch_;
    const int other = shooter == 1 ? 2 : 1;
    const bool hitOther = game.hit && InHitZone(game.shellX, game.players[other].tankX);
    if (!firstShotTaken_[shooter]) {
      firstShotTaken_[shooter] = true;
      if (reachable_) {
        ++f_.firstShots[shooter];
        f_.firstShotHits[shooter] += hitOther;
      }
    }
    if (hitOther) {
      ++f_.wins[shooter];
    } else if (game.hit) {
      ++f_.selfHits[shooter];
    }
  }

  void EndMatch() {
    inMatch_ = false;
    f_.unfinished += !game.hit;
    f_.shots += shotsThisMatch_;
    f_.worstShots = std::max(f_.worstShots, shotsThisMatch_);
    ++f_.matches;
    // The banner (or, for a match that goes on too long, its next turn) gives way to the menu,
    // where the next match begins or the run ends. "k" leaves a match, then quits.
    const std::string leave = game.hit ? "" : "k";
    machine_.Type(leave + (f_.matches >= matches_ ? "k" : NextMatchKeys()));
  }

  // Whether a hit is within reach of this turn's shooter, as its first turn begins.
  void NoteReach(int turn) {
    if (firstShotTaken_[turn]) return;
    const PlayerState& player = game.players[turn];
    Sight sight;
    sight.aim = {player.angle, player.speed, player.tankX, player.fuel};
    sight.opponentX = game.players[turn == 1 ? 2 : 1].tankX;
    sight.gravity = game.gravity;
    reachable_ = FewestKeysToLand(sight, sight.opponentX).has_value();
  }

  ScriptedBackend& machine_;
  PairingFigures& f_;
  int matches_ = 0;
  uint64_t dice_ = 0;
  bool inMatch_ = false;
  int lastActive_ = 0;
  int shotsThisMatch_ = 0;
  std::array<bool, 3> firstShotTaken_ = {};  // by player number, this match
  bool reachable_ = false;
};

OpponentSettings ComputerFor(int player, int level, uint64_t seed) {
  OpponentSettings settings;
  settings.players[player] = true;
  settings.level = level;
  settings.seed = seed;
  return settings;
}

// Plays `matches` matches of level a (player 1) against level b (player 2) in this process; with
// `randomGravity`, each under a gravity set in the menu between 1 and 999.
PairingFigures PlayPairing(int levelA, int levelB, bool randomGravity, int matches, uint64_t seed) {
  PairingFigures f;
  f.levels[1] = levelA;
  f.levels[2] = levelB;
  f.randomGravity = randomGravity;
  ScriptedBackend machine(static_cast<TimeNs>(seed % 20) * 3'600'000'000'000);
  // Player 2's computer sits nearer the keyboard; player 1's around it.
  OpponentBackend playerTwo(machine, ComputerFor(2, levelB, seed * 2 + 1));
  OpponentBackend playerOne(playerTwo, ComputerFor(1, levelA, seed * 2));
  PairingWatch watch(machine, f, matches, seed);
  machine.onWait = [&watch] { watch.AtWait(); };
  const int exitCode = RunProgramOn(playerOne);
  if (exitCode != 0)
    std::fprintf(stderr, "pairing %d-%d ended with %d\n", levelA, levelB, exitCode);
  for (const OpponentBackend* o : {&playerOne, &playerTwo}) {
    f.turns += o->Record().turnsDecided;
    f.decideNsTotal += o->Record().decideCpuNsTotal;
    f.decideNsWorst = std::max(f.decideNsWorst, o->Record().decideCpuNsWorst);
  }
  return f;
}

double Percent(int part, int whole) {
  return whole ? 100.0 * part / whole : 0.0;
}

// A share in per cent, or a dash when there was nothing to count.
std::string Share(int part, int whole) {
  if (!whole) return "-";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f %%", Percent(part, whole));
  return buffer;
}

struct Pairing {
  int a, b;
  bool randomGravity;
};

// Every pairing of levels under the usual gravity, then each level against itself at random ones.
std::vector<Pairing> AllPairings() {
  std::vector<Pairing> pairings;
  for (int a = kLowestLevel; a <= kHighestLevel; ++a)
    for (int b = kLowestLevel; b <= kHighestLevel; ++b) pairings.push_back({a, b, false});
  for (int level = kLowestLevel; level <= kHighestLevel; ++level)
    pairings.push_back({level, level, true});
  return pairings;
}

// A process playing one pairing, and the pipe its figures come back through.
struct Worker {
  pid_t pid = -1;
  int fd = -1;
};

std::optional<Worker> StartWorker(const Pairing& pairing, int matches, uint64_t seed) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const PairingFigures f =
        PlayPairing(pairing.a, pairing.b, pairing.randomGravity, matches, seed);
    const ssize_t written = write(fds[1], &f, sizeof f);
    _exit(written == sizeof f ? 0 : 1);
  }
  close(fds[1]);
  return Worker{pid, fds[0]};
}

// One process a pairing, all at once. Nothing when a process could not be started or gave no
// figures.
std::optional<std::vector<PairingFigures>> PlayInProcesses(const std::vector<Pairing>& pairings,
                                                           int matches) {
  std::vector<Worker> workers;
  for (size_t i = 0; i < pairings.size(); ++i) {
    const auto worker = StartWorker(pairings[i], matches, 1000 + i);
    if (!worker) return std::nullopt;
    workers.push_back(*worker);
  }
  std::vector<PairingFigures> results;
  for (const Worker& worker : workers) {
    PairingFigures f;
    const bool ok = read(worker.fd, &f, sizeof f) == sizeof f;
    close(worker.fd);
    int status = 0;
    waitpid(worker.pid, &status, 0);
    if (!ok) return std::nullopt;
    results.push_back(f);
  }
  return results;
}

// The table of every pairing's figures; false when a pairing did not play all its matches out.
bool PrintPairings(const std::vector<PairingFigures>& results, int matches) {
  std::printf(
      "\nComputer against computer, %d matches per pairing from the game's random starts\n"
      "(driving allowed, fuel 50; gravity 9.8, or set in the menu at random from 1 to 999):\n\n",
      matches);
  std::printf(
      "| levels (1 vs 2), gravity (mean) | mean shots to a hit | worst | wins 1 / 2 | self-hits 1 "
      "/ 2 |"
      " first-shot hits where reachable 1 / 2 | decide CPU mean / worst |\n"
      "|---|---|---|---|---|---|---|\n");
  bool ok = true;
  for (const PairingFigures& f : results) {
    std::printf(
        "| %d vs %d, %s (%.1f) | %.2f | %d | %d / %d | %d / %d | %s / %s | %.3f / %.3f ms |\n",
        f.levels[1], f.levels[2], f.randomGravity ? "g 1-999" : "g 9.8",
        f.matches ? f.gravitySum / f.matches : 0.0, f.matches ? double(f.shots) / f.matches : 0.0,
        f.worstShots, f.wins[1], f.wins[2], f.selfHits[1], f.selfHits[2],
        Share(f.firstShotHits[1], f.firstShots[1]).c_str(),
        Share(f.firstShotHits[2], f.firstShots[2]).c_str(),
        f.turns ? f.decideNsTotal / 1e6 / f.turns : 0.0, f.decideNsWorst / 1e6);
    ok &= f.matches == matches && f.unfinished == 0;
  }
  return ok;
}

// The measures against their targets; false when one is missed.
bool PrintTargets(const std::vector<PairingFigures>& results) {
  int level3First = 0, level3FirstHits = 0, selfHits23 = 0;
  int64_t worstNs = 0;
  for (const PairingFigures& f : results) {
    for (int p = 1; p <= 2; ++p) {
      if (f.levels[p] == 3) {
        level3First += f.firstShots[p];
        level3FirstHits += f.firstShotHits[p];
      }
      if (f.levels[p] >= 2) selfHits23 += f.selfHits[p];
    }
    worstNs = std::max(worstNs, f.decideNsWorst);
  }
  const double firstRate = Percent(level3FirstHits, level3First);
  std::printf("\n| measure | target | measured | |\n|---|---|---|---|\n");
  bool ok = true;
  const auto row = [&](const char* what, const char* target, const std::string& measured,
                       bool good) {
    std::printf("| %s | %s | %s | %s |\n", what, target, measured.c_str(), good ? "ok" : "MISSED");
    ok &= good;
  };
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f %% of %d", firstRate, level3First);
  row("level 3 first-shot hits where reachable", ">= 99 %", buffer, firstRate >= 99.0);
  row("self-hits at levels 2 and 3", "0", std::to_string(selfHits23), selfHits23 == 0);
  std::snprintf(buffer, sizeof buffer, "%.3f ms", worstNs / 1e6);
  row("CPU time deciding a turn, worst", "< 5 ms", buffer, worstNs < 5'000'000);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int matches = 10000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--matches") == 0 && i + 1 < argc) {
      matches = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--matches N]\n", argv[0]);
      return 2;
    }
  }
  const auto results = PlayInProcesses(AllPairings(), matches);
  if (!results) {
    std::fprintf(stderr, "trajekton-opponent-bench: a pairing failed\n");
    return 1;
  }
  const bool finished = PrintPairings(*results, matches);
  const bool targetsMet = PrintTargets(*results);
  return finished && targetsMet ? 0 : 3;
}
