// SPDX-License-Identifier: GPL-2.0-or-later
// A recording of one run of the program, as text: one event a line, everything that replaying the
// run exactly needs. The moments are the program's own logical clock (keyboard reads done), so a
// replay sees each key at the same point of the game whatever the machine's speed.
//
//   trajekton-recording 1           format and its version
//   program 1.0.0                   the version that recorded it
//   seed 43200000000000             a seed Randomize drew, in order
//   key 4 122 0 5310                a keystroke that entered the buffer: moment, character code,
//                                   scan code, milliseconds since the start (the pace in a window)
//   checkpoint 1 cbf29ce484222325   the frame's hash at the end of turn 1 (FNV-1a 64)
//   quit 17 0 9100                  a quit request from outside: moment, exit code, milliseconds
//   exit 0 cbf29ce484222325         the exit code and the frame's hash at exit; the last line
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc_key.h"

constexpr int kRecordingFormat = 1;

struct RecordedKey {
  uint64_t moment = 0;
  PcKey key;
  int64_t ms = 0;
  int line = 0;
};

struct RecordedQuit {
  uint64_t moment = 0;
  int exitCode = 0;
  int64_t ms = 0;
  size_t checkpointsBefore = 0;  // turns that ended before the request
  int line = 0;
};

struct Checkpoint {
  int turn = 0;
  uint64_t frameHash = 0;
  int line = 0;
};

struct Recording {
  std::string programVersion;
  std::vector<uint64_t> seeds;
  std::vector<RecordedKey> keys;
  std::optional<RecordedQuit> quit;
  std::vector<Checkpoint> checkpoints;
  int exitCode = 0;
  uint64_t exitFrameHash = 0;
  int exitLine = 0;
};

struct ParsedRecording {
  Recording recording;
  int errorLine = 0;  // 0: the text is a whole, well-formed recording
  std::string error;
};

ParsedRecording ParseRecording(std::string_view text);

// The lines a recorder writes, each with its line end.
std::string HeaderLines(std::string_view programVersion);
std::string SeedLine(uint64_t seed);
std::string KeyLine(uint64_t moment, PcKey key, int64_t ms);
std::string QuitLine(uint64_t moment, int exitCode, int64_t ms);
std::string CheckpointLine(int turn, uint64_t frameHash);
std::string ExitLine(int exitCode, uint64_t frameHash);

// FNV-1a 64 of the kScreenWidth x kScreenHeight colour indices.
uint64_t FrameHash(const uint8_t* pixels);
