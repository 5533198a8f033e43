// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: every option in both spellings, the values each takes, and the lines that
// name what is wrong.

#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Parses `args` with the command line as a trace for the failures that follow.
class Parsed {
 public:
  explicit Parsed(std::vector<std::string_view> args)
      : trace_(__FILE__, __LINE__, Line(args)), line_(ParseCommandLine(args)) {}
  const CommandLine& operator*() const { return line_; }
  const CommandLine* operator->() const { return &line_; }

 private:
  static std::string Line(const std::vector<std::string_view>& args) {
    std::string line = "trajekton";
    for (std::string_view a : args) line += " " + std::string(a);
    return line;
  }
  ::testing::ScopedTrace trace_;
  CommandLine line_;
};

struct Good {
  std::vector<std::string_view> args;
  Options expected;
};

Options With(void (*set)(Options&)) {
  Options options;
  set(options);
  return options;
}

void ExpectSame(const Options& got, const Options& expected) {
  EXPECT_EQ(got.help, expected.help);
  EXPECT_EQ(got.version, expected.version);
  EXPECT_EQ(got.fullscreen, expected.fullscreen);
  EXPECT_EQ(got.scale, expected.scale);
  EXPECT_EQ(got.computerPlayers, expected.computerPlayers);
  EXPECT_EQ(got.computerLevel, expected.computerLevel);
  EXPECT_EQ(got.recordPath, expected.recordPath);
  EXPECT_EQ(got.replayPath, expected.replayPath);
  EXPECT_EQ(got.headless, expected.headless);
}

TEST(CommandLine, GoodLinesGiveTheirOptions) {
  const std::vector<Good> cases = {
      {{}, Options{}},
      {{"--help"}, With([](Options& o) { o.help = true; })},
      {{"--version"}, With([](Options& o) { o.version = true; })},
      {{"--fullscreen"}, With([](Options& o) { o.fullscreen = true; })},
      {{"--scale", "3"}, With([](Options& o) { o.scale = 3; })},
      {{"--scale=1"}, With([](Options& o) { o.scale = 1; })},
      {{"--scale=16"}, With([](Options& o) { o.scale = 16; })},
      {{"--computer", "2"}, With([](Options& o) {
         o.computerPlayers = {false, false, true};
       })},
      {{"--computer=1"}, With([](Options& o) {
         o.computerPlayers = {false, true, false};
       })},
      {{"--computer=2,1"}, With([](Options& o) {
         o.computerPlayers = {false, true, true};
       })},
      {{"--computer", "1,2", "--level=3"}, With([](Options& o) {
         o.computerPlayers = {false, true, true};
         o.computerLevel = 3;
       })},
      {{"--level", "1"}, With([](Options& o) { o.computerLevel = 1; })},
      {{"--record", "game.rec"}, With([](Options& o) { o.recordPath = "game.rec"; })},
      // A value that looks like an option is still the value when it follows a bare name.
      {{"--record", "--odd"}, With([](Options& o) { o.recordPath = "--odd"; })},
      {{"--record=a=b"}, With([](Options& o) { o.recordPath = "a=b"; })},
      {{"--replay=x.rec", "--headless"}, With([](Options& o) {
         o.replayPath = "x.rec";
         o.headless = true;
       })},
      {{"--replay", "x.rec", "--scale", "2", "--fullscreen"}, With([](Options& o) {
         o.replayPath = "x.rec";
         o.scale = 2;
         o.fullscreen = true;
       })},
      // The last of a repeated option counts, as in most GNU programs.
      {{"--scale=2", "--scale=4"}, With([](Options& o) { o.scale = 4; })},
      // --help answers even a line that would not run.
      {{"--headless", "--help"}, With([](Options& o) {
         o.headless = true;
         o.help = true;
       })},
  };
  for (const Good& c : cases) {
    const Parsed parsed(c.args);
    EXPECT_EQ(parsed->error, "");
    ExpectSame(parsed->options, c.expected);
  }
}

struct Bad {
  std::vector<std::string_view> args;
  std::string error;
};

TEST(CommandLine, BadLinesNameWhatIsWrong) {
  const std::vector<Bad> cases = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--frobnicate=1"}, "unknown option '--frobnicate'"},
      {{"-h"}, "unexpected argument '-h'"},
      {{"game.rec"}, "unexpected argument 'game.rec'"},
      {{"--scal", "2"}, "unknown option '--scal'"},
      {{"--scale"}, "option '--scale' needs a value"},
      {{"--record"}, "option '--record' needs a value"},
      {{"--fullscreen=yes"}, "option '--fullscreen' takes no value"},
      {{"--help=1"}, "option '--help' takes no value"},
      {{"--scale", "0"}, "invalid value '0' for --scale (a whole number from 1 to 16)"},
      {{"--scale=17"}, "invalid value '17' for --scale (a whole number from 1 to 16)"},
      {{"--scale=2x"}, "invalid value '2x' for --scale (a whole number from 1 to 16)"},
      {{"--scale="}, "invalid value '' for --scale (a whole number from 1 to 16)"},
      {{"--scale=-1"}, "invalid value '-1' for --scale (a whole number from 1 to 16)"},
      {{"--computer=3"}, "invalid value '3' for --computer (1, 2 or 1,2)"},
      {{"--computer=1,1"}, "invalid value '1,1' for --computer (1, 2 or 1,2)"},
      {{"--computer=1,"}, "invalid value '1,' for --computer (1, 2 or 1,2)"},
      {{"--computer="}, "invalid value '' for --computer (1, 2 or 1,2)"},
      {{"--level", "0"}, "invalid value '0' for --level (1, 2 or 3)"},
      {{"--level=4"}, "invalid value '4' for --level (1, 2 or 3)"},
      {{"--record="}, "empty file name for --record"},
      {{"--headless"}, "--headless needs --replay FILE"},
      {{"--record", "a", "--replay", "b"}, "--record and --replay cannot be used together"},
      {{"--replay", "b", "--computer", "1"},
       "--computer cannot be used with --replay (the recording holds the computer's keys)"},
  };
  for (const Bad& c : cases) EXPECT_EQ(Parsed(c.args)->error, c.error);
}

TEST(CommandLine, VersionNamesTheProgramItsVersionAndLicence) {
  const std::string text = VersionText();
  EXPECT_EQ(text.rfind("trajekton " TRAJEKTON_VERSION "\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nLicense GPL-2.0-or-later"), std::string::npos) << text;
  // The Hershey fonts' licence: their acknowledgement goes with the program that embeds them.
  EXPECT_NE(text.find("originally created by\nDr. A. V. Hershey"), std::string::npos) << text;
}

TEST(CommandLine, UsageListsEveryOption) {
  const std::string text = UsageText();
  EXPECT_EQ(text.rfind("Usage: trajekton [OPTION]...\n", 0), 0u);
  for (const char* option : {"--fullscreen", "--scale N", "--computer LIST", "--level 1|2|3",
                             "--record FILE", "--replay FILE", "--headless", "--help", "--version"})
    EXPECT_NE(text.find(std::string("  ") + option), std::string::npos) << option;
}

}  // namespace
