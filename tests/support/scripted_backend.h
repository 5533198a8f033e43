// SPDX-License-Identifier: GPL-2.0-or-later
// The headless backend with a script, for tests and the tools that draw with the game: scripted
// keystrokes (each at a virtual time, or as soon as the program waits), quit requests, the console
// captured in a string, and a look at every wait. The whole program runs on it in-process, a full
// match in milliseconds.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/headless/headless_backend.h"
#include "platform/pc_key.h"

// Exit code of a run whose program waited for a key after the script had run out.
constexpr int kExitScriptEnded = -1;

class ScriptedBackend : public HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;

  // Script. Events are delivered in the order added; one given a time arrives when the clock
  // reaches it (into a full keyboard buffer it is lost, as on a PC), one without a time as soon as
  // the program waits with an empty keyboard buffer, like a user typing when the screen is ready
  // (or, with typesWhenAsked, only once the program waits for a key: WaitsForKey).
  void AddKey(PcKey key, TimeNs at = -1);
  // Each byte of `chars` as a typed key (character code, scan code 0).
  void Type(std::string_view chars, TimeNs at = -1);
  // An extended key: 0, then `scan`.
  void AddExtended(uint8_t scan, TimeNs at = -1);
  // A quit request (window closed or a signal) at a virtual time.
  void AddQuit(int exitCode, TimeNs at = -1);

  // Called each time the program is about to wait, for tests that watch it between its steps.
  std::function<void()> onWait;
  // From onWait: a quit request delivered by this very wait, as a window's close button would.
  void QuitNow(int exitCode) { quitNow_ = exitCode; }

  bool opens = true;  // false: Open fails as without a display
  // Untimed keys only when the program waits for a key with no deadline on an empty buffer, as
  // an online game's keys come: never into a timed wait (a flight, the "Fight" blink).
  bool typesWhenAsked = false;
  int presentCount = 0;
  std::string console;  // everything written to the console

  bool Open() override { return opens; }
  void Present(const Frame&) override { ++presentCount; }
  void WaitEvents(TimeNs deadline, InputSink& input) override;
  void WriteConsole(std::string_view bytes) override { console += bytes; }

  // Runs the clock on by `ns` (from a test, outside the program).
  void Advance(TimeNs ns) { RunClockTo(Now() + ns); }
  bool ScriptDone() const { return script_.empty(); }

 private:
  struct Event {
    bool quit = false;
    PcKey key;
    int exitCode = 0;
    TimeNs at = -1;
  };
  std::deque<Event> script_;
  std::optional<int> quitNow_;
};

inline constexpr TimeNs Ms(int64_t ms) {
  return ms * 1'000'000;
}
