// SPDX-License-Identifier: GPL-2.0-or-later
// The lines an online game's link carries besides the recording's own, which make up the rest of
// the host's stream (recording.h). Fields are separated by one space each.
//
//   hello 1.0.0 k3m9x2qa player   a guest's first line: its version, the room, and player or
//                                 watcher
//   welcome 2                     the host's answer: the seat (2, or 0 for a watcher); the
//                                 stream follows, from its first line
//   welcome 2 waiting             ... and the host's game waits for a key: the guest replays all
//                                 the stream holds at full speed, up to that wait
//   refused version 1.0.0         the answer instead, and the end: the host runs another version
//   refused room                  ... no such room here
//   refused full                  ... the room has its player already
//   refused watchers              ... and as many watchers as it takes
//   key 7 0 75                    a guest's keystroke: the aiming turn it was typed in
//                                 (GameState::aimTurns), its character code and scan code
//   bye left                      the sender is leaving: left, or diverged (its game went
//                                 another way than the stream)
//
// Through a relay the host's one connection carries all its guests' lines:
//   open                          the host's first line to the relay
//   room k3m9x2qa                 the relay's answer: the room it opened
//   full                          ... or that it has as many rooms open as it may, and the end
//   join 3 / left 3               the relay tells the host of its guest number 3
//   from 3 LINE / to 3 LINE       a guest's line to the host, a host's line to a guest
//   drop 3                        the host closes its guest's connection
//
// ping and pong are the link's own (every few seconds each way) and never reach this level.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc_key.h"

enum class Role { kPlayer, kWatcher };

struct Hello {
  std::string version;
  std::string room;
  Role role = Role::kPlayer;
};

enum class Refusal { kVersion, kRoom, kFull, kWatchers };

// A guest's line, as the host reads it.
struct GuestLine {
  enum class Kind { kHello, kKey, kBye };
  Kind kind = Kind::kHello;
  Hello hello;
  uint32_t turn = 0;  // kKey
  PcKey key;          // kKey
  std::string why;    // kBye
};

// A host's line, as a guest reads it. Lines of the recording are kStream: the recording's reader
// judges them.
struct HostLine {
  enum class Kind { kWelcome, kRefused, kBye, kStream };
  Kind kind = Kind::kStream;
  int seat = 0;                         // kWelcome
  bool waiting = false;                 // kWelcome: the host's game waits for a key
  Refusal refusal = Refusal::kVersion;  // kRefused
  std::string text;                     // kRefused kVersion: the host's version; kBye: why
};

// nullopt: not a line a guest may send (the host closes that connection).
std::optional<GuestLine> ParseGuestLine(std::string_view line);
// nullopt: a welcome, refusal or bye that is malformed. Anything else is kStream.
std::optional<HostLine> ParseHostLine(std::string_view line);

// The relay's lines to a host.
struct RelayLine {
  enum class Kind { kRoom, kFull, kJoin, kFrom, kLeft };
  Kind kind = Kind::kRoom;
  int guest = 0;
  std::string text;  // kRoom: the room code; kFrom: the guest's line
};
std::optional<RelayLine> ParseRelayLine(std::string_view line);

// A host's lines to a relay.
struct RelayedLine {
  enum class Kind { kOpen, kTo, kDrop };
  Kind kind = Kind::kOpen;
  int guest = 0;
  std::string text;  // kTo: the line for the guest
};
std::optional<RelayedLine> ParseRelayedLine(std::string_view line);

// The lines, without line ends (a link's message is one line).
std::string HelloLine(const Hello& hello);
std::string WelcomeLine(int seat, bool waiting);
std::string RefusedLine(Refusal refusal, std::string_view hostVersion);
std::string GuestKeyLine(uint32_t turn, PcKey key);
std::string ByeLine(std::string_view why);
std::string RoomLine(std::string_view room);
std::string JoinLine(int guest);
std::string LeftLine(int guest);
std::string FromLine(int guest, std::string_view line);
std::string ToLine(int guest, std::string_view line);
std::string DropLine(int guest);
inline constexpr std::string_view kOpenLine = "open";
inline constexpr std::string_view kRelayFullLine = "full";
