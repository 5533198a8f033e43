// SPDX-License-Identifier: GPL-2.0-or-later
// The recording format: what the recorder writes reads back the same, and every way a file can be
// wrong is named with its line.

#include "recording/recording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen.h"

namespace {

// The header of a recording without its language: Czech, as every recording before the
// translations was.
const std::string kHeader = "trajekton-recording 1\nprogram 1.0.0\n";

TEST(Recording, WhatTheRecorderWritesReadsBack) {
  const std::string text =
      HeaderLines("1.2.3", "de") + SeedLine(43200000000000) + KeyLine(0, {'z', 44}, 8518) +
      KeyLine(3, {0, 75}, 9000) + SeedLine(18446744073709551615ULL) + CheckpointLine(1, 0xff) +
      KeyLine(3, {'8', 9}, 9000) + QuitLine(7, 255, 12000) +
      CheckpointLine(2, 0x0123456789abcdefULL) + ExitLine(255, 0xfedcba9876543210ULL);
  const ParsedRecording parsed = ParseRecording(text);
  // An errorLine of 0 means the text parsed. This has to stop the test, because the checks below
  // index into what was read.
  ASSERT_EQ(parsed.errorLine, 0) << parsed.error;
  const Recording& r = parsed.recording;
  EXPECT_EQ(r.programVersion, "1.2.3");
  EXPECT_EQ(r.language, "de");
  ASSERT_EQ(r.seeds.size(), 2u);
  EXPECT_EQ(r.seeds[0].value, 43200000000000u);
  EXPECT_EQ(r.seeds[0].line, 4);
  // The largest 64-bit unsigned value: a parser going through a signed type would refuse or change
  // it.
  EXPECT_EQ(r.seeds[1].value, 18446744073709551615ULL);
  EXPECT_EQ(r.seeds[1].line, 7);
  ASSERT_EQ(r.keys.size(), 3u);
  EXPECT_EQ(r.keys[0].key, (PcKey{'z', 44}));
  EXPECT_EQ(r.keys[0].ms, 8518);
  EXPECT_EQ(r.keys[0].line, 5);
  EXPECT_EQ(r.keys[1].key, (PcKey{0, 75}));
  // The same moment and time as the key before it. Equal values are accepted; only going back is
  // an error.
  EXPECT_EQ(r.keys[2].moment, 3u);
  EXPECT_EQ(r.keys[2].line, 9);
  ASSERT_TRUE(r.quit);
  EXPECT_EQ(r.quit->moment, 7u);
  EXPECT_EQ(r.quit->exitCode, 255);
  // Counted where the quit line stands in the file: turn 1's checkpoint is above it and turn 2's
  // below, while both seeds have already come by then.
  EXPECT_EQ(r.quit->checkpointsBefore, 1u);
  EXPECT_EQ(r.quit->seedsBefore, 2u);
  ASSERT_EQ(r.checkpoints.size(), 2u);
  EXPECT_EQ(r.checkpoints[0].frameHash, 0xffu);
  EXPECT_EQ(r.checkpoints[1].turn, 2);
  EXPECT_EQ(r.checkpoints[1].line, 11);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.exitFrameHash, 0xfedcba9876543210ULL);
  EXPECT_EQ(r.exitLine, 12);
  EXPECT_EQ(r.lastLine, 12);
  EXPECT_TRUE(r.Complete());
}

// Fixed text rather than a round trip, which would still pass if writer and parser changed
// together and old files stopped reading. Hashes are padded to sixteen lowercase hex digits, so a
// hash of 1 is written as fifteen zeros and a 1, and a key's character is its decimal code.
TEST(Recording, LinesAreTheDocumentedText) {
  EXPECT_EQ(HeaderLines("1.0.0", "en"), "trajekton-recording 2\nprogram 1.0.0\nlanguage en\n");
  EXPECT_EQ(KeyLine(4, {122, 0}, 5310), "key 4 122 0 5310\n");
  EXPECT_EQ(CheckpointLine(1, 0xcbf29ce484222325ULL), "checkpoint 1 cbf29ce484222325\n");
  EXPECT_EQ(QuitLine(17, 0, 9100), "quit 17 0 9100\n");
  EXPECT_EQ(ExitLine(0, 1), "exit 0 0000000000000001\n");
}

// A whole recording's text with the first fault expected in it, the message compared word for
// word.
struct Broken {
  std::string text;
  int line;
  std::string error;
};

TEST(Recording, ABrokenFileIsNamedWithItsLine) {
  // A valid last line, so that the fault before it is the only one in the text.
  const std::string exit = "exit 0 0000000000000000\n";
  const std::vector<Broken> cases = {
      {"", 1, "empty file, not a Trajekton recording"},
      {"P6\n640 480\n", 1, "not a Trajekton recording"},
      {"trajekton-recording\n", 1, "not a Trajekton recording"},
      {"trajekton-recording 3\nprogram 9\n" + exit, 1,
       "recording format 3, this program reads 1 to 2"},
      {"trajekton-recording 0\nprogram 9\n" + exit, 1,
       "recording format 0, this program reads 1 to 2"},
      {"trajekton-recording 1\nprogram\n" + exit, 2, "'program VERSION' expected"},
      {"trajekton-recording 1\nprogram 1 0\n" + exit, 2, "'program VERSION' expected"},
      {"trajekton-recording 1\n", 2, "the recording is cut off within its header (truncated)"},
      {"trajekton-recording 1\nprogr", 2, "'program VERSION' expected"},
      {"trajekton-recording 1\nprogram 1", 2,
       "the recording is cut off within its header (truncated)"},
      {"trajekton-", 1, "not a Trajekton recording"},
      {kHeader + exit + "key 0 1 1 1\n", 4, "text after the exit line"},
      {kHeader + exit + "key 0", 4, "text after the exit line"},
      {kHeader + "\n" + exit, 3, "unknown event ''"},
      {kHeader + "jump 3\n" + exit, 3, "unknown event 'jump'"},
      // What the file says is quoted short and escaped: one line, no terminal sequence.
      {kHeader + "\x1b[2J\x1b]0;owned\x07\r\\\xff\n" + exit, 3,
       "unknown event '\\x1b[2J\\x1b]0;owned\\x07\\x0d\\x5c\\xff'"},
      {kHeader + std::string(1 << 20, 'y') + "\n" + exit, 3,
       "unknown event '" + std::string(40, 'y') + "...'"},
      {"trajekton-recording 1\x1b[31m\nprogram 1\n" + exit, 1,
       "recording format 1\\x1b[31m, this program reads 1 to 2"},
      {kHeader + "key 0 122 44\n" + exit, 3,
       "'key' takes a moment, a character code, a scan code and a time"},
      {kHeader + "key  0 122 44 1\n" + exit, 3,
       "'key' takes a moment, a character code, a scan code and a time"},
      {kHeader + "key 0 256 44 1\n" + exit, 3, "bad key code"},
      {kHeader + "key 0 -1 44 1\n" + exit, 3, "bad key code"},
      {kHeader + "key x 1 44 1\n" + exit, 3, "bad number"},
      {kHeader + "key 99999999999999999999 1 1 1\n" + exit, 3, "bad number"},
      // A moment in nanoseconds must fit beside any clock's reading.
      {kHeader + "key 0 1 1 4503599627370496\n" + exit, 3, "a time of more than 1000000000000 ms"},
      {kHeader + "quit 0 0 1000000000001\n" + exit, 3, "a time of more than 1000000000000 ms"},
      {kHeader + "key 5 1 1 1\nkey 4 1 1 1\n" + exit, 4, "the moment goes back"},
      {kHeader + "key 5 1 1 10\nkey 5 1 1 9\n" + exit, 4, "the time goes back"},
      {kHeader + "seed\n" + exit, 3, "'seed' takes one number"},
      {kHeader + "seed 0x10\n" + exit, 3, "bad number"},
      {kHeader + "checkpoint 2 0000000000000000\n" + exit, 3, "turn 2 where turn 1 was due"},
      {kHeader + "checkpoint 1 000000000000000\n" + exit, 3, "bad turn or frame hash"},
      {kHeader + "checkpoint 1 000000000000000G\n" + exit, 3, "bad turn or frame hash"},
      {kHeader + "checkpoint 1 000000000000000A\n" + exit, 3, "bad turn or frame hash"},
      {kHeader + "quit 1 0 1\nquit 2 0 2\n" + exit, 4, "a second quit request"},
      {kHeader + "quit 1 256 1\n" + exit, 3, "bad exit code"},
      {kHeader + "exit 0\n", 3, "'exit' takes an exit code and a frame hash"},
      {kHeader + "exit -1 0000000000000000\n", 3, "bad exit code or frame hash"},
      {kHeader + "language fr\n" + exit, 3, "'language' takes one of cs, de, en or sk"},
      {kHeader + "language\n" + exit, 3, "'language' takes one of cs, de, en or sk"},
      {kHeader + "language en sk\n" + exit, 3, "'language' takes one of cs, de, en or sk"},
      // The language belongs to the header: after the first event it is none.
      {kHeader + "seed 1\nlanguage en\n" + exit, 4, "unknown event 'language'"},
      {kHeader + "language en\nlanguage en\n" + exit, 4, "unknown event 'language'"},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedRecording parsed = ParseRecording(c.text);
    EXPECT_EQ(parsed.errorLine, c.line);
    EXPECT_EQ(parsed.error, c.error);
  }
}

// kHeader names no language and gets "cs"; the second half shows that a language line replaces
// that default.
TEST(Recording, ARecordingWithoutItsLanguageIsCzech) {
  const ParsedRecording parsed = ParseRecording(kHeader + "exit 0 0000000000000000\n");
  ASSERT_EQ(parsed.errorLine, 0) << parsed.error;
  EXPECT_EQ(parsed.recording.language, "cs");
  const ParsedRecording english =
      ParseRecording(HeaderLines("1.0.0", "en") + "exit 0 0000000000000000\n");
  ASSERT_EQ(english.errorLine, 0) << english.error;
  EXPECT_EQ(english.recording.language, "en");
}

// A recording cut short (a crash, a power loss, a full disk) holds the run up to its last whole
// line: a line without its end is one that a write cut off.
TEST(Recording, ARecordingCutShortStopsAtItsLastWholeLine) {
  struct Cut {
    std::string text;
    // The last line that ended in a newline, header included: kHeader alone gives 2, and a seed
    // and a key after it give 4.
    int lastLine;
    size_t keys;
  };
  // The partial key line is dropped without being reported as malformed. The last case has every
  // digit of its exit line but no newline, and still does not count as ended.
  const std::vector<Cut> cases = {
      {kHeader, 2, 0},
      {kHeader + "seed 7\nkey 0 122 44 1\n", 4, 1},
      {kHeader + "seed 7\nkey 0 122 44 1\nkey 1 1", 4, 1},
      {kHeader + "seed 7\nkey 0 122 44 1\nexit 0 00000000", 4, 1},
      {kHeader + "seed 7\nkey 0 122 44 1\nexit 0 0000000000000000", 4, 1},
  };
  for (const Cut& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedRecording parsed = ParseRecording(c.text);
    ASSERT_EQ(parsed.errorLine, 0) << parsed.error;
    // Being cut off after the header is no parse error, so a caller learns of it only from
    // Complete().
    EXPECT_FALSE(parsed.recording.Complete());
    EXPECT_EQ(parsed.recording.lastLine, c.lastLine);
    EXPECT_EQ(parsed.recording.keys.size(), c.keys);
  }
}

// The carriage return must go before the fields are read: left in place it would become part of
// the version, and would make the exit hash seventeen characters long instead of sixteen.
TEST(Recording, LinesEndingInCarriageReturnsReadAsPlainOnes) {
  const std::string text =
      "trajekton-recording 1\r\nprogram 1.0.0\r\nseed 7\r\n"
      "key 0 122 44 1\r\nexit 0 00000000000000ff\r\n";
  const ParsedRecording parsed = ParseRecording(text);
  ASSERT_EQ(parsed.errorLine, 0) << parsed.error;
  EXPECT_EQ(parsed.recording.programVersion, "1.0.0");
  EXPECT_EQ(parsed.recording.seeds.at(0).value, 7u);
  EXPECT_EQ(parsed.recording.keys.at(0).ms, 1);
  EXPECT_EQ(parsed.recording.exitFrameHash, 0xffu);
  EXPECT_TRUE(parsed.recording.Complete());
}

// Format 1's frames are hashed with FNV-1a 64, later ones with XXH3 64 (the values here are the
// system's xxHash library's own for the same bytes).
TEST(Recording, FrameHashIsThatOfTheRecordingsFormat) {
  // FrameHash is given no length, so the buffer has to hold a whole screen at one byte per pixel.
  std::vector<uint8_t> blank(kScreenWidth * kScreenHeight, 0);
  std::vector<uint8_t> stripes(blank.size());
  // Values 0 to 15 over and over, so that the hash also depends on the bytes' values and not just
  // on the frame's size.
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = static_cast<uint8_t>(i % 16);
  struct Case {
    // A reference, not a copy: the two frames above must outlive the cases.
    const std::vector<uint8_t>& frame;
    int format;
    uint64_t hash;
  };
  // Each frame is hashed under both formats, so a format number that was ignored would fail two of
  // the four.
  const Case cases[] = {
      {blank, 1, 0x156ed4086987e325ULL},
      {stripes, 1, 0xa2537cff55079325ULL},
      {blank, 2, 0x221f2123042fb5ceULL},
      {stripes, 2, 0x9ee606bbd6cb9180ULL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameHash(c.frame.data(), c.format), c.hash) << "format " << c.format;
  }
}

// The format of the header decides the hash a replay checks with; this program writes the
// newest, and reads every one since the first.
TEST(Recording, TheFormatIsReadFromTheHeader) {
  // Has no language line, which is accepted under format 2 as well as format 1.
  const std::string rest = "program 1.0.0\nexit 0 0000000000000000\n";
  for (const int format : {1, 2}) {
    const ParsedRecording parsed =
        ParseRecording("trajekton-recording " + std::to_string(format) + "\n" + rest);
    ASSERT_EQ(parsed.errorLine, 0) << parsed.error;
    EXPECT_EQ(parsed.recording.format, format);
  }
  // Ties the writer to the newest format: raising the number in HeaderLines has to be matched here
  // and in the loop above.
  EXPECT_EQ(
      ParseRecording(HeaderLines("1.0.0", "en") + "exit 0 0000000000000000\n").recording.format, 2);
}

}  // namespace
