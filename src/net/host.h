// SPDX-License-Identifier: GPL-2.0-or-later
// The host of an online game: a backend around the real one that runs the game for everyone. Its
// recorder's lines (through a HostOutput) are the stream, sent to every guest as they are written
// and kept, from the first, for those who join later. It decides which keys reach the
// game, and when:
//   - only when the game waits for a key with no deadline on an empty buffer (WaitsForKey), one
//     key at a time, so that the guests, who replay the stream by order and not by moment, see
//     every key at the same point of the game;
//   - in the menu (its fields and the information screen) and on player 1's turns, the host's own
//     keys; on player 2's turns the player's, whose keys come with the aiming turn they were typed
//     in; the host's keyboard plays player 2 too while no player is seated;
//   - keys typed for another stage (during a flight, say) are dropped, never kept for the next
//     turn: at one keyboard they would be, and online that would let a player aim for the other.
// Every guest is treated as hostile: a malformed line, or a key that could not have been typed
// by an honest guest, closes that connection alone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/course.h"
#include "net/link.h"
#include "net/notices.h"
#include "net/protocol.h"
#include "platform/backend/backend_wrapper.h"
#include "recording/line_output.h"

struct HostSettings {
  std::string version;          // this program's; a guest's must be the same
  std::string room;             // the code a guest must name
  std::string joinUrl;          // where guests join, for the status line
  int maxWatchers = 8;          // watchers at once
  bool computerPlays2 = false;  // the computer at the host's keyboard plays an empty seat 2
  Notices* notices = nullptr;   // told, a line each, as things happen
};

class Host final : public BackendWrapper {
 public:
  static constexpr int kHostSeat = 1;
  static constexpr int kGuestSeat = 2;

  Host(Backend& inner, Link& link, HostSettings settings);

  // Once the program has ended and the recorder has written its last lines: lets the stream go
  // out (within `patienceNs` of the inner backend's clock), then closes every connection.
  void Finish(TimeNs patienceNs);

  bool Open() override;
  void WaitEvents(TimeNs deadline, InputSink& input) override;
  // What the recorder writes: whole lines, each with its line end.
  void Line(std::string_view lines);

  // For tests: the stream so far, a line each without its line end; whether a player is seated.
  const std::vector<std::string>& stream() const { return stream_; }
  bool playerSeated() const { return player_ != 0; }

 private:
  // A key waiting to go into the game, with the stage it was typed for.
  struct QueuedKey {
    PcKey key;
    KeysFor keysFor = KeysFor::kNobody;
    uint32_t aimTurn = 0;
  };
  enum class PeerState { kPending, kPlayer, kWatcher };
  class Keyboard;

  void Absorb();
  void Opened(int peer, const std::string& path);
  // A line from `peer`, handed on by its kind to the Receive* that deals with it.
  void Heard(int peer, const std::string& text);
  void ReceiveHello(int peer, const Hello& hello);
  void ReceiveKey(int peer, uint32_t turn, PcKey key);
  void ReceiveBye(int peer, const std::string& why);
  std::optional<Refusal> RefusalFor(const Hello& hello) const;
  void Welcomed(int peer, PeerState state, int seat);
  void Gone(int peer, const std::string& why);
  template <typename Owner>
  friend void DispatchEvents(Link& link, Owner& owner);
  // Closes `peer` for breaking the rules (`why`); a seated player leaves its seat.
  void Drop(int peer, const std::string& why);
  // Seat 2 empties, for the reason `what`, and the host's side plays it.
  void Unseat(const std::string& what);
  // Whether the host's own keys play now; and the queue whose keys go in now, if any.
  bool HostKeysPlay() const;
  std::vector<QueuedKey>* QueueNow();
  // The state of `peer`, nullptr for one this host does not know.
  PeerState* Find(int peer);
  void DropStale();
  bool DeliverOne(InputSink& input);
  void Tell(const std::string& what);

  Link& link_;
  HostSettings settings_;
  std::vector<std::string> stream_;
  // Flat containers: a few entries each, and in the page every kind of container is code to
  // download.
  std::vector<std::pair<int, PeerState>> peers_;
  int player_ = 0;  // the peer in player 2's seat; 0: none
  std::vector<QueuedKey> hostKeys_;
  std::vector<QueuedKey> guestKeys_;
  std::string state_;  // what the status line says after the address
  // The game waits for a key with no deadline on an empty buffer: a guest welcomed now has seen
  // all there is to see once the stream's keys are through.
  bool atKeyWait_ = false;
};

// A host's recorder writes here: to the host's stream, and to the file of --record when there is
// one. A file that cannot take a line (a full disk) is written no more, and the stream goes on.
class HostOutput final : public LineOutput {
 public:
  HostOutput(Host& host, std::unique_ptr<LineOutput> file) : host_(host), file_(std::move(file)) {}
  std::string Append(std::string_view lines) override;
  // Why the file stopped, and its whole lines until then.
  const std::string& fileError() const { return fileError_; }
  int fileLines() const { return fileLines_; }

 private:
  Host& host_;
  std::unique_ptr<LineOutput> file_;
  std::string fileError_;
  int fileLines_ = 0;
};
