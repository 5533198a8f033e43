// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/join.h"

#include <optional>

#include "net/wait_aside.h"
#include "platform/exit_codes.h"

namespace {

JoinOutcome NotSeated(int exitCode, std::string message) {
  JoinOutcome outcome;
  outcome.exitCode = exitCode;
  outcome.message = std::move(message);
  return outcome;
}

JoinOutcome NotSeated(int exitCode, Said said) {
  JoinOutcome outcome = NotSeated(exitCode, InEnglish(said));
  outcome.said = std::move(said);
  return outcome;
}

Said RefusalText(const HostLine& line, const Hello& hello, const std::string& url) {
  switch (line.refusal) {
    case Refusal::kVersion:
      return {Word::kOtherVersion, {url, line.text, hello.version}};
    case Refusal::kRoom:
      return {Word::kNoSuchRoom, {url}};
    case Refusal::kFull:
      return {Word::kRoomHasPlayer, {url}};
    case Refusal::kWatchers:
      break;
  }
  return {Word::kWatchersFull, {url}};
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
      if (!helloSaid) return NotSeated(kExitNoConnection, event.text);
      return NotSeated(kExitNoConnection, Said{Word::kHostClosed, {url, event.text}});
    case LinkEvent::Kind::kLine:
    case LinkEvent::Kind::kNone:
      break;
  }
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
  link.Close(0);
  return NotSeated(kExitNoConnection, Said{Word::kNotAGame, {url}});
}

}  // namespace

JoinOutcome Join(Link& link, const Hello& hello, const std::string& url, TimeNs timeoutNs,
                 Backend& waitOn) {
  bool helloSaid = false;
  std::optional<JoinOutcome> outcome;
  if (AwaitAnswer(link, waitOn, timeoutNs, [&](const LinkEvent& event) {
        outcome = Answered(link, event, hello, url, helloSaid);
        return outcome.has_value();
      }))
    return *outcome;
  link.Close(0);
  return NotSeated(kExitNoConnection, Said{Word::kNoAnswer, {url, WholeSeconds(timeoutNs)}});
}
