// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/rejoin.h"

#include <algorithm>
#include <utility>

#include "net/wait_aside.h"

namespace {

// As many as the PC's type-ahead holds, like the host's queues.
constexpr size_t kMaxUnsentLines = 15;

}  // namespace

Rejoin::Rejoin(Backend& inner, std::unique_ptr<Link> first, Connect connect, Hello hello,
               std::string hostUrl)
    : BackendWrapper(inner),
      connect_(std::move(connect)),
      hello_(std::move(hello)),
      hostUrl_(std::move(hostUrl)),
      current_(std::move(first)) {}

void Rejoin::Connection::Send(int peer, const std::string& line) {
  if (owner_.state_ == State::kLive) {
    owner_.current_->Send(peer, line);
  } else if (owner_.unsent_.size() < kMaxUnsentLines) {
    owner_.unsent_.push_back(line);
  }
}

void Rejoin::Connection::Close(int peer) {
  owner_.closedHere_ = true;
  if (owner_.current_) owner_.current_->Close(peer);
}

void Rejoin::ShowStatus(std::string_view text) {
  status_ = text;
  if (state_ == State::kLive) inner_.ShowStatus(text);
}

void Rejoin::Status() {
  if (state_ == State::kLive) {
    inner_.ShowStatus(status_);
    return;
  }
  if (state_ == State::kGone) {
    inner_.ShowStatus("the connection to " + hostUrl_ + " was lost");
    return;
  }
  const TimeNs leftNs = std::max<TimeNs>(0, giveUpNs_ - inner_.Now());
  inner_.ShowStatus("the connection to " + hostUrl_ + " was lost; rejoining (" +
                    std::to_string((leftNs + 999'999'999) / 1'000'000'000) + " s left)");
}

void Rejoin::WaitEvents(TimeNs deadline, InputSink& input) {
  // No one else wakes the program for the next attempt, or for the end of the rejoining.
  if (state_ == State::kWaiting) deadline = std::min(deadline, nextAttemptNs_);
  if (state_ == State::kWaiting || state_ == State::kConnecting)
    deadline = std::min(deadline, giveUpNs_);
  inner_.WaitEvents(deadline, input);
}

void Rejoin::Lost(const std::string& why) {
  if (state_ == State::kLive) {
    why_ = why;
    giveUpNs_ = inner_.Now() + kRejoinForNs;
    noRoomAnswers_ = 0;
  }
  current_.reset();
  state_ = State::kWaiting;
  nextAttemptNs_ = inner_.Now() + kAttemptEveryNs;
  Status();
}

void Rejoin::Attempt() {
  state_ = State::kConnecting;
  skipped_ = 0;
  current_ = connect_();
  Status();
}

void Rejoin::Welcomed() {
  state_ = State::kLive;
  for (const std::string& line : unsent_) current_->Send(0, line);
  unsent_.clear();
  Status();
}

LinkEvent Rejoin::Next() {
  for (;;) {
    if (state_ == State::kGone) return {};
    const TimeNs now = inner_.Now();
    if ((state_ == State::kWaiting || state_ == State::kConnecting) && now >= giveUpNs_) {
      state_ = State::kGone;
      current_.reset();
      Status();
      if (noRoomAnswers_ < kNoRoomAnswers)
        why_ += "; it could not rejoin " + WithinSeconds(kRejoinForNs);
      return {LinkEvent::Kind::kClosed, 0, why_};
    }
    if (state_ == State::kWaiting) {
      if (now < nextAttemptNs_) return {};
      Attempt();
    }
    LinkEvent event = current_->Next();
    if (event.kind == LinkEvent::Kind::kNone) return {};
    if (state_ == State::kLive) {
      if (!RejoinsAfter(event)) return event;
      Lost(event.text);
    } else {
      Rejoining(event);
    }
  }
}

bool Rejoin::RejoinsAfter(const LinkEvent& event) {
  if (event.kind == LinkEvent::Kind::kLine) {
    ++lines_;
    ended_ = event.text.rfind("exit ", 0) == 0;
  }
  return event.kind == LinkEvent::Kind::kClosed && armed_ && !closedHere_ && !ended_;
}

void Rejoin::Rejoining(const LinkEvent& event) {
  switch (event.kind) {
    case LinkEvent::Kind::kOpened:
      current_->Send(0, HelloLine(hello_));
      return;
    case LinkEvent::Kind::kClosed:
      Lost(why_);
      return;
    case LinkEvent::Kind::kLine:
    case LinkEvent::Kind::kNone:
      break;
  }
  if (state_ == State::kConnecting) {
    const auto line = ParseHostLine(event.text);
    // The host may not have seen the old connection go yet, and say the seat is taken: the next
    // attempt may find it free.
    if (!line || line->kind != HostLine::Kind::kWelcome) {
      // No such room, said again, is the last word: a host always has its own room, and a
      // relay's room went with its host's connection (or its relay, whose codes another relay
      // behind the same nginx refuses), never to come back under the same code. Once alone it
      // may be a relay's refusal to look up so soon after a miss from the same address.
      if (line && line->kind == HostLine::Kind::kRefused && line->refusal == Refusal::kRoom &&
          ++noRoomAnswers_ == kNoRoomAnswers) {
        why_ += "; the room is gone";
        giveUpNs_ = inner_.Now();
      }
      current_->Close(0);
      return;
    }
    state_ = State::kSkipping;
  }
  if (++skipped_ >= lines_) Welcomed();
}
