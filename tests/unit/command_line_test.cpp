// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: every option in both spellings, the values each takes, and the lines that
// name what is wrong.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exit_codes.h"

// How a failed comparison shows the options (found by argument-dependent lookup).
std::ostream& operator<<(std::ostream& out, const Options& o) {
  // An unset level prints as 0, which cannot be mistaken for a real one because the parser refuses
  // --level 0; an unset language prints as (none). Indexes 1 and 2 of computerPlayers are the
  // players' own numbers, so index 0 stands for nobody and is left out.
  return out << "{help " << o.help << ", version " << o.version << ", fullscreen " << o.fullscreen
             << ", scale " << o.scale << ", computer " << o.computerPlayers[1]
             << o.computerPlayers[2] << ", level " << o.computerLevel.value_or(0) << ", record '"
             << o.recordPath << "', replay '" << o.replayPath << "', headless " << o.headless
             << ", language '" << o.language.value_or("(none)") << "'}";
}

namespace {

// Parses `args` with the command line as a trace for the failures that follow.
class Parsed {
 public:
  // Members are built in declaration order, so the trace is already in place when ParseCommandLine
  // runs and stays until this object goes out of scope. The trace's file and line point here and
  // not at a table row, so its text is what tells one case from another.
  explicit Parsed(std::vector<std::string_view> args)
      : trace_(__FILE__, __LINE__, Line(args)), line_(ParseCommandLine(args)) {}
  const CommandLine& operator*() const { return line_; }
  // Points into this object, so the result must not be kept longer than the Parsed it came from.
  const CommandLine* operator->() const { return &line_; }

 private:
  // Static, because it runs in the initialiser list before line_ exists. Arguments are joined by
  // single spaces without quotes: {"--host", "x y"} shows as "trajekton --host x y", the same as
  // three separate arguments would.
  static std::string Line(const std::vector<std::string_view>& args) {
    // The program's name is put in for the reader of the trace alone. The parser gets `args`
    // without it, and would take a leading bare word for an unexpected argument.
    std::string line = "trajekton";
    // The view is copied into a std::string because a string literal and a string_view cannot be
    // joined with +.
    for (std::string_view a : args) line += " " + std::string(a);
    return line;
  }
  ::testing::ScopedTrace trace_;
  // Must stay declared after trace_, or the parsing would run before the trace is set.
  CommandLine line_;
};

// Fields that a row does not name keep their defaults, so `expected` also says what the line must
// leave alone: {"--scale", "3"} expects scale 3 and no fullscreen, no recording and no language.
struct Good {
  // The views point at string literals, which last as long as the program, so copying a row or its
  // arguments is harmless.
  std::vector<std::string_view> args;
  Options expected;
};

// The rows mix "--name value" with "--name=value", and both must give the same options.
// Combinations stand beside single options because some options are accepted only together, such
// as --level with --computer or --headless with --replay.
TEST(CommandLine, GoodLinesGiveTheirOptions) {
  const std::vector<Good> cases = {
      {{}, {}},
      {{"--help"}, {.help = true}},
      {{"--version"}, {.version = true}},
      {{"--fullscreen"}, {.fullscreen = true}},
      {{"--scale", "3"}, {.scale = 3}},
      {{"--scale=1"}, {.scale = 1}},
      {{"--scale=16"}, {.scale = 16}},
      {{"--computer", "2"}, {.computerPlayers = {false, false, true}}},
      {{"--computer=1"}, {.computerPlayers = {false, true, false}}},
      {{"--computer=2,1"}, {.computerPlayers = {false, true, true}}},
      {{"--computer", "1,2", "--level=3"},
       {.computerPlayers = {false, true, true}, .computerLevel = 3}},
      {{"--level", "1", "--computer", "2"},
       {.computerPlayers = {false, false, true}, .computerLevel = 1}},
      {{"--record", "game.rec"}, {.recordPath = "game.rec"}},
      // A value that looks like an option is still the value when it follows a bare name.
      {{"--record", "--odd"}, {.recordPath = "--odd"}},
      {{"--record=a=b"}, {.recordPath = "a=b"}},
      {{"--replay=x.rec", "--headless"}, {.replayPath = "x.rec", .headless = true}},
      {{"--replay", "x.rec", "--scale", "2", "--fullscreen"},
       {.fullscreen = true, .scale = 2, .replayPath = "x.rec"}},
      {{"--lang", "en"}, {.language = "en"}},
      {{"--lang=cs"}, {.language = "cs"}},
      {{"--lang=sk", "--record", "x.rec"}, {.recordPath = "x.rec", .language = "sk"}},
      {{"--computer", "2", "--lang", "de"},
       {.computerPlayers = {false, false, true}, .language = "de"}},
      // The last of a repeated option counts, as in most GNU programs.
      {{"--scale=2", "--scale=4"}, {.scale = 4}},
      // --help answers even a line that would not run.
      {{"--headless", "--help"}, {.help = true, .headless = true}},
      {{"--host", "7000"}, {.hostAt = Endpoint{"", 7000}}},
      {{"--host=127.0.0.1:0", "--computer", "1", "--watchers", "0", "--record", "h.rec"},
       {.computerPlayers = {false, true, false},
        .recordPath = "h.rec",
        .hostAt = Endpoint{"127.0.0.1", 0},
        .maxWatchers = 0}},
      {{"--host", "ws://relay.example.org:7000"},
       {.hostVia = WebSocketUrl{"relay.example.org", 7000, ""}}},
      {{"--join", "ws://h:7000/k3m9x2qa", "--computer", "2"},
       {.computerPlayers = {false, false, true}, .joinUrl = WebSocketUrl{"h", 7000, "k3m9x2qa"}}},
      {{"--watch=ws://h:7000/k3m9x2qa", "--record", "w.rec"},
       {.recordPath = "w.rec", .watchUrl = WebSocketUrl{"h", 7000, "k3m9x2qa"}}},
      {{"--relay", "0.0.0.0:7000", "--allow-origin", "null", "--allow-origin=https://a.org"},
       {.relayAt = Endpoint{"0.0.0.0", 7000}, .allowedOrigins = {"null", "https://a.org"}}},
      // The link a host prints, pasted with the spaces around it.
      {{"--join", " http://h:7000/K3M9X2QA\n"}, {.joinUrl = WebSocketUrl{"h", 7000, "k3m9x2qa"}}},
      // A guest's --lang is its title's and messages' language; its game's is the host's.
      {{"--join", "ws://h:7000/k3m9x2qa", "--lang", "de"},
       {.joinUrl = WebSocketUrl{"h", 7000, "k3m9x2qa"}, .language = "de"}},
      {{"--watch", "ws://h:7000/k3m9x2qa", "--lang=sk"},
       {.watchUrl = WebSocketUrl{"h", 7000, "k3m9x2qa"}, .language = "sk"}},
      {{"--host", "http://relay.example.org:7000"},
       {.hostVia = WebSocketUrl{"relay.example.org", 7000, ""}}},
      {{"--host", "7000", "--page", "p.html"},
       {.hostAt = Endpoint{"", 7000}, .pagePath = "p.html"}},
      {{"--relay", "7000", "--page=p.html"}, {.relayAt = Endpoint{"", 7000}, .pagePath = "p.html"}},
      {{"--relay", "7000", "--tls-cert", "c.pem", "--tls-key", "k.pem"},
       {.relayAt = Endpoint{"", 7000}, .tls = TlsFiles{"c.pem", "k.pem"}}},
      {{"--join", "https://h/k3m9x2qa"}, {.joinUrl = WebSocketUrl{"h", 443, "k3m9x2qa", true}}},
      {{"--relay", "7000", "--max-rooms", "5000", "--rooms-per-address=1",
        "--connections-per-address", "9000", "--max-memory", "64", "--trust-proxy", "127.0.0.1",
        "--trust-proxy=::1"},
       {.relayAt = Endpoint{"", 7000},
        .maxRooms = 5000,
        .roomsPerAddress = 1,
        .connectionsPerAddress = 9000,
        .maxMemoryMb = 64,
        .trustedProxies = {"127.0.0.1", "::1"}}},
      {{"--relay", "127.0.0.1:7531", "--shard", "eu1"},
       {.relayAt = Endpoint{"127.0.0.1", 7531}, .shard = "eu1"}},
  };
  for (const Good& c : cases) {
    // A named object, not a temporary, so that the trace covers both checks below.
    const Parsed parsed(c.args);
    // An accepted line leaves the error empty. The check does not stop the test, so a refused line
    // shows its message as well as the options that differ.
    EXPECT_EQ(parsed->error, "");
    EXPECT_EQ(parsed->options, c.expected);
  }
}

// A line that must be refused, with the whole message expected for it; rewording a message in the
// parser means changing it here too.
struct Bad {
  std::vector<std::string_view> args;
  std::string error;
};

// Besides the wording, the rows fix which complaint wins when several would fit. A bad value comes
// before a missing companion: --level=4 is an invalid value, though --computer is absent too. A
// clash with --replay also comes first: --replay b --level 3 is told about the recording, not that
// --level needs --computer.
TEST(CommandLine, BadLinesNameWhatIsWrong) {
  // An equals sign with nothing after it gives an empty value, while a bare name at the end of the
  // line has none: "--scale=" is an invalid value '', but "--scale" needs a value. Limits are
  // tried just outside the range, such as 0 and 17 for --scale, 65 for --watchers and a name of 17
  // characters for --shard.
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
      {{"--replay", "b", "--level", "3"},
       "--level cannot be used with --replay (the recording holds the computer's keys)"},
      {{"--level", "3"}, "--level needs --computer LIST"},
      {{"--host", "x y"}, "invalid value 'x y' for --host ([ADDRESS:]PORT or http://RELAY:PORT)"},
      {{"--host", "ws://r:7000/k3m9x2qa"},
       "invalid value 'ws://r:7000/k3m9x2qa' for --host (http://RELAY:PORT)"},
      {{"--join", "ws://h:7000"}, "invalid value 'ws://h:7000' for --join (http://HOST:PORT/ROOM)"},
      {{"--watch", "h:7000/k3m9x2qa"},
       "invalid value 'h:7000/k3m9x2qa' for --watch (http://HOST:PORT/ROOM)"},
      {{"--page", "p.html"}, "--page needs --host [ADDRESS:]PORT or --relay"},
      {{"--host", "ws://r:7000", "--page", "p.html"},
       "--page needs --host [ADDRESS:]PORT or --relay"},
      {{"--relay", "7000", "--page="}, "empty file name for --page"},
      {{"--relay", "70000"}, "invalid value '70000' for --relay ([ADDRESS:]PORT)"},
      {{"--join", "ws://h:1/k3m9x2qa", "--host", "7000"},
       "--host, --join, --watch, --relay and --replay cannot be used together"},
      {{"--relay", "7000", "--replay", "x.rec"},
       "--host, --join, --watch, --relay and --replay cannot be used together"},
      {{"--watchers", "3"}, "--watchers needs --host"},
      {{"--watchers=65", "--host=1"},
       "invalid value '65' for --watchers (a whole number from 0 to 64)"},
      {{"--allow-origin", "null"}, "--allow-origin needs --relay"},
      {{"--max-rooms", "9"}, "--max-rooms needs --relay"},
      {{"--trust-proxy", "127.0.0.1", "--host", "1"}, "--trust-proxy needs --relay"},
      {{"--connections-per-address=2"}, "--connections-per-address needs --relay"},
      {{"--relay", "1", "--max-rooms", "0"},
       "invalid value '0' for --max-rooms (a whole number from 1 to 1048576)"},
      {{"--relay", "1", "--max-memory", "x"},
       "invalid value 'x' for --max-memory (a whole number from 1 to 1048576)"},
      {{"--relay", "1", "--trust-proxy", "nginx.local"},
       "invalid value 'nginx.local' for --trust-proxy (a numeric address)"},
      {{"--shard", "eu1"}, "--shard needs --relay"},
      {{"--relay", "1", "--shard", "EU1"}, "invalid value 'EU1' for --shard (1 to 16 of a-z, 0-9)"},
      {{"--relay", "1", "--shard="}, "invalid value '' for --shard (1 to 16 of a-z, 0-9)"},
      {{"--relay", "1", "--shard", "eu-1"},
       "invalid value 'eu-1' for --shard (1 to 16 of a-z, 0-9)"},
      {{"--relay", "1", "--shard", "0123456789abcdefg"},
       "invalid value '0123456789abcdefg' for --shard (1 to 16 of a-z, 0-9)"},
      {{"--allow-origin", "a b", "--relay", "1"},
       "invalid value 'a b' for --allow-origin (an origin such as https://example.org)"},
      {{"--relay", "7000", "--record", "x"},
       "--relay runs no game: it takes only the relay's own options"},
      {{"--relay", "7000", "--lang", "en"},
       "--relay runs no game: it takes only the relay's own options"},
      {{"--relay", "7000", "--tls-cert", "c.pem"}, "--tls-cert and --tls-key go together"},
      {{"--host", "7000", "--tls-key", "k.pem"}, "--tls-cert and --tls-key go together"},
      {{"--join", "https://h/k3m9x2qa", "--tls-cert", "c.pem", "--tls-key", "k.pem"},
       "--tls-cert needs --host [ADDRESS:]PORT or --relay"},
      {{"--watch", "ws://h:1/k3m9x2qa", "--computer", "2"},
       "--computer cannot be used with --watch (a watcher does not play)"},
      {{"--join", "ws://h:1/k3m9x2qa", "--computer", "1,2"},
       "--computer with --join plays player 2, the guest's seat: --computer 2"},
      {{"--lang", "fr"}, "invalid value 'fr' for --lang (cs, de, en or sk)"},
      {{"--lang=EN"}, "invalid value 'EN' for --lang (cs, de, en or sk)"},
      {{"--lang="}, "invalid value '' for --lang (cs, de, en or sk)"},
      {{"--lang"}, "option '--lang' needs a value"},
      {{"--replay", "b", "--lang", "en"},
       "--lang cannot be used with --replay (the recording names its language)"},
  };
  // The temporary Parsed lives until the comparison is done, so the error it lends out is still
  // there to be compared.
  for (const Bad& c : cases) EXPECT_EQ(Parsed(c.args)->error, c.error);
}

// The environment's language, as gettext reads it: the locale from LC_ALL, LC_MESSAGES or LANG,
// LANGUAGE's list before it unless the locale is C; the first of the game's languages, else cs.
TEST(CommandLine, LanguageOfTheEnvironmentInGettextsOrder) {
  struct Case {
    // A name missing from the map is an unset variable; a name with an empty text is set but
    // empty. The two reach the function differently, though both are expected to count as not set.
    std::map<std::string, std::string> environment;
    std::string language;
  };
  // Traced for LANG=fr_FR.UTF-8 with LANGUAGE=fr:sk_SK:en: the locale is not C, so the list is
  // read; fr is not a language of the game, sk_SK gives sk, and en is not reached. With
  // LANG=de_AT, LC_MESSAGES=en_GB and LC_ALL=sk_SK@euro, LC_ALL outranks the other two and gives
  // sk.
  const std::vector<Case> cases = {
      {{}, "cs"},
      {{{"LANG", "de_DE.UTF-8"}}, "de"},
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "en"}}, "cs"},  // the C locale: LANGUAGE ignored
      {{{"LANG", "POSIX"}, {"LANGUAGE", "sk"}}, "cs"},
      {{{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "fr:sk_SK:en"}}, "sk"},
      {{{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "fr::it"}}, "cs"},  // none of the four
      {{{"LANG", "de_AT.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, "en"},
      {{{"LANG", "de_AT"}, {"LC_MESSAGES", "en_GB"}, {"LC_ALL", "sk_SK@euro"}}, "sk"},
      {{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de"}}, "cs"},
      {{{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, "en"},  // set but empty: not set
      {{{"LANG", "cs_CZ.UTF-8"}, {"LANGUAGE", "en_US:de"}}, "en"},
  };
  for (const Case& c : cases) {
    // The lookup takes the place of getenv and follows its convention, a null pointer for an unset
    // name, so the result does not depend on the environment the tests run in. The pointer it
    // returns belongs to the case's map, which outlives the call.
    const std::string language = LanguageOfEnvironment([&c](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    });
    std::string where;
    // A failure shows the variables as NAME=value pairs, in the map's alphabetical order and not
    // in the order of precedence.
    for (const auto& [name, value] : c.environment) where += name + "=" + value + " ";
    EXPECT_EQ(language, c.language) << where;
  }
}

TEST(CommandLine, VersionNamesTheProgramItsVersionAndLicence) {
  const std::string text = VersionText();
  // rfind from position 0 can match only at the very start, so this is a "starts with" test.
  // TRAJEKTON_VERSION has to be a string literal to join its neighbours, and the newline after it
  // makes sure that nothing follows the version on that line.
  EXPECT_EQ(text.rfind("trajekton " TRAJEKTON_VERSION "\n", 0), 0u) << text;
  // The newline in front requires the licence to begin a line of its own.
  EXPECT_NE(text.find("\nLicense GPL-2.0-or-later"), std::string::npos) << text;
  // The Hershey fonts' licence: their acknowledgement goes with the program that embeds them.
  EXPECT_NE(text.find("originally created by\nDr. A. V. Hershey"), std::string::npos) << text;
}

TEST(CommandLine, UsageListsEveryOption) {
  const std::string text = UsageText();
  EXPECT_EQ(text.rfind("Usage: trajekton [OPTION]...\n", 0), 0u);
  // Written by hand, so a new option has to be added here to be checked. The two spaces put before
  // each entry when it is searched for keep a mention inside a sentence, after a single space,
  // from passing as the option's own line.
  for (const char* option : {"--fullscreen",
                             "--scale N",
                             "--computer LIST",
                             "--level 1|2|3",
                             "--lang LANG",
                             "--record FILE",
                             "--replay FILE",
                             "--headless",
                             "--host WHERE",
                             "--join URL",
                             "--watch URL",
                             "--watchers N",
                             "--relay [ADDRESS:]PORT",
                             "--allow-origin ORIGIN",
                             "--max-rooms N",
                             "--rooms-per-address N",
                             "--connections-per-address N",
                             "--max-memory MB",
                             "--trust-proxy ADDRESS",
                             "--shard NAME",
                             "--help",
                             "--version"})
    EXPECT_NE(text.find(std::string("  ") + option), std::string::npos) << option;
  // Every language there is a catalogue for.
  EXPECT_NE(text.find("the language of the game's texts: cs, de, en or sk\n"), std::string::npos)
      << text;
}

// The codes a documentation file lists: in the manual the `.B N` items of EXIT STATUS, in the
// README the first column of the table under "Exit codes".
std::set<int> DocumentedCodes(const std::string& path, const std::string& section,
                              const std::string& end, const std::regex& item) {
  std::ifstream file(path);
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value. If the file
  // does not open, the loop reads nothing and the empty set makes the caller's comparison fail as
  // well.
  EXPECT_TRUE(file) << path;
  std::set<int> codes;
  bool inside = false;
  for (std::string line; std::getline(file, line);) {
    // The whole line must equal the heading, so even a trailing space would keep the section from
    // being found and the set would stay empty. This comes before the test for `end` because the
    // heading itself begins with that prefix.
    if (line == section) {
      inside = true;
    } else if (inside && line.rfind(end, 0) == 0) {
      // The next heading of the same level ends the section. A deeper one does not: "### " does
      // not begin with "## ", nor ".SS" with ".SH".
      break;
    } else if (std::smatch m; inside && std::regex_match(line, m, item)) {
      // The pattern must match the whole line, and its first group is the number: "| 2 | text |"
      // gives 2, while a table's header or ruler has no digits there and is passed over. A code
      // listed twice counts once, as this is a set.
      codes.insert(std::stoi(m[1]));
    }
  }
  return codes;
}

// kExitCodeMeanings is the reference: its codes are collected while the help text is searched for
// them, and the same set is then compared with what the two documents list.
TEST(ExitCodes, HelpTheManualAndTheReadmeListEveryCodeAndNoOther) {
  std::set<int> codes;
  const std::string usage = UsageText();
  for (const ExitCodeMeaning& exit : kExitCodeMeanings) {
    codes.insert(exit.code);
    // The spaces around the number keep one code from being found inside another: "  2 " matches
    // neither 12 nor 20.
    EXPECT_NE(usage.find("  " + std::to_string(exit.code) + " "), std::string::npos) << exit.code;
  }
  // Comparing sets works in both directions: a code absent from the manual fails, and so does one
  // that the manual lists but the table does not have.
  EXPECT_EQ(DocumentedCodes(MANUAL_PAGE, ".SH EXIT STATUS", ".SH", std::regex(R"(\.B (\d+))")),
            codes);
  // In this pattern the bars are escaped because a plain one would mean "or"; the rest of the row,
  // after the first column, may be anything.
  EXPECT_EQ(DocumentedCodes(README_FILE, "## Exit codes", "## ", std::regex(R"(\| (\d+) \|.*)")),
            codes);
}

}  // namespace
