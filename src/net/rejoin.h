// SPDX-License-Identifier: GPL-2.0-or-later
// A guest's connection to its host that, once the game has begun and the connection is lost,
// connects again by itself for a while: the host keeps its stream from the first line, so the
// guest says its hello again, takes the new welcome, drops the lines it had already and goes on
// with the rest. The live replayer above sees one connection that never broke, or its loss once
// the time for rejoining has run out. Keys typed meanwhile (a few) go up once it is back.
//
// It is also a backend wrapper, for two things the rejoining needs of the waits above it: a wait
// with no deadline ends by the next attempt's moment, and the status line says it is rejoining.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/link.h"
#include "net/protocol.h"
#include "platform/backend/backend_wrapper.h"

class Rejoin final : public BackendWrapper {
 public:
  using Connect = std::function<std::unique_ptr<Link>()>;
  static constexpr TimeNs kRejoinForNs = 60'000'000'000;
  static constexpr TimeNs kAttemptEveryNs = 1'000'000'000;
  // Attempts answered that there is no such room, in one loss, after which the room is gone.
  static constexpr int kNoRoomAnswers = 3;

  // `first` is the connection the guest joined with; `connect` makes a new one to the same host.
  Rejoin(Backend& inner, std::unique_ptr<Link> first, Connect connect, Hello hello,
         std::string hostUrl);

  // The connection as a link, for the handshake and the live replayer.
  Link& link() { return link_; }
  // The handshake is over, the game under way: a loss from now on is rejoined.
  void Arm() { armed_ = true; }

  void WaitEvents(TimeNs deadline, InputSink& input) override;
  void ShowStatus(std::string_view text) override;

 private:
  enum class State { kLive, kWaiting, kConnecting, kSkipping, kGone };
  class Connection final : public Link {
   public:
    explicit Connection(Rejoin& owner) : owner_(owner) {}
    LinkEvent Next() override { return owner_.Next(); }
    void Send(int peer, const std::string& line) override;
    void Close(int peer) override;
    bool Flushed() override { return !owner_.current_ || owner_.current_->Flushed(); }

   private:
    Rejoin& owner_;
  };

  LinkEvent Next();
  // Whether the live connection's `event` is a loss to rejoin after.
  bool RejoinsAfter(const LinkEvent& event);
  // A new connection's `event`, on the way back.
  void Rejoining(const LinkEvent& event);
  void Lost(const std::string& why);
  void Attempt();
  void Welcomed();
  void Status();

  Connect connect_;
  Hello hello_;
  std::string hostUrl_;
  std::unique_ptr<Link> current_;
  Connection link_{*this};
  State state_ = State::kLive;
  bool armed_ = false;
  bool closedHere_ = false;
  bool ended_ = false;     // the host's game has ended: its last line came
  int noRoomAnswers_ = 0;  // since the connection was lost
  size_t lines_ = 0;       // handed on, from the welcome on
  size_t skipped_ = 0;     // of those, on the new connection
  std::string why_;        // why the connection was lost
  TimeNs giveUpNs_ = 0;    // on the inner clock
  TimeNs nextAttemptNs_ = 0;
  std::vector<std::string> unsent_;  // this side's lines while it was away
  std::string status_;               // what the program above would show
};
