// SPDX-License-Identifier: GPL-2.0-or-later
// Where an online game's lines for the person at this side go: standard error in the window, the
// console in the page.
#pragma once

#include <string>

class Notices {
 public:
  virtual void Notice(const std::string& line) = 0;
  // The game ends for a reason nobody at this side chose (the host lost, a refusal), which
  // `line` says. Where a person looks at a window, it is shown there too, and waits for them.
  virtual void Ended(const std::string& line) { Notice(line); }

 protected:
  ~Notices() = default;
};
