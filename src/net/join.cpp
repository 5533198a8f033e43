// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/join.h"

#include <optional>

#include "net/wait_aside.h"
#include "platform/exit_codes.h"

namespace {

// `seated` stays false and `seat` 0 from the defaults, so a caller tells failure by `seated` and
// then reads the exit code and message set here.
JoinOutcome NotSeated(int exitCode, std::string message) {
  JoinOutcome outcome;
  outcome.exitCode = exitCode;
  outcome.message = std::move(message);
  return outcome;
}

// For a version refusal `line.text` holds the host's version. Only kWatchers breaks out to the
// last return, which also gives the function a value after the switch.
std::string RefusalText(const HostLine& line, const Hello& hello, const std::string& url) {
  switch (line.refusal) {
    case Refusal::kVersion:
      return "the host at " + url + " runs version " + line.text + ", this program is version " +
             hello.version + ": both sides must run the same version";
    case Refusal::kRoom:
      return url + ": no such room (is the code right?)";
    case Refusal::kFull:
      return url + ": the room has its player already (--watch " + url + " watches the game)";
    case Refusal::kWatchers:
      break;
  }
  return url + ": the room has as many watchers as its host allows";
}

// The outcome `event` brings, if any: nothing yet for the connection's opening (hello is said
// then, once).
std::optional<JoinOutcome> Answered(Link& link, const LinkEvent& event, const Hello& hello,
                                    const std::string& url, bool& helloSaid) {
  switch (event.kind) {
    case LinkEvent::Kind::kOpened:
      if (!helloSaid) link.Send(0, HelloLine(hello));
      helloSaid = true;
      return std::nullopt;
    case LinkEvent::Kind::kClosed:
      // Before hello was said the connection had never opened, so the link's own reason stands
      // alone; afterwards the host ended it, and the message says so.
      return NotSeated(
          kExitNoConnection,
          helloSaid ? url + ": the host closed the connection (" + event.text + ")" : event.text);
    case LinkEvent::Kind::kLine:
    case LinkEvent::Kind::kNone:
      break;
  }
  // A line that does not parse leaves `line` empty, so both tests below check it before reading
  // its kind.
  const auto line = ParseHostLine(event.text);
  if (line && line->kind == HostLine::Kind::kWelcome) {
    JoinOutcome outcome;
    outcome.seated = true;
    outcome.seat = line->seat;
    outcome.hostWaiting = line->waiting;
    return outcome;
  }
  if (line && line->kind == HostLine::Kind::kRefused)
    return NotSeated(kExitRefused, RefusalText(*line, hello, url));
  // Even a well-formed line of another kind, such as a stream line before the welcome, ends the
  // handshake here.
  link.Close(0);
  return NotSeated(kExitNoConnection, url + ": not a Trajekton game (it answered something else)");
}

}  // namespace

JoinOutcome Join(Link& link, const Hello& hello, const std::string& url, TimeNs timeoutNs,
                 Backend& waitOn) {
  // Kept outside the callback so that it lasts from one event to the next.
  bool helloSaid = false;
  std::optional<JoinOutcome> outcome;
  if (AwaitAnswer(link, waitOn, timeoutNs, [&](const LinkEvent& event) {
        outcome = Answered(link, event, hello, url, helloSaid);
        // An opening leaves `outcome` empty and the wait goes on; a welcome, refusal, close or
        // wrong line fills it and ends the wait.
        return outcome.has_value();
      }))
    return *outcome;
  link.Close(0);
  return NotSeated(kExitNoConnection, url + ": no answer " + WithinSeconds(timeoutNs));
}
