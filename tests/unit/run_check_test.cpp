// SPDX-License-Identifier: GPL-2.0-or-later
// Holding a run to a recording, from a file or from a host's stream: the turns compared with
// their checkpoints, the quit request's moment, the exit, and each divergence told as the
// replayer and the live replayer tell it.

#include "recording/run_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two checkpoints (lines 4 and 6), one seed, a whole recording ending at line 8 with exit 0.
Recording TwoTurns() {
  Recording r;
  r.seeds = {{7, 3}};
  r.checkpoints = {{1, 0xA1, 4}, {2, 0xB2, 6}};
  r.exitLine = 8;
  r.lastLine = 8;
  return r;
}

class Buffer final : public InputSink {
 public:
  int KeystrokesWaiting() const override { return 0; }
  uint64_t KeyReadsDone() const override { return 0; }
  bool Keystroke(PcKey) override { return room-- > 0; }
  void Quit(int) override {}
  int room = 1;
};

TEST(RunCheck, ComparesEachTurnWithItsCheckpointAndCountsTheTurns) {
  RunCheck check(RunCheck::Against::kRecording);
  const Recording r = TwoTurns();
  check.TurnEnded(0xA1);
  check.CompareTurns(r, true, false);
  EXPECT_FALSE(check.diverged());
  EXPECT_EQ(check.CurrentTurn(), 2);
  check.TurnEnded(0xFF);
  check.CompareTurns(r, true, false);
  EXPECT_EQ(check.divergence(),
            "diverges at turn 2 (line 6): the frame at the end of the turn differs");
  // Only the first divergence is told.
  check.Diverge(1, "something later");
  EXPECT_EQ(check.divergence(),
            "diverges at turn 2 (line 6): the frame at the end of the turn differs");
}

// Past the recording's last checkpoint: a divergence once the recording has ended, nothing while
// a stream may still bring it, and no comparison past where a file cut short stops.
TEST(RunCheck, ATurnPastTheLastCheckpoint) {
  struct Case {
    RunCheck::Against against;
    bool ended;
    bool grows;
    const char* divergence;  // "" for none
    int turnAfter;
  };
  const Case cases[] = {
      {RunCheck::Against::kRecording, true, false,
       "diverges at turn 3 (line 8): a turn ended that the recording does not have", 3},
      {RunCheck::Against::kHostsGame, true, true,
       "diverges at turn 3 (line 8): a turn ended that the host's game does not have", 3},
      {RunCheck::Against::kHostsGame, false, true, "", 3},
      {RunCheck::Against::kRecording, false, false, "", 4},
  };
  for (const Case& c : cases) {
    RunCheck check(c.against);
    const Recording r = TwoTurns();
    for (const uint64_t hash : {0xA1, 0xB2, 0xC3}) check.TurnEnded(hash);
    check.CompareTurns(r, c.ended, c.grows);
    EXPECT_EQ(check.divergence(), c.divergence) << c.ended << c.grows;
    EXPECT_EQ(check.CurrentTurn(), c.turnAfter) << c.ended << c.grows;
  }
}

TEST(RunCheck, ATurnWaitingInAStreamIsComparedWhenItsCheckpointComes) {
  RunCheck check(RunCheck::Against::kHostsGame);
  Recording r = TwoTurns();
  const auto all = r.checkpoints;
  r.checkpoints.resize(1);
  check.TurnEnded(0xA1);
  check.TurnEnded(0xBB);
  check.CompareTurns(r, false, true);
  EXPECT_FALSE(check.diverged());
  EXPECT_EQ(check.turnsChecked(), 1u);
  r.checkpoints = all;
  check.CompareTurns(r, false, true);
  EXPECT_EQ(check.divergence(),
            "diverges at turn 2 (line 6): the frame at the end of the turn differs");
}

TEST(RunCheck, TheQuitRequestWaitsForTheTurnsSeedsAndKeysBeforeIt) {
  Recording r = TwoTurns();
  r.quit = RecordedQuit{5, 0, 100, 1, 1, 7};
  RunCheck check(RunCheck::Against::kRecording);
  EXPECT_FALSE(check.QuitReady(r, true));  // no turn, no seed yet
  check.TurnEnded(0xA1);
  check.CompareTurns(r, true, false);
  EXPECT_FALSE(check.QuitReady(r, true));  // the seed not drawn yet
  ASSERT_EQ(check.TakeSeed(r), 7u);
  EXPECT_FALSE(check.TakeSeed(r));
  EXPECT_FALSE(check.QuitReady(r, false));  // keys before it still to come
  EXPECT_TRUE(check.QuitReady(r, true));
  check.QuitDelivered();
  EXPECT_FALSE(check.QuitReady(r, true));
  r.quit.reset();
  RunCheck noQuit(RunCheck::Against::kRecording);
  EXPECT_FALSE(noQuit.QuitReady(r, true));
}

TEST(RunCheck, AKeyThatFindsTheBufferFullDiverges) {
  Recording r = TwoTurns();
  r.keys = {{1, PcKey{'z', 0}, 0, 3}, {2, PcKey{'k', 0}, 0, 5}};
  RunCheck check(RunCheck::Against::kHostsGame);
  Buffer buffer;
  EXPECT_TRUE(check.DeliverKey(r, buffer));
  EXPECT_FALSE(check.DeliverKey(r, buffer));
  EXPECT_EQ(check.keysTaken(), 2u);
  EXPECT_EQ(check.divergence(),
            "diverges at turn 1 (line 5): the key did not fit into the keyboard buffer");
}

// Each message as the file's replayer and the live replayer tell it.
TEST(RunCheck, TellsWhatTheRunIsHeldTo) {
  struct Case {
    RunCheck::Against against;
    void (*act)(RunCheck&, const Recording&);
    const char* divergence;
  };
  const auto seed = [](RunCheck& c, const Recording& r) { c.SeedBeyondEnd(r); };
  const auto key = [](RunCheck& c, const Recording& r) { c.KeyBeyondEnd(r); };
  const auto exit3 = [](RunCheck& c, const Recording& r) { c.CheckExit(r, 3); };
  const Case cases[] = {
      {RunCheck::Against::kRecording, seed,
       "diverges at turn 1 (line 8): the program drew more random seeds than were recorded"},
      {RunCheck::Against::kHostsGame, seed,
       "diverges at turn 1 (line 8): the program drew more random seeds than the host's game"},
      {RunCheck::Against::kRecording, key,
       "diverges at turn 1 (line 8): the program waits for a key after the last recorded one"},
      {RunCheck::Against::kHostsGame, key,
       "diverges at turn 1 (line 8): the program waits for a key after the host's game ended"},
      {RunCheck::Against::kRecording, exit3,
       "diverges at turn 1 (line 8): exit code 3, recorded 0"},
      {RunCheck::Against::kHostsGame, exit3,
       "diverges at turn 1 (line 8): exit code 3, the host's 0"},
  };
  for (const Case& c : cases) {
    RunCheck check(c.against);
    c.act(check, TwoTurns());
    EXPECT_EQ(check.divergence(), c.divergence);
  }
}

}  // namespace
