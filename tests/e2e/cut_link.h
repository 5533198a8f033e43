// SPDX-License-Identifier: GPL-2.0-or-later
// A TCP forwarder on loopback between a game and its host, whose connections the test can cut
// at once (both ends closed, as a broken network would leave them) while it goes on taking new
// ones.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

class CutLink {
 public:
  // Forwards 127.0.0.1:port() to 127.0.0.1:`toPort`, from `from` (an address of 127.0.0.0/8)
  // where one is given: a client of its own to whatever listens there.
  explicit CutLink(int toPort, std::string from = "");
  ~CutLink();
  CutLink(const CutLink&) = delete;
  CutLink& operator=(const CutLink&) = delete;

  int port() const { return port_; }
  // Closes every connection forwarded so far; returns how many there were.
  int Cut();

 private:
  void Run();

  int toPort_ = 0;
  std::string from_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::mutex mutex_;  // guards pairs_
  std::vector<std::pair<int, int>> pairs_;
  std::thread thread_;
};

}  // namespace e2e
