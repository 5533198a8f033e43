// SPDX-License-Identifier: GPL-2.0-or-later
// Two network namespaces of a test's own, joined by the delayed, lossy link of lossy_link.sh
// (50 ms +- 10 each way, 5 % of the frames lost): side 0 is 10.77.0.1, side 1 10.77.0.2. Made as
// the user who runs the test, in a user namespace; taken down with everything in it when it goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

class LossyLink {
 public:
  // What this machine lacks for the link, in a line (an unprivileged user may not make user and
  // network namespaces on every system); empty when it has all of it.
  static std::string Missing();

  // Its working files (the switches' sockets, its log) go into `dir`.
  explicit LossyLink(const std::string& dir);
  ~LossyLink();
  LossyLink(const LossyLink&) = delete;
  LossyLink& operator=(const LossyLink&) = delete;

  bool ok() const { return sides_[0] > 0 && sides_[1] > 0; }
  std::string log() const;
  // What runs a program on side 0 or side 1: GameProcess's prefix.
  std::vector<std::string> On(int side) const;

 private:
  bool ReadSides();
  std::string dir_;
  pid_t pid_ = -1;
  pid_t sides_[2] = {0, 0};
};

}  // namespace e2e
