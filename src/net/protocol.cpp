// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/protocol.h"

#include <vector>

#include "net/address.h"
#include "recording/recording.h"

namespace {

// Turns the text lines between guest, host and relay into small structs and back. Each parser
// picks a form by the leading word, checks the fields against their ranges and gives nullopt for a
// malformed line, so a caller gets a complete struct or nothing. The writers at the end check
// nothing: a version, reason or guest number outside the parsers' limits makes a line the other
// side rejects. A relay's from and to lines carry another line whole, which comes out as text
// still to be parsed by itself.
constexpr size_t kMaxVersionLength = 32;
constexpr size_t kMaxWhyLength = 32;
constexpr int kMaxGuestNumber = 1'000'000'000;

// The limit is itself a T, so a value within it survives the cast back from 64 bits.
template <typename T>
std::optional<T> Number(std::string_view text, T max) {
  const auto value = NumberField(text, static_cast<uint64_t>(max));
  if (!value) return std::nullopt;
  return static_cast<T>(*value);
}

// A version as the recording writes it: printable, no spaces, short.
bool IsVersion(std::string_view text) {
  if (text.empty() || text.size() > kMaxVersionLength) return false;
  // Bytes from 0x80 up fail either way: below ' ' where char is signed, above '~' where it is not.
  // A space would split the version into two fields of a hello.
  for (const char c : text)
    if (c <= ' ' || c > '~') return false;
  return true;
}

// A reason: one word of lowercase letters and dashes.
bool IsWhy(std::string_view text) {
  if (text.empty() || text.size() > kMaxWhyLength) return false;
  for (const char c : text)
    if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
  return true;
}

// "WORD N" or "WORD N REST": the guest's number and, after `rest`, what follows it whole.
std::optional<int> GuestNumber(std::string_view line, size_t wordLength, bool rest,
                               std::string_view& tail) {
  // Needs a line that passed Starts, so that the word and its space are there to remove. "from 3
  // key 7 0 75" leaves "3 key 7 0 75": guest 3, tail "key 7 0 75".
  line.remove_prefix(wordLength + 1);
  const size_t space = line.find(' ');
  // A tail must be there exactly when the form has one: "join 3 x" and "to 3" both fail.
  if (rest != (space != std::string_view::npos)) return std::nullopt;
  // With no space found, substr takes all that is left as the number.
  const auto guest = Number<int>(line.substr(0, space), kMaxGuestNumber);
  if (!guest || *guest < 1) return std::nullopt;
  tail = rest ? line.substr(space + 1) : std::string_view{};
  if (rest && tail.empty()) return std::nullopt;
  return guest;
}

// The line must be longer than the word, which keeps the index in range; the space after it keeps
// "rooms" from passing as "room".
bool Starts(std::string_view line, std::string_view word) {
  return line.size() > word.size() && line.starts_with(word) && line[word.size()] == ' ';
}

}  // namespace

std::optional<GuestLine> ParseGuestLine(std::string_view line) {
  // The fields are views into `line`, so what outlives the call is copied into strings. f[0] is
  // read unchecked: SplitFields has to give at least one field, even for an empty line.
  const std::vector<std::string_view> f = SplitFields(line);
  GuestLine parsed;
  if (f[0] == "hello" && f.size() == 4) {
    if (!IsVersion(f[1]) || !IsRoomCode(f[2])) return std::nullopt;
    if (f[3] != "player" && f[3] != "watcher") return std::nullopt;
    parsed.kind = GuestLine::Kind::kHello;
    parsed.hello = {std::string(f[1]), std::string(f[2]),
                    f[3] == "player" ? Role::kPlayer : Role::kWatcher};
    return parsed;
  }
  if (f[0] == "key" && f.size() == 4) {
    const auto turn = Number<uint32_t>(f[1], UINT32_MAX);
    const auto ch = Number<unsigned>(f[2], 255);
    const auto scan = Number<unsigned>(f[3], 255);
    if (!turn || !ch || !scan) return std::nullopt;
    parsed.kind = GuestLine::Kind::kKey;
    parsed.turn = *turn;
    parsed.key = {static_cast<uint8_t>(*ch), static_cast<uint8_t>(*scan)};
    return parsed;
  }
  if (f[0] == "bye" && f.size() == 2 && IsWhy(f[1])) {
    parsed.kind = GuestLine::Kind::kBye;
    parsed.why = f[1];
    return parsed;
  }
  return std::nullopt;
}

std::optional<HostLine> ParseHostLine(std::string_view line) {
  const std::vector<std::string_view> f = SplitFields(line);
  HostLine parsed;
  if (f[0] == "welcome") {
    const bool waiting = f.size() == 3 && f[2] == "waiting";
    // The limit lets 0, 1 and 2 through and the next line takes out 1, leaving the watcher's 0 and
    // the player's 2. A third field other than "waiting" leaves no seat, and so fails.
    const auto seat = f.size() == 2 || waiting ? Number<int>(f[1], 2) : std::nullopt;
    if (!seat || *seat == 1) return std::nullopt;
    parsed.kind = HostLine::Kind::kWelcome;
    parsed.seat = *seat;
    parsed.waiting = waiting;
    return parsed;
  }
  if (f[0] == "refused") {
    parsed.kind = HostLine::Kind::kRefused;
    // The one refusal with three fields. A bare "refused version" passes the size check below but
    // matches none of its words, and fails there.
    if (f.size() == 3 && f[1] == "version" && IsVersion(f[2])) {
      parsed.refusal = Refusal::kVersion;
      parsed.text = f[2];
      return parsed;
    }
    if (f.size() != 2) return std::nullopt;
    if (f[1] == "room") {
      parsed.refusal = Refusal::kRoom;
    } else if (f[1] == "full") {
      parsed.refusal = Refusal::kFull;
    } else if (f[1] == "watchers") {
      parsed.refusal = Refusal::kWatchers;
    } else {
      return std::nullopt;
    }
    return parsed;
  }
  if (f[0] == "bye") {
    if (f.size() != 2 || !IsWhy(f[1])) return std::nullopt;
    parsed.kind = HostLine::Kind::kBye;
    parsed.text = f[1];
    return parsed;
  }
  // The text is not copied: the caller still has the line to hand to the recording's reader.
  parsed.kind = HostLine::Kind::kStream;
  return parsed;
}

std::optional<RelayLine> ParseRelayLine(std::string_view line) {
  RelayLine parsed;
  std::string_view tail;
  if (line == kRelayFullLine) {
    parsed.kind = RelayLine::Kind::kFull;
    return parsed;
  }
  if (Starts(line, "room")) {
    const std::string_view room = line.substr(5);
    if (!IsRoomCode(room)) return std::nullopt;
    parsed.kind = RelayLine::Kind::kRoom;
    parsed.text = room;
    return parsed;
  }
  struct Form {
    std::string_view word;
    RelayLine::Kind kind;
    bool rest;
  };
  // Once a word matches, its form alone decides: a bad number ends the parse rather than trying
  // the next.
  for (const Form& form :
       {Form{"join", RelayLine::Kind::kJoin, false}, Form{"left", RelayLine::Kind::kLeft, false},
        Form{"from", RelayLine::Kind::kFrom, true}}) {
    if (!Starts(line, form.word)) continue;
    const auto guest = GuestNumber(line, form.word.size(), form.rest, tail);
    if (!guest) return std::nullopt;
    parsed.kind = form.kind;
    parsed.guest = *guest;
    parsed.text = tail;
    return parsed;
  }
  return std::nullopt;
}

std::optional<RelayedLine> ParseRelayedLine(std::string_view line) {
  RelayedLine parsed;
  std::string_view tail;
  // A fresh RelayedLine is already kOpen, with no guest and no text.
  if (line == kOpenLine) return parsed;
  if (Starts(line, "to")) {
    const auto guest = GuestNumber(line, 2, true, tail);
    if (!guest) return std::nullopt;
    parsed.kind = RelayedLine::Kind::kTo;
    parsed.guest = *guest;
    parsed.text = tail;
    return parsed;
  }
  if (Starts(line, "drop")) {
    const auto guest = GuestNumber(line, 4, false, tail);
    if (!guest) return std::nullopt;
    parsed.kind = RelayedLine::Kind::kDrop;
    parsed.guest = *guest;
    return parsed;
  }
  return std::nullopt;
}

std::string HelloLine(const Hello& hello) {
  return "hello " + hello.version + " " + hello.room + " " +
         (hello.role == Role::kPlayer ? "player" : "watcher");
}

std::string WelcomeLine(int seat, bool waiting) {
  return "welcome " + std::to_string(seat) + (waiting ? " waiting" : "");
}

std::string RefusedLine(Refusal refusal, std::string_view hostVersion) {
  switch (refusal) {
    case Refusal::kVersion:
      return "refused version " + std::string(hostVersion);
    case Refusal::kRoom:
      return "refused room";
    case Refusal::kFull:
      return "refused full";
    case Refusal::kWatchers:
      // Leaves the switch for the return below it, so the function ends in a return whatever the
      // value.
      break;
  }
  return "refused watchers";
}

// to_string writes the character and scan codes as decimal numbers, not as characters: turn 7,
// codes 0 and 75 give "key 7 0 75".
std::string GuestKeyLine(uint32_t turn, PcKey key) {
  return "key " + std::to_string(turn) + " " + std::to_string(key.ch) + " " +
         std::to_string(key.scan);
}

std::string ByeLine(std::string_view why) {
  return "bye " + std::string(why);
}

std::string RoomLine(std::string_view room) {
  return "room " + std::string(room);
}

std::string JoinLine(int guest) {
  return "join " + std::to_string(guest);
}

std::string LeftLine(int guest) {
  return "left " + std::to_string(guest);
}

// `line` must not be empty, as ParseRelayLine refuses a from without a tail; spaces within it are
// kept.
std::string FromLine(int guest, std::string_view line) {
  return "from " + std::to_string(guest) + " " + std::string(line);
}

std::string ToLine(int guest, std::string_view line) {
  return "to " + std::to_string(guest) + " " + std::string(line);
}

std::string DropLine(int guest) {
  return "drop " + std::to_string(guest);
}
