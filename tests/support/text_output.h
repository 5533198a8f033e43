// SPDX-License-Identifier: GPL-2.0-or-later
// A recorder's lines kept in memory, for tests that look at a recording without a file.
#pragma once

#include <string>
#include <string_view>

#include "recording/line_output.h"

class TextOutput final : public LineOutput {
 public:
  explicit TextOutput(std::string& text) : text_(text) {}
  std::string Append(std::string_view lines) override {
    text_ += lines;
    return {};
  }

 private:
  std::string& text_;
};
