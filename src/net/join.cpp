// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/join.h"

#include "net/wait_aside.h"
#include "platform/exit_codes.h"

namespace {

JoinOutcome NotSeated(int exitCode, std::string message) {
  JoinOutcome outcome;
  outcome.exitCode = exitCode;
  outcome.message = std::move(message);
  return outcome;
}

std::string RefusalText(const HostLine& line, const Hello& hello, const std::string& url) {
  // kWatchers leaves the switch for the return below it, which gives every path a text.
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

}  // namespace

// Takes events until the first line arrives, and that line decides: a welcome, a refusal, or
// something that is no game. It stops taking there, so later lines stay queued in the link.
JoinOutcome Join(Link& link, const Hello& hello, const std::string& url, TimeNs timeoutNs,
                 Backend& waitOn) {
  const TimeNs until = waitOn.Now() + timeoutNs;
  bool helloSaid = false;
  while (waitOn.Now() < until) {
    LinkEvent event;
    if (!link.Take(event)) {
      WaitAside(waitOn, until);
      continue;
    }
    switch (event.kind) {
      case LinkEvent::Kind::kOpened:
        // Kept to one hello, because the host drops a guest that says it twice.
        if (!helloSaid) link.Send(0, HelloLine(hello));
        helloSaid = true;
        continue;
      case LinkEvent::Kind::kClosed:
        // Before the hello there was no conversation to break off, so the link's own reason stands
        // alone.
        return NotSeated(
            kExitNoConnection,
            helloSaid ? url + ": the host closed the connection (" + event.text + ")" : event.text);
      case LinkEvent::Kind::kLine:
      case LinkEvent::Kind::kNone:
        break;
    }
    const auto line = ParseHostLine(event.text);
    if (line && line->kind == HostLine::Kind::kWelcome) {
      JoinOutcome outcome;
      outcome.seated = true;
      outcome.seat = line->seat;
      return outcome;
    }
    if (line && line->kind == HostLine::Kind::kRefused)
      return NotSeated(kExitRefused, RefusalText(*line, hello, url));
    // Covers an unreadable line as well as a valid one of another kind, such as a stream line
    // before any welcome.
    link.Close(0);
    return NotSeated(kExitNoConnection,
                     url + ": not a Trajekton game (it answered something else)");
  }
  link.Close(0);
  // Whole seconds, rounded down: 2'500'000'000 ns reads "2 s".
  return NotSeated(kExitNoConnection,
                   url + ": no answer within " + std::to_string(timeoutNs / 1'000'000'000) + " s");
}
