// SPDX-License-Identifier: GPL-2.0-or-later
// The words online play says to the person at this side: the window's title as the game goes
// (hosting, waiting, rejoining) and the one line of an ending nobody chose (the host lost, a
// refusal). Each is an entry of the catalogues (po/*.po, msgctxt "online.*"), its English the
// msgid, with {1}, {2}... where the address, a number or a reason goes. Standard error always
// gets the English: it is what logs keep and bug reports quote. The catalogues' generator
// (tools/gen_catalogue.cpp) checks every language's entry against this list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class Word : uint8_t {
  // The host's title, and what it says of seat 2.
  kHosting,
  kWaitingForPlayer2,
  kPlayer2Joined,
  kPlayer2Left,
  kComputerPlays2,
  kKeyboardPlaysBoth,
  kRelayGone,
  // A guest's or a watcher's title.
  kPlayerAt,
  kWatching,
  kConnectionLost,
  kRejoining,
  // Endings: the box's title, and its line.
  kEndingTitle,
  kGameLostStops,
  kGameLost,
  kOutOfStep,
  kCannotHostThroughRelay,
  kOtherVersion,
  kNoSuchRoom,
  kRoomHasPlayer,
  kWatchersFull,
  kHostClosed,
  kNotAGame,
  kNoAnswer,
  kNoGameCame,
  // Reasons, put in the parentheses of the lines above.
  kReasonLost,
  kReasonClosedThere,
  kReasonCouldNotRejoin,
};

struct WordEntry {
  std::string_view context;  // the catalogues' msgctxt
  std::string_view english;  // the msgid
};

inline constexpr std::array<WordEntry, static_cast<size_t>(Word::kReasonCouldNotRejoin) + 1>
    kWords = {{
        {"online.hosting", "hosting {1} - {2}"},
        {"online.waiting-for-player-2", "waiting for player 2"},
        {"online.player-2-joined", "player 2 joined"},
        {"online.player-2-left", "player 2 left, {1}"},
        {"online.computer-plays-2", "the computer plays player 2"},
        {"online.keyboard-plays-both", "your keyboard plays both"},
        {"online.relay-gone", "the relay is gone, no one can join"},
        {"online.player-at", "player {1} at {2}"},
        {"online.watching", "watching {1}"},
        {"online.connection-lost", "the connection to {1} was lost"},
        {"online.rejoining", "the connection to {1} was lost; rejoining ({2} s left)"},
        {"online.ending-title", "the game has ended"},
        {"online.game-lost-stops", "the game at {1} was lost ({2}); it stops here"},
        {"online.game-lost", "the game at {1} was lost ({2})"},
        {"online.out-of-step", "out of step with the host at {1}: {2}"},
        {"online.cannot-host-through-relay", "cannot host through the relay at {1}: {2}"},
        {"online.other-version",
         "the host at {1} runs version {2}, this program is version {3}: both sides must run "
         "the same version"},
        {"online.no-such-room", "{1}: no such room (is the code right?)"},
        {"online.room-has-player",
         "{1}: the room has its player already (--watch {1} watches the game)"},
        {"online.watchers-full", "{1}: the room has as many watchers as its host allows"},
        {"online.host-closed", "{1}: the host closed the connection ({2})"},
        {"online.not-a-game", "{1}: not a Trajekton game (it answered something else)"},
        {"online.no-answer", "{1}: no answer within {2} s"},
        {"online.no-game-came", "{1}: no game came within {2} s of the welcome"},
        {"online.reason-lost", "the connection was lost"},
        {"online.reason-closed-there", "closed by the other side"},
        {"online.reason-could-not-rejoin", "it could not rejoin within 60 s"},
    }};
inline constexpr size_t kWordCount = kWords.size();

// One thing said: its entry and what goes in its {1}, {2}...
struct Said {
  Word word = Word::kHosting;
  std::vector<std::string> fills;
};

// `format` with each {n} replaced by fills[n-1] ({n} beyond the fills stays as it is).
std::string Filled(std::string_view format, const std::vector<std::string>& fills);
// The English words, standard error's.
std::string InEnglish(const Said& said);

// The words in the language of this side's person; English where none is given.
using Wording = std::function<std::string(const Said&)>;
