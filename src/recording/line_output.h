// SPDX-License-Identifier: GPL-2.0-or-later
// Where a recorder's lines go: a file (recording_file.h), or any stream that takes text a line at
// a time. A reader must never see half a line, so lines go out whole or not at all.
#pragma once

#include <string>
#include <string_view>

class LineOutput {
 public:
  virtual ~LineOutput() = default;
  // Appends `lines` (one or more, each with its line end) whole, or nothing of them: empty when
  // they are out, else why not (a full disk, say).
  virtual std::string Append(std::string_view lines) = 0;
};
