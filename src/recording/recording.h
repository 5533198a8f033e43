// SPDX-License-Identifier: GPL-2.0-or-later
// A recording of one run of the program, as text: one event a line, everything that replaying the
// run exactly needs. The moments are the program's own logical clock (keyboard reads done), so a
// replay sees each key at the same point of the game whatever the machine's speed.
//
//   trajekton-recording 2           format and its version (1: frames hashed with FNV-1a 64,
//                                   2: with XXH3 64)
//   program 1.0.0                   the version that recorded it
//   language en                     the language of its texts (a recording without this line
//                                   is Czech, the original's)
//   seed 43200000000000             a seed Randomize drew, in order
//   key 4 122 0 5310                a keystroke that entered the buffer: moment, character code,
//                                   scan code, milliseconds since the start (the pace in a window)
//   checkpoint 1 cbf29ce484222325   the frame's hash at the end of turn 1
//   quit 17 0 9100                  a quit request from outside: moment, exit code, milliseconds
//   exit 0 cbf29ce484222325         the exit code and the frame's hash at exit; the last line
//
// Times are at most kMaxRecordedMs (some 31 years), so that any moment in nanoseconds fits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/texts.h"
#include "platform/pc_key.h"

// The format this program writes; it reads every one since the first.
constexpr int kRecordingFormat = 2;
constexpr int64_t kMaxRecordedMs = 1'000'000'000'000;

struct RecordedSeed {
  uint64_t value = 0;
  int line = 0;
};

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
  size_t seedsBefore = 0;        // seeds drawn before it
  int line = 0;
};

struct Checkpoint {
  int turn = 0;
  uint64_t frameHash = 0;
  int line = 0;
};

struct Recording {
  int format = kRecordingFormat;  // which hash its frames' hashes are
  std::string programVersion;
  std::string language = std::string(kOriginalLanguage);
  std::vector<RecordedSeed> seeds;
  std::vector<RecordedKey> keys;
  std::optional<RecordedQuit> quit;
  std::vector<Checkpoint> checkpoints;
  int exitCode = 0;
  uint64_t exitFrameHash = 0;
  int exitLine = 0;  // 0: none, the recording was cut short
  int lastLine = 0;  // the last whole line: the exit line, or where a recording cut short stops

  // Whether it runs to its exit line. One cut short (a crash, a power loss, a full disk) holds
  // the run up to its last whole line and replays as far as that.
  bool Complete() const { return exitLine != 0; }
};

struct ParsedRecording {
  Recording recording;
  int errorLine = 0;  // 0: the text is a well-formed recording, whole or cut short
  std::string error;  // one line; any text of the file in it is short and escaped
};

// The recording in `text`. Lines may end in CR LF as well. A last line without its end is what a
// write cut off: the recording stops before it.
ParsedRecording ParseRecording(std::string_view text);

// Reads a recording a line at a time, as ParseRecording reads a file and as an online game reads
// its host's stream while it arrives: every line checked the same way and added to `recording`.
class RecordingReader {
 public:
  // One whole line, without its line end: an error naming what is wrong with it, or empty.
  std::string Line(std::string_view line);
  const Recording& recording() const { return recording_; }
  Recording& recording() { return recording_; }
  int lines() const { return lines_; }
  // The exit line has been read: nothing may follow.
  bool ended() const { return recording_.exitLine != 0; }

 private:
  Recording recording_;
  int lines_ = 0;
  uint64_t lastMoment_ = 0;
  int64_t lastMs_ = 0;
};

// A line's fields, as the format separates them (one space each), for the lines an online game
// adds to it; and a field's decimal number no greater than `max`.
std::vector<std::string_view> SplitFields(std::string_view line);
std::optional<uint64_t> NumberField(std::string_view text, uint64_t max);

// The lines a recorder writes, each with its line end.
std::string HeaderLines(std::string_view programVersion, std::string_view language,
                        int format = kRecordingFormat);
std::string SeedLine(uint64_t seed);
std::string KeyLine(uint64_t moment, PcKey key, int64_t ms);
std::string QuitLine(uint64_t moment, int exitCode, int64_t ms);
std::string CheckpointLine(int turn, uint64_t frameHash);
std::string ExitLine(int exitCode, uint64_t frameHash);

// `text` as an error message may quote it: at most a few dozen characters, with anything but
// printable ASCII (control characters, the escape that starts a terminal's sequences, bytes
// above 127) and the backslash written as \xHH, and "..." where it was cut.
std::string Excerpt(std::string_view text);

// The hash of the kScreenWidth x kScreenHeight colour indices that recordings of `format` hold:
// FNV-1a 64 in format 1, XXH3 64 from format 2 on (some thirty times faster, at every turn's end
// of a replay and of an online guest).
uint64_t FrameHash(const uint8_t* pixels, int format);
