// SPDX-License-Identifier: GPL-2.0-or-later
// The program's options, read before any window opens: GNU style, `--opt VALUE` or `--opt=VALUE`.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/address.h"
#include "net/tls_files.h"

struct Options {
  bool help = false;
  bool version = false;
  bool fullscreen = false;
  int scale = 0;  // the window's starting whole-number scale; 0: the largest that fits
  // Which players the computer plays, by player number (index 0 is never used).
  std::array<bool, 3> computerPlayers = {};
  std::optional<int> computerLevel;  // 1..3; none given: the computer's default
  std::string recordPath;
  std::string replayPath;
  bool headless = false;  // the replay without a display, as fast as it goes
  // Online play, one at most: host (listening, or through a relay), join, watch, or be a relay.
  std::optional<Endpoint> hostAt;
  std::optional<WebSocketUrl> hostVia;
  std::optional<WebSocketUrl> joinUrl;
  std::optional<WebSocketUrl> watchUrl;
  std::optional<Endpoint> relayAt;
  std::optional<int> maxWatchers;           // with a host
  std::vector<std::string> allowedOrigins;  // with a relay
  std::string pagePath;                     // with a listening host or a relay: the page to give
  TlsFiles tls;                             // with a listening host or a relay: HTTPS and WSS
  // A relay's limits; none given, the relay's own defaults.
  std::optional<int> maxRooms;
  std::optional<int> roomsPerAddress;
  std::optional<int> connectionsPerAddress;
  std::optional<int> maxMemoryMb;
  std::vector<std::string> trustedProxies;
  std::string shard;  // with a relay: its name among several behind one nginx
  // The language of the game's texts (an ISO 639-1 code with a catalogue); none given: Czech, the
  // original's, or a replay's recorded one.
  std::optional<std::string> language;

  // A game played online: hosted, joined or watched (a relay plays none).
  bool Online() const { return hostAt || hostVia || joinUrl || watchUrl; }

  bool operator==(const Options&) const = default;
};

struct CommandLine {
  Options options;
  std::string error;  // empty: the options are good; else one line naming what is wrong
};

// `args` are the arguments after the program's name.
CommandLine ParseCommandLine(std::span<const std::string_view> args);

// The language of the game's texts where --lang names none, from the environment as gettext reads
// it: LC_ALL, else LC_MESSAGES, else LANG names the locale; unless it is C (or POSIX), LANGUAGE's
// list (colon-separated) comes before it. The first of the game's languages among them, else the
// original's. `get` reads a variable (null: not set). A replay and a guest take the recording's
// or the host's language instead; the caller does not ask then.
std::string LanguageOfEnvironment(const std::function<const char*(const char*)>& get);

// What --help prints, and --version; each ends with a line end.
std::string UsageText();
std::string VersionText();
// The second line under an error.
inline constexpr std::string_view kHelpHint = "Try 'trajekton --help'.";
