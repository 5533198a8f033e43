// SPDX-License-Identifier: GPL-2.0-or-later
// A backend without a window for tests: a virtual clock that jumps to each deadline, scripted
// keystrokes (each at a virtual time, or as soon as the program waits), and the console captured
// in a string. The whole program runs on it in-process, a full match in milliseconds.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/internal/backend.h"
#include "platform/keyboard.h"

// Exit code of a run whose program waited for a key after the script had run out.
constexpr int kExitScriptEnded = -1;

class HeadlessBackend : public Backend {
 public:
  // Virtual time runs from 0; the tick counter starts at `timeOfDayNs` since midnight.
  explicit HeadlessBackend(TimeNs timeOfDayNs = TimeNs{12} * 3600 * 1000000000);

  // Script. Events are delivered in the order added; one given a time arrives when the clock
  // reaches it (into a full keyboard buffer it is lost, as on a PC), one without a time as soon as
  // the program waits with an empty keyboard buffer, like a user typing when the screen is ready.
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
  int presentCount = 0;
  std::string console;  // everything written to the console

  bool Open() override { return opens; }
  void Present(const Frame&) override { ++presentCount; }
  void WaitEvents(TimeNs deadline, InputSink& input) override;
  TimeNs Now() override { return now_; }
  TimeNs TimeOfDay() override { return timeOfDay_ + now_; }
  TimeNs FramePeriod() override { return 16'666'667; }
  void WriteConsole(std::string_view bytes) override { console += bytes; }

  // Runs the clock on by `ns` (from a test, outside the program).
  void Advance(TimeNs ns) { now_ += ns; }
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
  TimeNs now_ = 0;
  TimeNs timeOfDay_;
};

inline constexpr TimeNs Ms(int64_t ms) {
  return ms * 1'000'000;
}
