// SPDX-License-Identifier: GPL-2.0-or-later
#include "command_line.h"

#include <charconv>
#include <optional>

namespace {

// The error message for --scale follows this constant, but UsageText spells out "1 to 16" by hand;
// change both together.
constexpr int kMaxScale = 16;

// Accepts only text that is a number from end to end, with both bounds included. from_chars skips
// no blanks and takes no plus sign, so " 3" and "+3" fail, "3x" fails because its end is not
// reached, and empty or overflowing text comes back as an error.
std::optional<int> WholeNumber(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

// "1", "2", "1,2" or "2,1".
std::optional<std::array<bool, 3>> Players(std::string_view text) {
  std::array<bool, 3> players = {};
  for (;;) {
    const size_t comma = text.find(',');
    // With no comma left, substr takes the whole rest. "2,1" gives 2 on the first pass, is cut to
    // "1", and gives 1 on the second.
    const std::optional<int> player = WholeNumber(text.substr(0, comma), 1, 2);
    // The range check comes first, so the index stays inside the array. A repeat such as "1,1" is
    // refused, and so is "1,", whose second pass reads an empty text.
    if (!player || players[*player]) return std::nullopt;
    players[*player] = true;
    if (comma == std::string_view::npos) return players;
    text.remove_prefix(comma + 1);
  }
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// Checks and stores the value of one option that takes one; an error line, or empty.
std::string TakeValue(std::string_view name, std::string_view value, Options& options) {
  const std::string bad = "invalid value " + Quoted(value) + " for " + std::string(name);
  if (name == "--scale") {
    const std::optional<int> scale = WholeNumber(value, 1, kMaxScale);
    if (!scale) return bad + " (a whole number from 1 to " + std::to_string(kMaxScale) + ")";
    options.scale = *scale;
  } else if (name == "--computer") {
    const auto players = Players(value);
    if (!players) return bad + " (1, 2 or 1,2)";
    // Replaces the whole set: "--computer 1 --computer 2" leaves only player 2 to the computer.
    options.computerPlayers = *players;
  } else if (name == "--level") {
    const std::optional<int> level = WholeNumber(value, 1, 3);
    if (!level) return bad + " (1, 2 or 3)";
    // Only the two file options get this far, since the branches above refuse an empty value
    // themselves. An empty path can therefore mean "not given" everywhere else.
    options.computerLevel = *level;
  } else if (value.empty()) {
    return "empty file name for " + std::string(name);
  } else if (name == "--record") {
    options.recordPath = value;
  } else {
    // Reached by elimination, not by name: an option added to TakesValue without a branch of its
    // own above would be stored as the replay path.
    options.replayPath = value;
  }
  return {};
}

// Keep in step with the branches of TakeValue, which trusts that its name passed this test.
bool TakesValue(std::string_view name) {
  return name == "--scale" || name == "--computer" || name == "--level" || name == "--record" ||
         name == "--replay";
}

bool IsFlag(std::string_view name) {
  return name == "--help" || name == "--version" || name == "--fullscreen" || name == "--headless";
}

// A name it does not know changes nothing and reports nothing, so each name in IsFlag needs its
// line here.
void SetFlag(std::string_view name, Options& options) {
  if (name == "--help") options.help = true;
  if (name == "--version") options.version = true;
  if (name == "--fullscreen") options.fullscreen = true;
  if (name == "--headless") options.headless = true;
}

// Options that cannot go together.
std::string CheckCombination(const Options& options) {
  // Judged after every argument has been read, so "--headless --replay f" and "--replay f
  // --headless" come out the same.
  if (options.headless && options.replayPath.empty()) return "--headless needs --replay FILE";
  if (!options.replayPath.empty() && !options.recordPath.empty())
    return "--record and --replay cannot be used together";
  if (!options.replayPath.empty() && (options.computerPlayers[1] || options.computerPlayers[2]))
    return "--computer cannot be used with --replay (the recording holds the computer's keys)";
  return {};
}

}  // namespace

// Reads left to right and returns at the first error; `options` then still holds what was stored
// before it.
CommandLine ParseCommandLine(std::span<const std::string_view> args) {
  CommandLine result;
  Options& options = result.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const size_t equals = arg.find('=');
    // Splits at the first equals sign only: "--record=a=b" names the file "a=b". Without one,
    // `equals` is npos and the name is the whole argument.
    const std::string_view name = arg.substr(0, equals);
    // A single-dash argument such as "-h" stops here, while a bare "--" passes and is refused
    // below as an unknown option.
    if (!name.starts_with("--")) {
      result.error = "unexpected argument " + Quoted(arg);
      return result;
    }
    if (IsFlag(name)) {
      if (equals != std::string_view::npos) {
        result.error = "option " + Quoted(name) + " takes no value";
        return result;
      }
      SetFlag(name, options);
      continue;
    }
    if (!TakesValue(name)) {
      result.error = "unknown option " + Quoted(name);
      return result;
    }
    std::string_view value;
    // "--scale=" counts as a value that is empty, and the next argument is not taken in its place.
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Takes the next argument whatever it looks like, and steps past it so the loop does not
      // read it again: "--record --help" records to a file named "--help".
      value = args[++i];
    } else {
      result.error = "option " + Quoted(name) + " needs a value";
      return result;
    }
    result.error = TakeValue(name, value, options);
    if (!result.error.empty()) return result;
  }
  // --help and --version answer whatever else the line says.
  if (!options.help && !options.version) result.error = CheckCombination(options);
  return result;
}

// The ranges, the default level and the exit codes are plain text here, so a change to any of them
// in the code needs one here too.
std::string UsageText() {
  return "Usage: trajekton [OPTION]...\n"
         "A two-player artillery duel in a 640x480 VGA window.\n"
         "\n"
         "  --fullscreen        start in full screen (Alt+Enter or F11 switch back)\n"
         "  --scale N           start the window at N times 640x480 (1 to 16; default: the\n"
         "                      largest that fits the desktop)\n"
         "  --computer LIST     the computer plays player 1, 2 or both (1, 2 or 1,2)\n"
         "  --level 1|2|3       the computer's skill (default 2)\n"
         "  --record FILE       write the game to FILE as it runs, to replay it exactly;\n"
         "                      attach it to a problem report (FILE must not exist yet)\n"
         "  --replay FILE       play a recording back in the window at its own pace;\n"
         "                      K or closing the window ends it\n"
         "  --headless          with --replay: no window, as fast as possible, checking every\n"
         "                      recorded turn; prints the first divergence or \"matches\"\n"
         "  --help              show this help and exit\n"
         "  --version           show the version and exit\n"
         "\n"
         "Exit status: 0 quit from the menu, the window closed or a replay that matches;\n"
         "1 no display could be opened; 2 a bad command line or recording; 3 a replay that\n"
         "diverges; 4 the display lost while playing; 255 Ctrl+Break, SIGINT or SIGTERM.\n";
}

// TRAJEKTON_VERSION must be a macro for a string literal, because it is joined to its neighbours
// at compile time.
std::string VersionText() {
  return "trajekton " TRAJEKTON_VERSION
         "\n"
         "License GPL-2.0-or-later: GNU GPL version 2 or later.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n"
         "\n"
         // The Hershey fonts' licence asks for this acknowledgement wherever their data goes.
         "The stroked fonts are the Hershey Fonts. The Hershey Fonts were originally created by\n"
         "Dr. A. V. Hershey while working at the U. S. National Bureau of Standards. The format of\n"
         "the Font data in this distribution was originally created by James Hurt, Cognition, Inc.,\n"
         "900 Technology Park Drive, Billerica, MA 01821 (mit-eddie!ci-dandelion!hurt).\n"
         "The 8x8 font is Uni2-VGA8 of console-setup; console fonts are in the public domain.\n";
}
