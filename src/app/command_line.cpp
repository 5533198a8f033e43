// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "game/texts.h"
#include "platform/exit_codes.h"

namespace {

// Turns the program's arguments into an Options value or one line of error text, and writes the
// texts for --help and --version. A single table holds, for each option, its name, the value it
// takes, its help and the function that sets it; ParseCommandLine looks options up there and
// UsageText prints it. Values are checked one by one as they are read. Rules between options are
// checked after the last argument, since they must not depend on the order in which options were
// typed. A separate function picks a language from environment variables, which it reads through a
// function its caller passes in.
constexpr int kMaxScale = 16;
// The help lines in kOptions spell these limits out as text ("1 to 16", "0 to 64"), so a change
// here needs the same change there. The error messages are built from the constants and follow by
// themselves.
constexpr int kMaxWatchers = 64;

// Empty unless the whole text is a decimal number within `low` and `high`, both included.
// from_chars takes no leading blank or "+", ignores the locale, and reports empty text and
// overflow as errors.
std::optional<int> WholeNumber(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops without an error at the first character that is no digit, so "12x" gives 12
  // with `end` at the "x". Comparing `end` with the end of the text is what refuses it.
  if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

// "1", "2", "1,2" or "2,1".
std::optional<std::array<bool, 3>> Players(std::string_view text) {
  // Indexed by player number, so element 0 is never set and 1 and 2 stand for the players.
  std::array<bool, 3> players = {};
  for (;;) {
    // Without a comma this is npos, and substr(0, npos) is then the whole rest. "1,2" gives "1",
    // leaves "2", and ends on the second pass with both players set.
    const size_t comma = text.find(',');
    const std::optional<int> player = WholeNumber(text.substr(0, comma), 1, 2);
    // A player named twice ("1,1") is refused, and so is an empty item: "1," leaves empty text for
    // the second pass, which is no number.
    if (!player || players[*player]) return std::nullopt;
    players[*player] = true;
    if (comma == std::string_view::npos) return players;
    text.remove_prefix(comma + 1);
  }
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// Puts together one line, for example: invalid value '4' for --level (1, 2 or 3).
std::string Invalid(std::string_view name, std::string_view value, std::string_view expected) {
  return "invalid value " + Quoted(value) + " for " + std::string(name) + " (" +
         std::string(expected) + ")";
}

// A file name option's value, which cannot be empty.
std::string FileName(std::string_view name, std::string_view value, std::string& path) {
  // An empty path in Options means that the option was not given, which the combination checks
  // rely on, so an empty name must not get through as a value. On an error `path` keeps what it
  // held.
  if (value.empty()) return "empty file name for " + std::string(name);
  path = value;
  return {};
}

// A relay's limit: a whole number from `low` to `high`.
std::string Limit(std::string_view name, std::string_view value, int low, int high,
                  std::optional<int>& limit) {
  // Written even when the value is refused: `limit` is then empty. A good value leaves it set,
  // which is how CheckOnline knows that the option was given.
  limit = WholeNumber(value, low, high);
  if (!limit)
    return Invalid(name, value,
                   "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
  return {};
}

// "http://HOST:PORT/ROOM" or "ws://HOST:PORT/ROOM" (`room`: with a room code; else without one).
std::string Url(std::string_view name, std::string_view value, bool room,
                std::optional<WebSocketUrl>& url) {
  const auto parsed = ParseWebSocketUrl(value);
  // With `room` true an address without a room code is refused, with `room` false one that has a
  // code. `url` is written only after this test.
  if (!parsed || parsed->room.empty() != !room)
    return Invalid(name, value, room ? "http://HOST:PORT/ROOM" : "http://RELAY:PORT");
  url = parsed;
  return {};
}

// One row of the options table: its name, the value it takes, what --help says of it, and how it
// is set: from its value, checked, into the options; an error line, or empty. A flag takes no
// value.
struct OptionRow {
  std::string_view name;
  std::string_view valueName;  // empty: a flag
  std::string_view help;       // --help's lines for it, broken with '\n'
  // A plain function pointer, which a lambda without captures converts to; this lets the table be
  // constexpr. `name` is passed in so that one helper can word the errors of several options.
  std::string (*set)(std::string_view name, std::string_view value, Options& options) = nullptr;
  bool IsFlag() const { return valueName.empty(); }
};

// UsageText prints the rows in this order. The number of rows is deduced, so a new option needs
// only a row here, and a rule in CheckOnline or CheckCombination if it does not go with some
// others. The setters return std::string() rather than {} because a lambda's return type is
// deduced from its return statements.
constexpr std::array kOptions = {
    OptionRow{"--fullscreen", "", "start in full screen (Alt+Enter or F11 switch back)",
              [](std::string_view, std::string_view, Options& o) {
                o.fullscreen = true;
                return std::string();
              }},
    OptionRow{"--scale", "N",
              "start the window at N times 640x480 (1 to 16; default, and\n"
              "when N does not fit: the largest that fits the desktop)",
              [](std::string_view name, std::string_view value, Options& o) {
                const std::optional<int> scale = WholeNumber(value, 1, kMaxScale);
                if (!scale)
                  return Invalid(name, value,
                                 "a whole number from 1 to " + std::to_string(kMaxScale));
                o.scale = *scale;
                return std::string();
              }},
    OptionRow{"--computer", "LIST", "the computer plays player 1, 2 or both (1, 2 or 1,2)",
              [](std::string_view name, std::string_view value, Options& o) {
                const auto players = Players(value);
                if (!players) return Invalid(name, value, "1, 2 or 1,2");
                // Replaces the whole set rather than adding to it: "--computer 1 --computer 2"
                // leaves only player 2 to the computer, while "--computer 1,2" gives it both.
                o.computerPlayers = *players;
                return std::string();
              }},
    OptionRow{"--level", "1|2|3", "the computer's skill (default 2)",
              [](std::string_view name, std::string_view value, Options& o) {
                const std::optional<int> level = WholeNumber(value, 1, 3);
                if (!level) return Invalid(name, value, "1, 2 or 3");
                o.computerLevel = *level;
                return std::string();
              }},
    OptionRow{"--lang", "LANG",
              "the language of the game's texts: {languages}\n"
              "and of online play's title and messages (with --join or\n"
              "--watch, only of those: the texts are the host's)\n"
              "(default: the environment's, as LANGUAGE, LC_ALL, LC_MESSAGES\n"
              "and LANG name it; else cs, the original's Czech)",
              [](std::string_view name, std::string_view value, Options& o) {
                if (!IsLanguage(value)) return Invalid(name, value, LanguageList());
                o.language = value;
                return std::string();
              }},
    OptionRow{"--record", "FILE",
              "write the game to FILE as it runs, to replay it exactly;\n"
              "attach it to a problem report (FILE must not exist yet);\n"
              "a full disk stops it at its last whole line (exit status 6)",
              [](std::string_view name, std::string_view value, Options& o) {
                // Parsing looks only at whether the name is empty, not at whether FILE exists.
                return FileName(name, value, o.recordPath);
              }},
    OptionRow{"--replay", "FILE",
              "play a recording back in the window at its own pace;\n"
              "K or closing the window ends it; one cut short plays up to\n"
              "where it stops",
              [](std::string_view name, std::string_view value, Options& o) {
                return FileName(name, value, o.replayPath);
              }},
    OptionRow{"--headless", "",
              "with --replay: no window, as fast as possible, checking every\n"
              "recorded turn; prints the first divergence or \"matches\"\n"
              "(\"matches up to line N\" for a recording cut short)",
              [](std::string_view, std::string_view, Options& o) {
                o.headless = true;
                return std::string();
              }},
    OptionRow{"--host", "WHERE",
              "host an online game: [ADDRESS:]PORT listens there (PORT 0:\n"
              "any free one); http://RELAY:PORT hosts through a relay. Prints\n"
              "the link to send, http://ADDRESS:PORT/ROOM, which a browser\n"
              "opens and --join takes",
              [](std::string_view name, std::string_view value, Options& o) {
                // "://" tells the two forms apart. An address with a scheme goes into hostVia and
                // must have no room code; anything else is read as an endpoint to listen at, into
                // hostAt. CheckOnline treats either one as hosting.
                if (value.find("://") != std::string_view::npos)
                  return Url(name, value, false, o.hostVia);
                o.hostAt = ParseEndpoint(value);
                if (!o.hostAt) return Invalid(name, value, "[ADDRESS:]PORT or http://RELAY:PORT");
                return std::string();
              }},
    OptionRow{"--join", "URL", "play player 2 in the online game at URL (http://.../ROOM)",
              [](std::string_view name, std::string_view value, Options& o) {
                return Url(name, value, true, o.joinUrl);
              }},
    OptionRow{"--watch", "URL", "watch the online game at URL; the keys do not play",
              [](std::string_view name, std::string_view value, Options& o) {
                return Url(name, value, true, o.watchUrl);
              }},
    OptionRow{"--watchers", "N", "with --host: let up to N watch (0 to 64, default 8)",
              [](std::string_view name, std::string_view value, Options& o) {
                o.maxWatchers = WholeNumber(value, 0, kMaxWatchers);
                // Tests whether there is a number, not whether it is zero: "--watchers 0" is a
                // valid value and counts as given.
                if (!o.maxWatchers)
                  return Invalid(name, value,
                                 "a whole number from 0 to " + std::to_string(kMaxWatchers));
                return std::string();
              }},
    OptionRow{"--relay", "[ADDRESS:]PORT",
              "run a relay there for hosts that cannot be reached and for\n"
              "web pages: no game, no window; SIGTERM ends it",
              [](std::string_view name, std::string_view value, Options& o) {
                o.relayAt = ParseEndpoint(value);
                if (!o.relayAt) return Invalid(name, value, "[ADDRESS:]PORT");
                return std::string();
              }},
    OptionRow{"--allow-origin", "ORIGIN",
              "with --relay: let web pages from ORIGIN in (as the browser\n"
              "says it, e.g. https://example.org, or null for a file);\n"
              "may be given more than once",
              [](std::string_view name, std::string_view value, Options& o) {
                // Each character looked at by itself: in the page, find_first_of's call through
                // a pointer would count this among the functions that can sleep.
                const bool spaced = std::any_of(value.begin(), value.end(), [](char c) {
                  return c == ' ' || c == '\t' || c == ',';
                });
                // Up to 200 characters pass. Each use of the option adds one origin, so a blank,
                // tab or comma, which could part several, is refused within one.
                if (value.empty() || value.size() > 200 || spaced)
                  return Invalid(name, value, "an origin such as https://example.org");
                o.allowedOrigins.emplace_back(value);
                return std::string();
              }},
    OptionRow{"--page", "FILE",
              "with --host PORT or --relay: give browsers the page FILE\n"
              "(default: build-web/trajekton.html of a build, else the\n"
              "installed one)",
              [](std::string_view name, std::string_view value, Options& o) {
                return FileName(name, value, o.pagePath);
              }},
    OptionRow{"--tls-cert", "FILE",
              "with --host PORT or --relay: serve HTTPS and WSS with the\n"
              "certificate FILE (PEM, with its chain: fullchain.pem); the\n"
              "link is then https://",
              [](std::string_view name, std::string_view value, Options& o) {
                return FileName(name, value, o.tls.certificatePath);
              }},
    OptionRow{"--tls-key", "FILE", "the private key of --tls-cert (PEM; not readable by others)",
              [](std::string_view name, std::string_view value, Options& o) {
                return FileName(name, value, o.tls.keyPath);
              }},
    OptionRow{"--max-rooms", "N",
              "with --relay: rooms open at once (default 3500, what one\n"
              "core holds at the pace of play)",
              [](std::string_view name, std::string_view value, Options& o) {
                // 1 << 20 is 1048576, the highest value taken by each of the options that go
                // through Limit.
                return Limit(name, value, 1, 1 << 20, o.maxRooms);
              }},
    OptionRow{"--rooms-per-address", "N",
              "with --relay: rooms one address may have open (default 8)",
              [](std::string_view name, std::string_view value, Options& o) {
                return Limit(name, value, 1, 1 << 20, o.roomsPerAddress);
              }},
    OptionRow{"--connections-per-address", "N",
              "with --relay: connections from one address at once (an\n"
              "IPv6 /64 counts as one address; default 64)",
              [](std::string_view name, std::string_view value, Options& o) {
                return Limit(name, value, 1, 1 << 20, o.connectionsPerAddress);
              }},
    OptionRow{"--max-memory", "MB",
              "with --relay: what all its connections' queues may hold\n"
              "(default 256)",
              [](std::string_view name, std::string_view value, Options& o) {
                return Limit(name, value, 1, 1 << 20, o.maxMemoryMb);
              }},
    OptionRow{"--trust-proxy", "ADDRESS",
              "with --relay: a proxy in front of it (such as nginx) whose\n"
              "X-Real-IP or X-Forwarded-For names the client's address;\n"
              "may be given more than once",
              [](std::string_view name, std::string_view value, Options& o) {
                // An empty key from AddressKey marks text that is no address. What is stored is
                // the text as typed, not the key.
                if (AddressKey(value).empty()) return Invalid(name, value, "a numeric address");
                o.trustedProxies.emplace_back(value);
                return std::string();
              }},
    OptionRow{"--shard", "NAME",
              "with --relay: the name its room codes begin with, for\n"
              "nginx in front of several (1 to 16 of a-z, 0-9)",
              [](std::string_view name, std::string_view value, Options& o) {
                if (!IsShardName(value)) return Invalid(name, value, "1 to 16 of a-z, 0-9");
                o.shard = value;
                return std::string();
              }},
    OptionRow{"--help", "", "show this help and exit",
              [](std::string_view, std::string_view, Options& o) {
                o.help = true;
                return std::string();
              }},
    OptionRow{"--version", "", "show the version and exit",
              [](std::string_view, std::string_view, Options& o) {
                o.version = true;
                return std::string();
              }},
};

// Names must match exactly: no abbreviations. The pointer is into kOptions and stays valid for the
// whole run; null means that there is no such option.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& option : kOptions)
    if (option.name == name) return &option;
  return nullptr;
}

// Online options that cannot go together.
std::string CheckOnline(const Options& options, bool computer) {
  const bool host = options.hostAt || options.hostVia;
  const bool guest = options.joinUrl || options.watchUrl;
  // Adds up 0 or 1 for each role; "!!" turns an optional into a bool that can be added. Hosting
  // counts once in either form. "--join URL --replay FILE" gives 2 and is refused.
  const int roles = host + !!options.joinUrl + !!options.watchUrl + !!options.relayAt +
                    !options.replayPath.empty();
  if (roles > 1) return "--host, --join, --watch, --relay and --replay cannot be used together";
  if (options.maxWatchers && !host) return "--watchers needs --host";
  if (!options.relayAt) {
    // Options that mean something only to a relay, each with whether it was given. The first one
    // given is named in the error, in the order of this list and not of the command line.
    const std::pair<bool, const char*> relays[] = {
        {!options.allowedOrigins.empty(), "--allow-origin"},
        {!options.trustedProxies.empty(), "--trust-proxy"},
        {!options.shard.empty(), "--shard"},
        {options.maxRooms.has_value(), "--max-rooms"},
        {options.roomsPerAddress.has_value(), "--rooms-per-address"},
        {options.connectionsPerAddress.has_value(), "--connections-per-address"},
        {options.maxMemoryMb.has_value(), "--max-memory"}};
    for (const auto& [given, name] : relays)
      if (given) return std::string(name) + " needs --relay";
  }
  // Hosting through a relay (hostVia) is not enough here: the page goes only with a host that
  // listens by itself, or with the relay.
  if (!options.pagePath.empty() && !options.relayAt && !options.hostAt)
    return "--page needs --host [ADDRESS:]PORT or --relay";
  // True when exactly one of the two paths is empty. Both given or neither given passes.
  if (options.tls.certificatePath.empty() != options.tls.keyPath.empty())
    return "--tls-cert and --tls-key go together";
  if (options.tls.Given() && !options.relayAt && !options.hostAt)
    return "--tls-cert needs --host [ADDRESS:]PORT or --relay";
  // --headless is not in this list because it is refused anyway: without --replay by
  // CheckCombination, and with it by the count of roles above.
  if (options.relayAt && (computer || options.computerLevel || !options.recordPath.empty() ||
                          options.fullscreen || options.scale || options.language))
    return "--relay runs no game: it takes only the relay's own options";
  if (options.watchUrl && (computer || options.computerLevel))
    return "--computer cannot be used with --watch (a watcher does not play)";
  // A watcher with a computer player has already been turned away above, so only --join gets here.
  // A guest plays player 2, so "--computer 2" passes, while "1" and "1,2" do not.
  if (guest && options.computerPlayers[1])
    return "--computer with --join plays player 2, the guest's seat: --computer 2";
  return {};
}

// Options that cannot go together.
std::string CheckCombination(const Options& options) {
  const bool computer = options.computerPlayers[1] || options.computerPlayers[2];
  // The online rules come first, so when several rules are broken the error is about the roles.
  // "--relay 80 --replay f --record g" is told that --relay and --replay clash, not --record and
  // --replay.
  if (auto error = CheckOnline(options, computer); !error.empty()) return error;
  if (options.headless && options.replayPath.empty()) return "--headless needs --replay FILE";
  if (!options.replayPath.empty() && !options.recordPath.empty())
    return "--record and --replay cannot be used together";
  // Must come before the test that --level needs --computer. Otherwise "--replay f --level 2"
  // would be told to add --computer, which --replay refuses too. When both are given, the error
  // names --computer.
  if (!options.replayPath.empty() && (computer || options.computerLevel))
    return std::string(computer ? "--computer" : "--level") +
           " cannot be used with --replay (the recording holds the computer's keys)";
  if (options.computerLevel && !computer) return "--level needs --computer LIST";
  if (!options.replayPath.empty() && options.language)
    return "--lang cannot be used with --replay (the recording names its language)";
  return {};
}

}  // namespace

// `args` must not hold the program's own name: the first element is read as an option like the
// others. When `error` is not empty, `options` may be half filled, with what was set before the
// fault, so look at `error` first.
CommandLine ParseCommandLine(std::span<const std::string_view> args) {
  CommandLine result;
  Options& options = result.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Only the first "=" parts name from value, so a value may hold more of them: "--record=a=b"
    // writes to "a=b". Without one, the name is the whole argument.
    const size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    // Single-dash forms such as "-h", and an empty argument, end here. A bare "--" goes on and is
    // reported as an unknown option.
    if (!name.starts_with("--")) {
      result.error = "unexpected argument " + Quoted(arg);
      return result;
    }
    const OptionRow* option = FindOption(name);
    if (!option) {
      result.error = "unknown option " + Quoted(name);
      return result;
    }
    std::string_view value;
    if (option->IsFlag()) {
      // Even "--headless=" with nothing after the sign is refused.
      if (equals != std::string_view::npos) {
        result.error = "option " + Quoted(name) + " takes no value";
        return result;
      }
    } else if (equals != std::string_view::npos) {
      // May be empty, as in "--record="; it is left to the option's own check to refuse that.
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Takes the next argument whatever it looks like, and steps `i` past it so that the loop
      // does not read it again as an option. "--scale -1" therefore reaches the range check and is
      // refused there.
      value = args[++i];
    } else {
      result.error = "option " + Quoted(name) + " needs a value";
      return result;
    }
    result.error = option->set(name, value, options);
    // The first error ends the parsing. A bad option or value is thus reported even when --help
    // stands elsewhere on the line; --help and --version set aside only the combination rules
    // below.
    if (!result.error.empty()) return result;
  }
  // --help and --version answer whatever else the line says.
  if (!options.help && !options.version) result.error = CheckCombination(options);
  return result;
}

// Builds the whole help text from kOptions and the exit code table, so that neither list is kept a
// second time here.
std::string UsageText() {
  constexpr size_t kHelpColumn = 22;
  std::string text =
      "Usage: trajekton [OPTION]...\n"
      "A two-player artillery duel in a 640x480 VGA window, at one keyboard or online.\n"
      "\n";
  for (const OptionRow& option : kOptions) {
    // Two blanks, the name, and the value's name unless it is a flag. At least two blanks must
    // remain before the help column, so a head of up to 20 characters shares its line with the
    // help. "  --tls-cert FILE" has 17 and fits; "  --allow-origin ORIGIN" has 23 and gets its own
    // line.
    std::string head = "  " + std::string(option.name);
    if (!option.IsFlag()) head += " " + std::string(option.valueName);
    // A head too long for its column stands on a line of its own.
    if (head.size() + 2 > kHelpColumn) {
      text += head + "\n";
      head.clear();
    }
    // Pads the head to the column, or, where it was just cleared, makes a line start of 22 blanks.
    head.resize(kHelpColumn, ' ');
    // The languages are those with a catalogue, known only once the catalogues are compiled.
    std::string helpText(option.help);
    constexpr std::string_view kLanguages = "{languages}";
    if (const size_t at = helpText.find(kLanguages); at != std::string::npos)
      helpText.replace(at, kLanguages.size(), LanguageList());
    // A view into this row's own copy, which must not change while the loop below cuts lines off
    // the front.
    std::string_view help = helpText;
    for (;;) {
      // The last line has no '\n' after it: `end` is then npos, substr takes all that is left, and
      // the loop stops after adding it. Lines after the first start with blanks instead of the
      // head.
      const size_t end = help.find('\n');
      text += head + std::string(help.substr(0, end)) + "\n";
      if (end == std::string_view::npos) break;
      help.remove_prefix(end + 1);
      head.assign(kHelpColumn, ' ');
    }
  }
  text +=
      "\nGamepad buttons, and the keys they type:\n"
      "  D-pad up / down     8 / 2 (the angle)\n"
      "  D-pad right / left  6 / 4 (the speed)\n"
      "  R / L shoulder      9 / 7 (the speed in whole steps)\n"
      "  L / R trigger       1 / 3 (drive), as the left stick held left / right\n"
      "  A                   Enter (fire)\n"
      "  Start, Back         Z (start a match), K (leave the match; in the menu, quit)\n"
      "  X, Y                S (the shell's trace), I (the information screen)\n";
  text += "\nExit status:\n";
  for (const ExitCodeMeaning& exit : kExitCodeMeanings) {
    std::string code = "  " + std::to_string(exit.code);
    // Brings the code to seven characters so that the meanings line up: "  6" gets four blanks.
    code.resize(7, ' ');
    text += code + std::string(exit.meaning) + "\n";
  }
  return text;
}

// `get` works like getenv: it gives null for a variable that is not set. The views taken here
// point into its strings and are held across further calls, so those strings must stay valid until
// this function returns.
std::string LanguageOfEnvironment(const std::function<const char*(const char*)>& get) {
  const auto value = [&get](const char* name) {
    // Makes an unset variable the same as an empty one, since a string_view must not be built from
    // a null pointer.
    const char* text = get(name);
    return std::string_view(text ? text : "");
  };
  // The usual order of locale variables: LC_ALL overrides LC_MESSAGES, which overrides LANG. The
  // first that is not empty is used.
  std::string_view locale = value("LC_ALL");
  if (locale.empty()) locale = value("LC_MESSAGES");
  if (locale.empty()) locale = value("LANG");
  const bool plain =
      locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.");
  // Returns before LANGUAGE is read: as in GNU gettext, a C or POSIX locale switches that list
  // off. "C.UTF-8" counts as plain too.
  if (plain) return std::string(kOriginalLanguage);
  std::vector<std::string_view> names;
  // LANGUAGE is a list parted by colons, best first. With "fr_CA:en" and LANG=de_DE.UTF-8 the
  // names become fr_CA, en and de_DE.UTF-8, tried in that order.
  for (std::string_view list = value("LANGUAGE"); !list.empty();) {
    const size_t colon = list.find(':');
    names.push_back(list.substr(0, colon));
    // A colon at the very end leaves an empty rest, which ends the loop; substr allows a start
    // equal to the size.
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  names.push_back(locale);
  for (const std::string_view name : names) {
    // ll_CC.codeset@modifier: the language is what comes before the rest.
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    // The first language that the game has wins, so an unknown one only passes the choice on.
    // "pt_BR.UTF-8" is looked up as "pt"; a name with none of the three signs is used whole. The
    // result is a copy, so it does not depend on the environment's strings.
    if (IsLanguage(language)) return std::string(language);
  }
  return std::string(kOriginalLanguage);
}

std::string VersionText() {
  // TRAJEKTON_VERSION must be a string literal, as it is joined to its neighbours at compile time.
  return "trajekton " TRAJEKTON_VERSION
         "\n"
         "License GPL-2.0-or-later: GNU GPL version 2 or later.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n"
         "\n"
         // The Hershey fonts' licence asks for this acknowledgement wherever their data goes.
         "The stroked fonts are the Hershey Fonts. The Hershey Fonts were originally created by\n"
         "Dr. A. V. Hershey while working at the U. S. National Bureau of Standards. The format "
         "of\n"
         "the Font data in this distribution was originally created by James Hurt, Cognition, "
         "Inc.,\n"
         "900 Technology Park Drive, Billerica, MA 01821 (mit-eddie!ci-dandelion!hurt).\n"
         "The 8x8 font is Uni2-VGA8 of console-setup; console fonts are in the public domain.\n";
}
