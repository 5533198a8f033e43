// SPDX-License-Identifier: GPL-2.0-or-later
// The soak run: a million seeded random keystrokes through the whole program on the headless
// backend, the program started again in-process whenever it ends, the resident memory sampled
// as it goes. Resident memory must stay flat: the game allocates nothing that it keeps.
//
//   soak [keys] [seed]      defaults: 1000000 keys, seed 1
//
// Prints the figures and exits 1 when memory grew, a rule of GameState broke or a run ended in
// an unexpected way. Build it with TRAJEKTON_SANITIZE=ON, so that any fault of memory or
// undefined behaviour ends it too.

#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "app/run_program_on.h"
#include "game/game_state.h"
#include "key_stream.h"
#include "run_checker.h"
#include "scripted_backend.h"

#if defined(__SANITIZE_ADDRESS__)
#define SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_ASAN 1
#endif
#endif

#ifdef SOAK_ASAN
// Freed blocks wait in AddressSanitizer's quarantine before they are used again, by default up
// to 256 MiB of them: resident memory would climb for most of the run without anything being
// kept. A small quarantine fills within the first per cent of the keys and still catches a use
// right after a free.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=2";
}
#endif

namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kAllowedGrowth = 4 * kMiB;  // from 10 % of the run to its end
constexpr int kSamples = 100;                 // resident memory sampled every 1 % of the keys

int64_t ResidentBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return -1;
  long long sizePages = 0, residentPages = 0;
  const int read = std::fscanf(statm, "%lld %lld", &sizePages, &residentPages);
  std::fclose(statm);
  return read == 2 ? residentPages * sysconf(_SC_PAGESIZE) : -1;
}

double Mib(int64_t bytes) {
  return static_cast<double>(bytes) / kMiB;
}

// Counts what the program did from what it shows between its steps.
struct Play {
  int64_t matches = 0;
  int64_t shots = 0;
  int64_t hits = 0;
  uint8_t lastBlinkStep = 0;
  uint8_t lastActivePlayer = 1;
  bool lastHit = false;

  void NewRun() {
    lastBlinkStep = 0;
    lastActivePlayer = 1;  // the defaults, assigned before the first wait
    lastHit = false;
  }

  void AtWait() {
    // A match's blink waits with blinkStep 1 first; it stays 20 until the next match.
    if (game.blinkStep == 1 && lastBlinkStep != 1) ++matches;
    // Every shot hands the turn over, and its flight waits at least once before the next hand-
    // over; the match start's reset to player 1 is seen during the blink, not after it.
    if (game.blinkStep == 20 && game.activePlayer != lastActivePlayer) ++shots;
    if (game.hit && !lastHit) ++hits;
    lastBlinkStep = static_cast<uint8_t>(game.blinkStep);
    lastActivePlayer = game.activePlayer;
    lastHit = game.hit;
  }
};

// The seeded keystrokes, one at a time, each as soon as the program has taken the one before into
// its keyboard buffer: the program always has a key to read and never more than one waits unread.
class KeyFeed {
 public:
  KeyFeed(uint64_t seed, int64_t totalKeys) : source_(seed), totalKeys_(totalKeys) {}

  // From a wait: the next key, if the last one has been taken in; true when one was given.
  bool GiveNext(ScriptedBackend& backend) {
    if (!backend.ScriptDone() || AllGiven()) return false;
    if (pending_.empty()) {
      const KeyToken& token = source_.Next();
      pending_.assign(token.begin(), token.end());
    }
    lastGiven_ = pending_.front();
    backend.AddKey(lastGiven_);
    pending_.pop_front();
    ++given_;
    return true;
  }
  // The program ended before it could take the last key given: the next run gets it.
  void TakeBackLast() {
    --given_;
    pending_.push_front(lastGiven_);
  }
  int64_t given() const { return given_; }
  bool AllGiven() const { return given_ >= totalKeys_; }

 private:
  SoakKeys source_;
  std::deque<PcKey> pending_;  // the rest of the current token
  PcKey lastGiven_;
  int64_t totalKeys_ = 0;
  int64_t given_ = 0;
};

// Resident memory as the keys go in: sampled every 1 % of them.
struct MemoryTrack {
  explicit MemoryTrack(int64_t keys) : totalKeys(keys) {}

  void SampleIfDue(int64_t keysGiven) {
    if (keysGiven < static_cast<int64_t>(rss.size() + 1) * totalKeys / kSamples) return;
    const int64_t now = ResidentBytes();
    rss.push_back(now);
    if (now > peakRss) peakRss = now;
  }

  int64_t totalKeys = 0;
  int64_t startRss = ResidentBytes();
  int64_t peakRss = startRss;
  std::vector<int64_t> rss;  // rss[i]: resident bytes after (i + 1) % of the keys
};

// What the runs of the program came to.
struct Totals {
  int64_t runs = 0;
  int64_t quits = 0;     // runs ended by the quit key
  int64_t failures = 0;  // broken rules and unexpected endings
  int64_t waits = 0;
  int64_t flightSteps = 0;
  TimeNs virtualNs = 0;
};

// One run of the program on a fresh backend, fed keys until it ends or they run out.
void RunOnce(KeyFeed& feed, Play& play, MemoryTrack& memory, Totals& totals) {
  ++totals.runs;
  ScriptedBackend backend;
  RunChecker checker(backend, [&](const std::string& what) {
    ++totals.failures;
    std::fprintf(stderr, "soak: run %" PRId64 ", after %" PRId64 " keys: %s\n", totals.runs,
                 feed.given(), what.c_str());
  });
  play.NewRun();
  backend.onWait = [&] {
    checker.AtWait();
    play.AtWait();
    if (feed.GiveNext(backend)) memory.SampleIfDue(feed.given());
  };
  const int exitCode = RunProgramOn(backend);
  totals.waits += checker.waits();
  totals.flightSteps += checker.flightSteps();
  totals.virtualNs += backend.Now();
  if (!backend.ScriptDone()) feed.TakeBackLast();
  if (exitCode == 0) {
    ++totals.quits;
  } else if (exitCode != kExitCheckFailed && !(exitCode == kExitScriptEnded && feed.AllGiven())) {
    ++totals.failures;
    std::fprintf(stderr, "soak: run %" PRId64 " ended with exit code %d\n", totals.runs, exitCode);
  }
}

void PrintFigures(uint64_t seed, int64_t keys, const Totals& totals, const Play& play,
                  const MemoryTrack& memory, double seconds) {
  const int64_t rss10 = memory.rss.at(kSamples / 10 - 1), rss50 = memory.rss.at(kSamples / 2 - 1);
#ifdef SOAK_ASAN
  const char* sanitizers = "AddressSanitizer and UndefinedBehaviorSanitizer";
#else
  const char* sanitizers = "none (configure with TRAJEKTON_SANITIZE=ON)";
#endif
  std::printf("soak run, seed %" PRIu64 ", sanitizers: %s\n", seed, sanitizers);
  std::printf("  keys              %" PRId64 "\n", keys);
  std::printf("  program runs      %" PRId64 " (%" PRId64 " ended by the quit key)\n", totals.runs,
              totals.quits);
  std::printf("  matches played    %" PRId64 " (%" PRId64 " ended by a hit)\n", play.matches,
              play.hits);
  std::printf("  shots fired       %" PRId64 " (%" PRId64 " flight steps)\n", play.shots,
              totals.flightSteps);
  std::printf("  waits             %" PRId64 ", virtual time %.1f h\n", totals.waits,
              static_cast<double>(totals.virtualNs) / 3.6e12);
  std::printf(
      "  resident memory   start %.1f MiB, at 10%% %.1f MiB, at 50%% %.1f MiB, at 100%% "
      "%.1f MiB, peak %.1f MiB\n",
      Mib(memory.startRss), Mib(rss10), Mib(rss50), Mib(memory.rss.back()), Mib(memory.peakRss));
  std::printf("  duration          %.1f s (%.0f keys/s)\n", seconds,
              static_cast<double>(keys) / seconds);
}

// The verdict, a line for each fault found; true when there was none.
bool PrintVerdict(const Totals& totals, const Play& play, const MemoryTrack& memory) {
  const int64_t growth = memory.rss.back() - memory.rss.at(kSamples / 10 - 1);
  bool ok = true;
  if (growth > kAllowedGrowth) {
    std::printf("FAIL: resident memory grew by %.1f MiB after the first 10%% of the keys\n",
                Mib(growth));
    ok = false;
  }
  if (totals.failures > 0) {
    std::printf("FAIL: %" PRId64 " broken rules or unexpected endings (see above)\n",
                totals.failures);
    ok = false;
  }
  if (play.matches == 0 || play.shots == 0) {
    std::printf("FAIL: no match was played or no shot fired\n");
    ok = false;
  }
  if (ok) std::printf("OK: memory flat, every rule kept\n");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t totalKeys = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  if (totalKeys < kSamples) {
    std::fprintf(stderr, "soak: at least %d keys\n", kSamples);
    return 2;
  }
  KeyFeed feed(seed, totalKeys);
  MemoryTrack memory(totalKeys);
  Play play;
  Totals totals;
  const auto started = std::chrono::steady_clock::now();
  while (!feed.AllGiven()) RunOnce(feed, play, memory, totals);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  PrintFigures(seed, feed.given(), totals, play, memory, seconds);
  return PrintVerdict(totals, play, memory) ? 0 : 1;
}
