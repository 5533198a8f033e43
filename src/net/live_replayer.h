// SPDX-License-Identifier: GPL-2.0-or-later
// A guest (or a watcher) of an online game: a backend that replays the host's stream while it
// arrives. It waits for the next line instead of failing when it has not come yet, and takes
// everything in order, never by moment: the seeds as the program draws them (waiting for one not
// yet sent), each key when the game waits for a key with no deadline on an empty buffer
// (WaitsForKey), the quit request once the keys and turns before it are through, and every
// checkpoint compared with the frame that closes the same turn here (TurnWatch). While the
// stream holds what this side has not reached (on joining late, or after a pause) the program's
// timed waits take no time, so it catches up at full speed and then goes on live.
//
// A player's keys go up to the host with the aiming turn they were typed in, never into its own
// buffer: they come back in the stream, one round trip later. Until then they count as waiting
// in the buffer, so the computer at this keyboard types its next key only after its last one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/link.h"
#include "net/notices.h"
#include "platform/backend/backend_wrapper.h"
#include "platform/screen.h"
#include "recording/recording.h"
#include "recording/run_check.h"
#include "recording/turn_watch.h"

struct LiveSettings {
  int seat = 0;                // player 2's seat (2), or a watcher's (0)
  std::string version;         // this program's; the stream's must be the same
  std::string hostUrl;         // for the status line and messages
  Notices* notices = nullptr;  // told why the game stops, as it stops (out of step, host lost)
};

class LiveReplayer final : public BackendWrapper {
 public:
  LiveReplayer(Backend& inner, Link& link, LiveSettings settings);

  struct Verdict {
    int exitCode = 0;
    std::string text;  // one line for standard error when it did not end as the host did; or ""
  };
  // Once the program has ended with `exitCode`: how it ended, compared with the host's end
  // (waited for within `patienceNs` of the inner clock when it has not come yet). The text has
  // been told already. Where the program never comes back from its end (the page), what it
  // was told as it stopped is all there is.
  Verdict Finish(int exitCode, TimeNs patienceNs);

  // Before the window opens: waits on `waitOn` (woken by the link's news), within `timeoutNs` of
  // its clock, for the stream's header, which names the language the host's game is in; false
  // with `why` set to one line when it did not come or was wrong.
  bool AwaitHeader(Backend& waitOn, TimeNs timeoutNs, std::string& why);
  // The host's game waited for a key when this side joined: all up to this side's own first
  // wait for a key that the stream has no key for is behind it, and goes at full speed (the
  // logo and the title, for a guest of a host idle in its menu).
  void CatchUpToKeyWait() { toKeyWait_ = true; }
  // The language of the host's game (its header's; Czech, the original's, when it names none).
  const std::string& language() const { return reader_.recording().language; }
  // The stream's recording format, whose frame hash this side checks with and records in.
  int format() const { return reader_.recording().format; }

  bool Open() override;
  void Present(const Frame& frame) override;
  void WaitEvents(TimeNs deadline, InputSink& input) override;
  TimeNs Now() override { return inner_.Now() + skippedNs_; }
  uint64_t RandomSeed(InputSink& input) override;

 private:
  class Keys;
  void Absorb();
  void Broken(const std::string& why);
  void Compare();
  bool Behind() const;
  bool QuitReady() const;
  // Shows what the quick presents of a catch-up left unshown.
  void FlushPresents();
  // The inner backend's wait, its keys and quit requests taken as this side's own.
  void WaitInner(TimeNs innerDeadline, InputSink& machine);
  bool OwnTurn() const;
  // Why the game stops here (out of step, or the host lost): told once, and the host told of a
  // divergence.
  std::string EndText() const;
  void Tell();
  void Stop(InputSink& input, int exitCode);

  Link& link_;
  LiveSettings settings_;
  RecordingReader reader_;
  size_t streamBytes_ = 0;
  RunCheck check_{RunCheck::Against::kHostsGame};
  std::optional<size_t> quitKeysBefore_;
  TurnWatch turns_{kRecordingFormat};  // hashing as the stream's format says, once it has come
  bool opened_ = false;
  std::string lost_;  // why the stream can bring nothing more; empty while it can
  bool stoppedForLoss_ = false;
  bool told_ = false;
  std::optional<int> ownQuit_;  // this side's window closed, Ctrl+Break, a signal
  bool toKeyWait_ = false;
  TimeNs skippedNs_ = 0;
  TimeNs lastPresentNs_ = 0;  // on the inner clock
  std::array<RowChange, kScreenHeight> unshown_{};
  bool anyUnshown_ = false;
  int outstanding_ = 0;  // keys sent up in this turn and not yet back
  uint32_t outstandingTurn_ = 0;
};
