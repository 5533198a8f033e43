// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/host.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "net/protocol.h"
#include "net/wait_aside.h"

namespace {

// As many as the PC's type-ahead holds: more would be typed into a turn nobody watches.
constexpr size_t kMaxQueuedKeys = 15;
// How long a wait for the stream to go out sleeps before it looks again.
constexpr TimeNs kFinishLookNs = 10'000'000;

}  // namespace

// The host's own keyboard (and the computer at it): its keys wait in the host's queue for a
// stage that takes them.
class Host::Keyboard final : public InputSinkWrapper {
 public:
  Keyboard(Host& host, InputSink& machine) : InputSinkWrapper(machine), host_(host) {}
  int KeystrokesWaiting() const override {
    return machine_.KeystrokesWaiting() + static_cast<int>(host_.hostKeys_.size());
  }
  // Takes the key into the host's queue instead of passing it on, stamped with whose keys and
  // which turn it was typed for, so that DropStale can tell later whether it still counts. False
  // when the host has no say now or the queue is full.
  bool Keystroke(PcKey key) override {
    if (!host_.HostKeysPlay() || host_.hostKeys_.size() >= kMaxQueuedKeys) return false;
    host_.hostKeys_.push_back({key, GameCourse().keysFor, GameCourse().aimTurns});
    return true;
  }

 private:
  Host& host_;
};

Host::Host(Backend& inner, Link& link, HostSettings settings)
    : BackendWrapper(inner), link_(link), settings_(std::move(settings)) {
  state_ = "waiting for player 2";
}

// The empty text gives no notice, only the status line, which is thus set before the inner backend
// opens.
bool Host::Open() {
  Tell("");
  return inner_.Open();
}

void Host::Tell(const std::string& what) {
  if (!what.empty() && settings_.notices) settings_.notices->Notice(what);
  inner_.ShowStatus("hosting " + settings_.joinUrl + " - " + state_);
}

void Host::Line(std::string_view lines) {
  // One message a line: the recorder writes its header's two lines at once.
  std::string_view rest = lines;
  while (!rest.empty()) {
    // Without a final newline the position is npos, and the rest is taken as the last line.
    const size_t end = rest.find('\n');
    std::string text(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    // A pending peer is passed over because Welcomed sends it the whole of stream_ later; sent now
    // as well, the line would reach it twice.
    for (const auto& [peer, state] : peers_)
      if (state != PeerState::kPending) link_.Send(peer, text);
    // Kept for those who join later. It comes after the sending, since the text is moved away
    // here.
    stream_.push_back(std::move(text));
  }
}

void Host::Absorb() {
  DispatchEvents(link_, *this);
}

// The pointer leads into peers_: do not keep it across Opened or Gone, which add and erase
// entries.
Host::PeerState* Host::Find(int peer) {
  for (auto& [id, state] : peers_)
    if (id == peer) return &state;
  return nullptr;
}

void Host::Opened(int peer, const std::string& path) {
  if (PeerState* known = Find(peer)) {
    *known = PeerState::kPending;
  } else {
    peers_.push_back({peer, PeerState::kPending});
  }
  // A peer refused here stays listed as pending until Gone removes it.
  if (path != "/" + settings_.room) {
    link_.Send(peer, RefusedLine(Refusal::kRoom, settings_.version));
    link_.Close(peer);
  }
}

void Host::Drop(int peer, const std::string& why) {
  // Its closing comes back as an event; until then it hears nothing more.
  if (PeerState* state = Find(peer)) *state = PeerState::kPending;
  if (peer == player_) Unseat("player 2 was dropped (" + why + ")");
  link_.Close(peer);
}

void Host::Unseat(const std::string& what) {
  // Zero means that the seat is free: from here HostKeysPlay lets the host's queue serve player 2,
  // RefusalFor admits a new player, and a later Gone for the old one tells nothing a second time.
  player_ = 0;
  guestKeys_.clear();
  const std::string who =
      settings_.computerPlays2 ? "the computer plays player 2" : "your keyboard plays both";
  state_ = "player 2 left, " + who;
  Tell(what + "; " + who);
}

// Holds each peer to the order hello first, once, then keys or a bye; a breach drops it. Lines
// from a peer no longer listed are ignored.
void Host::Heard(int peer, const std::string& text) {
  PeerState* known = Find(peer);
  if (!known) return;
  const auto line = ParseGuestLine(text);
  if (!line) return Drop(peer, "it sent a malformed line");
  if (*known == PeerState::kPending) {
    if (line->kind != GuestLine::Kind::kHello) return Drop(peer, "it spoke before its hello");
    return ReceiveHello(peer, line->hello);
  }
  switch (line->kind) {
    case GuestLine::Kind::kHello:
      return Drop(peer, "it said hello twice");
    case GuestLine::Kind::kKey:
      return ReceiveKey(peer, line->turn, line->key);
    case GuestLine::Kind::kBye:
      return ReceiveBye(peer, line->why);
  }
}

// The first reason that applies is the one sent, the version before all else. Pending peers do not
// count as watching: with room for 2 watchers and 2 admitted, a third is refused.
std::optional<Refusal> Host::RefusalFor(const Hello& hello) const {
  int watching = 0;
  for (const auto& [other, otherState] : peers_) watching += otherState == PeerState::kWatcher;
  if (hello.version != settings_.version) return Refusal::kVersion;
  if (hello.room != settings_.room) return Refusal::kRoom;
  if (hello.role == Role::kPlayer && player_) return Refusal::kFull;
  if (hello.role == Role::kWatcher && watching >= settings_.maxWatchers) return Refusal::kWatchers;
  return std::nullopt;
}

void Host::ReceiveHello(int peer, const Hello& hello) {
  if (const auto refusal = RefusalFor(hello)) {
    link_.Send(peer, RefusedLine(*refusal, settings_.version));
    link_.Close(peer);
  } else if (hello.role == Role::kPlayer) {
    Welcomed(peer, PeerState::kPlayer, kGuestSeat);
  } else {
    Welcomed(peer, PeerState::kWatcher, 0);
  }
}

void Host::ReceiveBye(int peer, const std::string& why) {
  // Only the player's leaving is told. Heard has found the peer already, so Find below cannot come
  // back empty.
  if (peer == player_)
    Unseat(why == "diverged" ? "player 2 went out of step with this game and left"
                             : "player 2 left");
  *Find(peer) = PeerState::kPending;
  link_.Close(peer);
}

// Brings a newcomer level with the game: the welcome first, then every line so far in order. Its
// state is no longer pending, so Line sends it what follows, with no gap and no repeat.
void Host::Welcomed(int peer, PeerState state, int seat) {
  *Find(peer) = state;
  link_.Admit(peer, false);
  link_.Send(peer, WelcomeLine(seat, atKeyWait_));
  for (const std::string& line : stream_) link_.Send(peer, line);
  if (state == PeerState::kPlayer) {
    player_ = peer;
    // Keys the host typed ahead for player 2's turn are not the player's.
    std::erase_if(hostKeys_, [](const QueuedKey& k) { return k.keysFor == KeysFor::kPlayer2; });
    state_ = "player 2 joined";
    Tell("player 2 joined");
  }
}

void Host::ReceiveKey(int peer, uint32_t turn, PcKey key) {
  if (peer != player_) return Drop(peer, "a watcher does not type");
  // An honest guest types in a turn it has seen: never one still to come, nor one of the host's.
  const bool hostTurnNow = GameCourse().keysFor == KeysFor::kPlayer1;
  // With the count at 5, a key for turn 6 drops the peer, and so does one for turn 5 while player
  // 1 aims; a key for turn 4 is merely late and is ignored below.
  if (turn > GameCourse().aimTurns || (turn == GameCourse().aimTurns && hostTurnNow))
    return Drop(peer, "it typed for a turn not its own");
  // A key typed for a turn that has gone, or arriving during the shot it fired, is dropped.
  if (turn != GameCourse().aimTurns || GameCourse().keysFor != KeysFor::kPlayer2) return;
  // A full queue loses the key but does not cost the guest its seat.
  if (guestKeys_.size() >= kMaxQueuedKeys) return;
  guestKeys_.push_back({key, GameCourse().keysFor, turn});
}

void Host::Gone(int peer, const std::string& why) {
  // The carrier is no peer: the peer list and the seat are left as they are.
  if (peer == kCarrier) {
    state_ = "the relay is gone, no one can join";
    Tell("the relay is gone (" + why + "); the game goes on here, but no one can join it");
    return;
  }
  if (!Find(peer)) return;
  std::erase_if(peers_, [peer](const auto& p) { return p.first == peer; });
  if (peer == player_) Unseat("player 2 left (" + why + ")");
}

// Whether a key at the host's keyboard counts now: in the menu and for player 1 it does, for
// player 2 only while no guest holds the seat, and not when the game takes nobody's keys.
bool Host::HostKeysPlay() const {
  switch (GameCourse().keysFor) {
    case KeysFor::kMenu:
    case KeysFor::kPlayer1:
      return true;
    case KeysFor::kPlayer2:
      return player_ == 0;
    case KeysFor::kNobody:
      break;
  }
  return false;
}

// The queue that feeds the game at this stage, null when it takes no keys. It must agree with
// HostKeysPlay on who types for player 2.
std::vector<Host::QueuedKey>* Host::QueueNow() {
  if (GameCourse().keysFor == KeysFor::kNobody) return nullptr;
  return GameCourse().keysFor == KeysFor::kPlayer2 && player_ ? &guestKeys_ : &hostKeys_;
}

// A key counts only for the stage and turn it was typed in: one stamped with turn 4 goes once the
// count is 5, so typing ahead does not spill into a later turn.
void Host::DropStale() {
  auto stale = [](const QueuedKey& k) {
    return k.keysFor != GameCourse().keysFor || k.aimTurn != GameCourse().aimTurns;
  };
  std::erase_if(hostKeys_, stale);
  std::erase_if(guestKeys_, stale);
  if (!HostKeysPlay()) hostKeys_.clear();
}

bool Host::DeliverOne(InputSink& input) {
  std::vector<QueuedKey>* queue = QueueNow();
  if (!queue || queue->empty()) return false;
  // Copied and taken off the queue before it is handed over, since erasing ends the life of the
  // front element.
  const PcKey key = queue->front().key;
  queue->erase(queue->begin());
  input.Keystroke(key);
  return true;
}

// Hands the game at most one key a call, so that the next is judged against the stage the first
// one led to. A key already queued goes out at once, without waiting on the inner backend.
void Host::WaitEvents(TimeNs deadline, InputSink& input) {
  // Set before Absorb, which may welcome a peer: WelcomeLine carries this value.
  atKeyWait_ = WaitsForKey(deadline, input);
  Absorb();
  DropStale();
  if (WaitsForKey(deadline, input) && DeliverOne(input)) return;
  // Keys typed during the inner wait land in hostKeys_ through this wrapper; DeliverOne gets the
  // bare `input`, or they would come back into the queue.
  Keyboard keyboard(*this, input);
  inner_.WaitEvents(deadline, keyboard);
  // The link and the stage may both have changed during the wait, so events and stale keys are
  // dealt with again before a key is chosen.
  Absorb();
  DropStale();
  if (WaitsForKey(deadline, input)) DeliverOne(input);
}

// Waits until the link has sent everything or the patience runs out, then closes every peer in
// either case. With 25 ms and nothing flushed it sleeps 10, 10 and 5 ms.
void Host::Finish(TimeNs patienceNs) {
  const TimeNs until = inner_.Now() + patienceNs;
  while (!link_.Flushed() && inner_.Now() < until) {
    LinkEvent event;
    // Events are taken and thrown away: the game is over, so no join or key is acted on.
    while (link_.Take(event)) {
    }
    WaitAside(inner_, std::min(until, inner_.Now() + kFinishLookNs));
  }
  for (const auto& [peer, state] : peers_) link_.Close(peer);
}

// The peers get the lines first, whatever becomes of the file. The file's first error is kept in
// fileError_ and ends the writing to it, but the caller is given an empty result, so hosting goes
// on.
std::string HostOutput::Append(std::string_view lines) {
  host_.Line(lines);
  if (file_ && fileError_.empty()) {
    fileError_ = file_->Append(lines);
    // Only lines that were written count, by their newlines.
    if (fileError_.empty())
      fileLines_ += static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
  }
  return {};
}
