// SPDX-License-Identifier: GPL-2.0-or-later
#include "net_fuzz.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/run_program_on.h"
#include "fake_link.h"
#include "fuzz_failure.h"
#include "game/texts.h"
#include "net/host.h"
#include "net/live_replayer.h"
#include "net/protocol.h"
#include "recording/recorder.h"
#include "recording/recording.h"
#include "recording/replayer.h"
#include "run_checker.h"
#include "scripted_backend.h"
#include "text_output.h"

namespace {

// A longer input returns -1, which tells libFuzzer not to add it to the corpus.
constexpr size_t kMaxInputBytes = 16384;
constexpr std::string_view kRoom = "abcdefgh";

// Only '\n' splits, so '\r' and zero bytes stay in their line. Empty lines count, and a last line
// needs no line end: "a\n\nb" gives "a", "" and "b", while "a\n" gives just "a".
std::vector<std::string> Lines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(data[i]);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A line any parser takes must come out of its writer as the same values.
void CheckParsers(const std::string& line) {
  if (const auto g = ParseGuestLine(line)) {
    std::string again;
    // Each kind has its own writer, but the comparison below covers the fields of every kind, so
    // those a line does not use must read back unchanged too.
    switch (g->kind) {
      case GuestLine::Kind::kHello:
        again = HelloLine(g->hello);
        break;
      case GuestLine::Kind::kKey:
        again = GuestKeyLine(g->turn, g->key);
        break;
      case GuestLine::Kind::kBye:
        again = ByeLine(g->why);
        break;
    }
    const auto back = ParseGuestLine(again);
    if (!back || back->kind != g->kind || back->turn != g->turn || !(back->key == g->key) ||
        back->why != g->why || back->hello.version != g->hello.version ||
        back->hello.room != g->hello.room || back->hello.role != g->hello.role)
      FuzzFailure("a guest's line reads back otherwise: '" + line + "' as '" + again + "'");
  }
  // Of the host's lines only refusals are written back, and the refusal itself is what gets
  // compared.
  if (const auto h = ParseHostLine(line); h && h->kind == HostLine::Kind::kRefused) {
    const auto back = ParseHostLine(RefusedLine(h->refusal, h->text));
    if (!back || back->refusal != h->refusal)
      FuzzFailure("a refusal reads back otherwise: '" + line + "'");
  }
  if (const auto r = ParseRelayLine(line); r && r->kind == RelayLine::Kind::kFrom) {
    const auto back = ParseRelayLine(FromLine(r->guest, r->text));
    if (!back || back->guest != r->guest || back->text != r->text)
      FuzzFailure("a relayed line reads back otherwise: '" + line + "'");
  }
  if (const auto r = ParseRelayedLine(line); r && r->kind == RelayedLine::Kind::kTo) {
    const auto back = ParseRelayedLine(ToLine(r->guest, r->text));
    if (!back || back->guest != r->guest || back->text != r->text)
      FuzzFailure("a host's relayed line reads back otherwise: '" + line + "'");
  }
}

// A text that does not parse yields "line N: reason", so callers need only compare with "matches".
// This run has no step budget of its own; both callers return before it when theirs was spent.
std::string ReplayVerdict(const std::string& text) {
  ParsedRecording parsed = ParseRecording(text);
  if (parsed.errorLine) return "line " + std::to_string(parsed.errorLine) + ": " + parsed.error;
  ScriptedBackend backend;
  // Copied out first, because the recording is moved into the replayer before the program starts.
  const std::string language = parsed.recording.language;
  Replayer replayer(backend, std::move(parsed.recording), Replayer::Pace::kFastest);
  return replayer.Finish(RunProgramOn(replayer, language)).text;
}

}  // namespace

int FuzzHostLines(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return -1;
  const std::vector<std::string> lines = Lines(data, size);
  for (const std::string& line : lines) CheckParsers(line);

  ScriptedBackend keyboard;
  keyboard.typesWhenAsked = true;
  keyboard.Type("r0\rz8\r2\r8\r2\rkk");
  FakeLink link;
  HostSettings settings;
  settings.version = TRAJEKTON_VERSION;
  settings.room = kRoom;
  settings.joinUrl = "ws://here:7000/" + std::string(kRoom);
  settings.maxWatchers = 1;
  Host host(keyboard, link, settings);
  RunChecker checker(keyboard, FuzzFailure);
  bool budgetSpent = false;
  CheckEveryWait(keyboard, checker, budgetSpent);
  size_t next = 0;
  // CheckEveryWait has just set onWait, and the assignment below replaces it. The copy keeps the
  // invariant checks and the step budget running ahead of each line.
  const auto check = keyboard.onWait;
  keyboard.onWait = [&] {
    check();
    // Both guests open in the same wait that delivers the first line, ahead of it.
    if (next == 0) {
      link.Open(1, "/" + std::string(kRoom));
      link.Open(2, "/" + std::string(kRoom));
    }
    // Once the lines run out, the game plays on from its keyboard alone.
    if (next >= lines.size()) return;
    const std::string& line = lines[next++];
    // The marker picks the guest and is cut off: "\1abc" is heard from guest 2 as "abc", and "abc"
    // from guest 1 as it stands.
    if (!line.empty() && line[0] == '\1') {
      link.Hear(2, line.substr(1));
    } else {
      link.Hear(1, line);
    }
  };
  std::string error;
  // The layers matter: the program runs on the recorder, the recorder on the host, and the host on
  // the scripted keyboard.
  const auto recorder =
      Recorder::Start(host, std::make_unique<HostOutput>(host, nullptr), kOriginalLanguage, error);
  const int exitCode = RunProgramOn(*recorder);
  recorder->Finish(exitCode);
  // These runs were stopped through QuitNow with exit codes of their own, which the next check
  // would report as a second failure.
  if (budgetSpent || checker.failed()) return 0;
  if (exitCode != 0 && exitCode != kExitScriptEnded)
    FuzzFailure("the host's game ended with " + std::to_string(exitCode));
  std::string stream;
  // The last line gets its line end as well, since the parser drops a line without one.
  for (const std::string& line : host.stream()) stream += line + "\n";
  if (const std::string verdict = ReplayVerdict(stream); verdict != "matches")
    FuzzFailure("the host's stream does not replay: " + verdict);
  return 0;
}

int FuzzGuestLines(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return -1;
  const std::vector<std::string> lines = Lines(data, size);
  for (const std::string& line : lines) CheckParsers(line);

  ScriptedBackend keyboard;
  FakeLink link;
  for (const std::string& line : lines) link.Hear(0, line);
  // The loss is queued after every line, so the guest has the whole stream before the link ends.
  link.Lose(0, "the stream ended");
  LiveReplayer live(keyboard, link, {Host::kGuestSeat, TRAJEKTON_VERSION, "ws://host:1/abcdefgh"});
  RunChecker checker(keyboard, FuzzFailure);
  bool budgetSpent = false;
  CheckEveryWait(keyboard, checker, budgetSpent);
  std::string text;
  std::string error;
  // As a guest's composition does: no game without the stream's header.
  if (!live.AwaitHeader(keyboard, 0, error)) return 0;
  // Language and format come from the stream, so the recorder starts only after AwaitHeader has
  // succeeded.
  const auto recorder = Recorder::Start(live, std::make_unique<TextOutput>(text), live.language(),
                                        error, live.format());
  const int exitCode = RunProgramOn(*recorder, live.language());
  recorder->Finish(exitCode);
  const LiveReplayer::Verdict verdict = live.Finish(exitCode, 0);
  if (budgetSpent || checker.failed()) return 0;
  // Arbitrary lines may lead to any verdict, so only the range of its exit code is checked.
  if (verdict.exitCode < 0 || verdict.exitCode > 255)
    FuzzFailure("the guest ended with " + std::to_string(verdict.exitCode));
  // `text` is read only after the recorder has finished. However the host's stream was judged, the
  // guest's own record of its game must replay.
  if (const std::string replayed = ReplayVerdict(text); replayed != "matches")
    FuzzFailure("the guest's own recording does not replay: " + replayed);
  return 0;
}
