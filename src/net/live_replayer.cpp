// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/live_replayer.h"

#include <algorithm>
#include <utility>

#include "game/course.h"
#include "net/protocol.h"
#include "net/wait_aside.h"
#include "platform/backend/screen_pixels.h"
#include "platform/exit_codes.h"

namespace {

// As large as a recording file may be: far beyond a day's play.
constexpr size_t kMaxStreamBytes = size_t{64} << 20;
// While catching up, a frame at most this often: the picture keeps moving, the catch-up stays
// quick.
constexpr TimeNs kCatchUpFrameNs = 20'000'000;
// How long a wait for the next seed sleeps before it looks again (the link wakes it earlier).
constexpr TimeNs kSeedLookNs = 100'000'000;
// How long a wait for the last lines sleeps before it looks again.
constexpr TimeNs kFinishLookNs = 10'000'000;

}  // namespace

// What this side's keyboard (and the computer at it) does: keys up to the host, quits here.
class LiveReplayer::Keys final : public InputSinkWrapper {
 public:
  Keys(LiveReplayer& owner, InputSink& machine) : InputSinkWrapper(machine), owner_(owner) {}
  int KeystrokesWaiting() const override {
    return machine_.KeystrokesWaiting() + owner_.outstanding_;
  }
  bool Keystroke(PcKey key) override {
    if (!owner_.OwnTurn() || !owner_.lost_.empty()) return false;
    owner_.link_.Send(0, GuestKeyLine(GameCourse().aimTurns, key));
    ++owner_.outstanding_;
    owner_.outstandingTurn_ = GameCourse().aimTurns;
    return true;
  }
  void Quit(int exitCode) override {
    if (!owner_.ownQuit_) owner_.ownQuit_ = exitCode;
    machine_.Quit(exitCode);
  }

 private:
  LiveReplayer& owner_;
};

LiveReplayer::LiveReplayer(Backend& inner, Link& link, LiveSettings settings)
    : BackendWrapper(inner), link_(link), settings_(std::move(settings)) {}

bool LiveReplayer::OwnTurn() const {
  return settings_.seat != 0 && GameCourse().keysFor == static_cast<KeysFor>(settings_.seat);
}

bool LiveReplayer::Open() {
  inner_.ShowStatus(settings_.seat
                        ? "player " + std::to_string(settings_.seat) + " at " + settings_.hostUrl
                        : "watching " + settings_.hostUrl);
  opened_ = inner_.Open();
  lastPresentNs_ = inner_.Now();
  return opened_;
}

bool LiveReplayer::AwaitHeader(Backend& waitOn, TimeNs timeoutNs, std::string& why) {
  // The header is its first lines: the format, the version, then header lines this program may
  // not need; the third line, whatever it is, closes what the texts depend on.
  constexpr int kHeaderLines = 3;
  const bool answered = AwaitAnswer(waitOn, timeoutNs, [&] {
    Absorb();
    // A header that came counts, even when the stream broke after it: the game then ends at once.
    return reader_.lines() >= kHeaderLines || reader_.ended() || !lost_.empty();
  });
  if (reader_.lines() >= kHeaderLines || reader_.ended()) return true;
  if (answered) {
    why = "the game at " + settings_.hostUrl + " was lost (" + lost_ + ")";
  } else {
    link_.Close(0);
    why = settings_.hostUrl + ": no game came " + WithinSeconds(timeoutNs) + " of the welcome";
  }
  return false;
}

void LiveReplayer::Broken(const std::string& why) {
  // The first reason stays; the closing that follows from Close finds lost_ filled and does not
  // replace it.
  if (lost_.empty()) lost_ = "the host sent " + why;
  link_.Close(0);
}

void LiveReplayer::Absorb() {
  LinkEvent event;
  while (link_.Take(event)) {
    if (event.kind == LinkEvent::Kind::kClosed) {
      if (lost_.empty()) lost_ = event.text;
      continue;
    }
    if (event.kind != LinkEvent::Kind::kLine || !lost_.empty()) continue;
    const auto line = ParseHostLine(event.text);
    if (!line) {
      Broken("a malformed line");
      continue;
    }
    if (line->kind == HostLine::Kind::kBye) continue;  // its connection's end follows
    if (line->kind != HostLine::Kind::kStream) {
      Broken("'" + event.text.substr(0, event.text.find(' ')) + "' in the middle of its game");
      continue;
    }
    streamBytes_ += event.text.size() + 1;
    if (streamBytes_ > kMaxStreamBytes) {
      Broken("a stream longer than any game");
      continue;
    }
    if (const std::string error = reader_.Line(event.text); !error.empty()) {
      Broken("line " + std::to_string(reader_.lines()) + " of its game that is wrong: " + error);
      continue;
    }
    const Recording& r = reader_.recording();
    // The host's frames are hashed as its stream's format says; nothing was watched before.
    if (reader_.lines() == 1) turns_ = TurnWatch(r.format);
    if (reader_.lines() == 2 && r.programVersion != settings_.version) {
      Broken("the game of version " + r.programVersion + ", this is " + settings_.version);
      continue;
    }
    if (r.quit && !quitKeysBefore_) quitKeysBefore_ = r.keys.size();
  }
}

void LiveReplayer::Compare() {
  check_.CompareTurns(reader_.recording(), reader_.ended(), true);
}

bool LiveReplayer::QuitReady() const {
  return quitKeysBefore_ &&
         check_.QuitReady(reader_.recording(), check_.keysTaken() >= *quitKeysBefore_);
}

bool LiveReplayer::Behind() const {
  const Recording& r = reader_.recording();
  return toKeyWait_ || check_.keysTaken() < r.keys.size() || check_.seedsTaken() < r.seeds.size() ||
         check_.turnsChecked() < r.checkpoints.size() || (r.quit && !check_.quitDelivered()) ||
         reader_.ended();
}

void LiveReplayer::Present(const Frame& frame) {
  for (int y = 0; y < kScreenHeight; ++y) {
    const RowChange& row = frame.rows[y];
    if (!row.Changed()) continue;
    RowChange& unshown = unshown_[y];
    // Merges the row's changes since the last picture shown: 10 to 20 and then 15 to 40 become 10
    // to 40.
    unshown.left = std::min(unshown.left, row.left);
    unshown.right = std::max(unshown.right, row.right);
    anyUnshown_ = true;
  }
  const TimeNs now = inner_.Now();
  // The skipped frame is not lost: its rows stay in unshown_ and go out with the next flush.
  if (Behind() && now - lastPresentNs_ < kCatchUpFrameNs) return;
  FlushPresents();
}

void LiveReplayer::FlushPresents() {
  if (!anyUnshown_) return;
  // Shows the screen as it is now, which covers all the frames merged since the last flush.
  inner_.Present(Frame{ScreenPixels(), unshown_.data()});
  unshown_.fill(RowChange{});
  anyUnshown_ = false;
  lastPresentNs_ = inner_.Now();
}

void LiveReplayer::WaitInner(TimeNs innerDeadline, InputSink& machine) {
  Keys keys(*this, machine);
  inner_.WaitEvents(innerDeadline, keys);
}

void LiveReplayer::WaitEvents(TimeNs deadline, InputSink& input) {
  Absorb();
  if (const auto hash = turns_.AtWait(ScreenPixels())) check_.TurnEnded(*hash);
  Compare();
  if (outstandingTurn_ != GameCourse().aimTurns || !OwnTurn()) outstanding_ = 0;
  if (check_.diverged()) {
    Stop(input, kExitDiverged);
    return;
  }
  if (ownQuit_) {
    input.Quit(*ownQuit_);
    return;
  }
  const Recording& r = reader_.recording();
  if (QuitReady()) {
    check_.QuitDelivered();
    input.Quit(r.quit->exitCode);
    return;
  }
  if (WaitsForKey(deadline, input)) {
    if (check_.keysTaken() < r.keys.size()) {
      if (OwnTurn() && outstanding_ > 0) --outstanding_;
      check_.DeliverKey(r, input);
      WaitInner(inner_.Now(), input);  // a poll: the window stays alive during a catch-up
      return;
    }
    toKeyWait_ = false;  // where the host was
    if (reader_.ended() && lost_.empty()) {
      check_.KeyBeyondEnd(r);
      Stop(input, kExitDiverged);
      return;
    }
    if (!lost_.empty()) {
      // Nothing more can come: what could go on without input (a flight) has gone on.
      stoppedForLoss_ = true;
      Stop(input, kExitNoConnection);
      return;
    }
  } else if (deadline != kForever && Behind()) {
    skippedNs_ += std::max<TimeNs>(0, deadline - Now());
    WaitInner(inner_.Now(), input);
    return;
  }
  FlushPresents();
  WaitInner(deadline == kForever ? kForever : deadline - skippedNs_, input);
}

uint64_t LiveReplayer::RandomSeed(InputSink& input) {
  Absorb();
  const Recording& r = reader_.recording();
  while (check_.seedsTaken() >= r.seeds.size() && lost_.empty() && !reader_.ended() && !ownQuit_) {
    FlushPresents();
    WaitInner(inner_.Now() + kSeedLookNs, input);
    Absorb();
  }
  if (const auto seed = check_.TakeSeed(r)) return *seed;
  if (reader_.ended() && lost_.empty()) check_.SeedBeyondEnd(r);
  return 0;  // the next wait ends the program
}

std::string LiveReplayer::EndText() const {
  if (check_.diverged())
    return "out of step with the host at " + settings_.hostUrl + ": " + check_.divergence();
  return "the game at " + settings_.hostUrl + " was lost (" + lost_ + "); it stops here";
}

void LiveReplayer::Tell() {
  if (told_) return;
  told_ = true;
  if (check_.diverged()) link_.Send(0, ByeLine("diverged"));
  if (settings_.notices) settings_.notices->Ended(EndText());
}

void LiveReplayer::Stop(InputSink& input, int exitCode) {
  Tell();
  input.Quit(exitCode);
}

LiveReplayer::Verdict LiveReplayer::Finish(int exitCode, TimeNs patienceNs) {
  if (!opened_) return {exitCode, ""};
  if (ownQuit_ && !check_.diverged()) {
    link_.Send(0, ByeLine("left"));
    return {exitCode, ""};
  }
  if (stoppedForLoss_) return {kExitNoConnection, EndText()};
  if (!check_.diverged()) {
    if (const auto hash = turns_.AtExit()) check_.TurnEnded(*hash);
    // The host's last lines follow its last key closely.
    const TimeNs until = inner_.Now() + patienceNs;
    while (!reader_.ended() && lost_.empty() && inner_.Now() < until) {
      WaitAside(inner_, std::min(until, inner_.Now() + kFinishLookNs));
      Absorb();
    }
    Compare();
  }
  const Recording& r = reader_.recording();
  if (!check_.diverged() && reader_.ended()) {
    if (check_.turnsChecked() < r.checkpoints.size())
      check_.Diverge(r.checkpoints[check_.turnsChecked()].line,
                     "the program ended before this turn did");
    else
      check_.CheckExit(r, exitCode);
  }
  if (check_.diverged()) {
    Tell();
    return {kExitDiverged, EndText()};
  }
  return {exitCode, ""};
}
