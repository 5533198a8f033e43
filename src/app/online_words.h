// SPDX-License-Identifier: GPL-2.0-or-later
// The words online play says to the person at this side, in the English src/net/ says them in:
// the window's title as the game goes (hosting, waiting, rejoining) and the one line of an ending
// nobody chose (the host lost, a refusal). Each is an entry of the catalogues (po/*.po, msgctxt
// "online.*"), its English the msgid, with {1}, {2}... where the address, a number or a reason
// goes; the desktop finds a line's entry by its English, as gettext does, and says it in the
// player's language (app/online_wording.h). Standard error keeps the English: it is what logs keep
// and bug reports quote. The catalogues' generator (tools/gen_catalogue.cpp) checks every
// language's entry against this list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
  kCannotFindAddress,
  kCannotConnect,
  kCertificateExpired,
  kCertificateNotYet,
  kCertificateOtherName,
  kCertificateUntrusted,
  kCertificateRevoked,
  // Reasons, put in the parentheses of the lines above.
  kReasonLost,
  kReasonClosedThere,
  kReasonCouldNotRejoin,
  kReasonRoomGone,
  kReasonNoSuchName,
  kReasonNoNameServer,
  kReasonRefused,
  kReasonTimedOut,
  kReasonNoRoute,
  kReasonNoTls,
};

inline constexpr size_t kWordCount = static_cast<size_t>(Word::kReasonNoTls) + 1;
// The English of each, the catalogues' msgid.
inline constexpr std::array<std::string_view, kWordCount> kWordsInEnglish = {
    "hosting {1} - {2}",
    "waiting for player 2",
    "player 2 joined",
    "player 2 left, {1}",
    "the computer plays player 2",
    "your keyboard plays both",
    "the relay is gone, no one can join",
    "player {1} at {2}",
    "watching {1}",
    "the connection to {1} was lost",
    "the connection to {1} was lost; rejoining ({2} s left)",
    "the game has ended",
    "the game at {1} was lost ({2}); it stops here",
    "the game at {1} was lost ({2})",
    "out of step with the host at {1}: {2}",
    "cannot host through the relay at {1}: {2}",
    "the host at {1} runs version {2}, this program is version {3}: both sides must run the same "
    "version",
    "{1}: no such room (is the code right?)",
    "{1}: the room has its player already (--watch {1} watches the game)",
    "{1}: the room has as many watchers as its host allows",
    "{1}: the host closed the connection ({2})",
    "{1}: not a Trajekton game (it answered something else)",
    "{1}: no answer within {2} s",
    "{1}: no game came within {2} s of the welcome",
    "cannot find the address of {1} ({2})",
    "cannot connect to {1}: {2}",
    "the certificate of {1} has expired",
    "the certificate of {1} is not valid yet (is this machine's clock right?)",
    "the certificate of {1} is for another name, not {2}",
    "the certificate of {1} is not from an authority this machine trusts",
    "the certificate of {1} has been revoked",
    "the connection was lost",
    "closed by the other side",
    "it could not rejoin within 60 s",
    "the room is gone",
    "no such name is known",
    "no name server answered",
    "the connection was refused (nothing listens there)",
    "the connection timed out",
    "the network has no route there",
    "no TLS answered there (a server without it takes http://)",
};
// The catalogues' msgctxt of each (only the catalogues' generator reads these, so the page that
// speaks English alone carries none of them).
inline constexpr std::array<std::string_view, kWordCount> kWordContexts = {
    "online.hosting",
    "online.waiting-for-player-2",
    "online.player-2-joined",
    "online.player-2-left",
    "online.computer-plays-2",
    "online.keyboard-plays-both",
    "online.relay-gone",
    "online.player-at",
    "online.watching",
    "online.connection-lost",
    "online.rejoining",
    "online.ending-title",
    "online.game-lost-stops",
    "online.game-lost",
    "online.out-of-step",
    "online.cannot-host-through-relay",
    "online.other-version",
    "online.no-such-room",
    "online.room-has-player",
    "online.watchers-full",
    "online.host-closed",
    "online.not-a-game",
    "online.no-answer",
    "online.no-game-came",
    "online.cannot-find-address",
    "online.cannot-connect",
    "online.certificate-expired",
    "online.certificate-not-yet",
    "online.certificate-other-name",
    "online.certificate-untrusted",
    "online.certificate-revoked",
    "online.reason-lost",
    "online.reason-closed-there",
    "online.reason-could-not-rejoin",
    "online.reason-room-gone",
    "online.reason-no-such-name",
    "online.reason-no-name-server",
    "online.reason-refused",
    "online.reason-timed-out",
    "online.reason-no-route",
    "online.reason-no-tls",
};
