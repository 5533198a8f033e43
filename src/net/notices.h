// SPDX-License-Identifier: GPL-2.0-or-later
// Where an online game's lines for the person at this side go: standard error in the window, the
// console in the page.
#pragma once

#include <string>

class Notices {
 public:
  virtual void Notice(const std::string& line) = 0;

 protected:
  ~Notices() = default;
};
