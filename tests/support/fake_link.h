// SPDX-License-Identifier: GPL-2.0-or-later
// A link in memory, for driving a host, a guest or the relay in-process: the test puts in what
// the other side would send and reads what the side under test sent, line by line.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "net/link.h"

class FakeLink final : public Link {
 public:
  // What the other side does.
  void Open(int peer, const std::string& path = "") {
    events_.push_back({LinkEvent::Kind::kOpened, peer, path});
  }
  void Hear(int peer, const std::string& line) {
    events_.push_back({LinkEvent::Kind::kLine, peer, line});
  }
  void Lose(int peer, const std::string& why) {
    events_.push_back({LinkEvent::Kind::kClosed, peer, why});
  }
  bool Idle() const { return events_.empty(); }

  LinkEvent Next() override {
    if (events_.empty()) return {};
    LinkEvent event = events_.front();
    events_.pop_front();
    return event;
  }
  void Send(int peer, const std::string& line) override {
    if (!closed.count(peer)) sent[peer].push_back(line);
  }
  // As a real link does, the side under test hears of the close it asked for.
  void Close(int peer) override {
    if (closed.insert(peer).second) Lose(peer, "closed by this side");
  }
  void Admit(int peer, bool trusted) override { admitted[peer] = trusted; }
  bool Flushed() override { return true; }
  std::string AddressOf(int peer) override {
    const auto found = addresses.find(peer);
    return found == addresses.end() ? std::string() : found->second;
  }

  std::map<int, std::vector<std::string>> sent;  // by peer, in order
  std::set<int> closed;                          // peers the side under test closed
  std::map<int, bool> admitted;                  // and whether trusted
  std::map<int, std::string> addresses;          // whose each peer is, where a test says

 private:
  std::deque<LinkEvent> events_;
};
