// SPDX-License-Identifier: GPL-2.0-or-later
// What the machine needs from a display and what it hands back: the real window (sdl/), the
// headless one (headless/), the browser's canvas (web/), or a wrapper around any of them (a
// recorder, a replayer, the computer opponent). The game never sees this; it calls the services of
// graph.h, keyboard.h, clock.h and the rest, which run on the backend a BackendScope installed.
//
// Data flows one way: the machine calls the backend; the backend hands back what happened through
// the InputSink of the call, never by calling the machine's services while it is being called.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/exit_codes.h"
#include "platform/pc_key.h"
#include "platform/screen.h"

using TimeNs = int64_t;  // nanoseconds on the backend's clock
constexpr TimeNs kForever = INT64_MAX;

// What the machine hands a backend for one wait: the keyboard buffer's state, and the way back
// for what happened during the wait.
class InputSink {
 public:
  // Keystrokes in the type-ahead buffer, a pending scan code included.
  virtual int KeystrokesWaiting() const = 0;
  // Keyboard reads (ReadKey, KeyPressed) completed since the program started: a logical clock
  // that depends only on the game's course, never on the machine's speed.
  virtual uint64_t KeyReadsDone() const = 0;
  // Puts one keystroke into the buffer; false when the buffer was full and the key was lost.
  virtual bool Keystroke(PcKey key) = 0;
  // Asks the program to end with `exitCode` at its next wait or key read; the first request wins.
  virtual void Quit(int exitCode) = 0;

 protected:
  ~InputSink() = default;
};

// The columns of one row changed since the last presented frame; left > right: none.
struct RowChange {
  int16_t left = kScreenWidth;
  int16_t right = -1;
  bool Changed() const { return left <= right; }
};

// A frame to show: kScreenWidth x kScreenHeight colour indices row by row, and for each of the
// kScreenHeight rows what changed since the frame presented before. The pixels stay valid and
// current after Present returns, for repainting an exposed window.
struct Frame {
  const uint8_t* pixels = nullptr;
  const RowChange* rows = nullptr;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Opens the display; false when there is no real one.
  virtual bool Open() = 0;
  // Shows the frame.
  virtual void Present(const Frame& frame) = 0;
  // Sleeps until `deadline` or until something was delivered through `input`, whichever is
  // first. A deadline in the past only polls.
  virtual void WaitEvents(TimeNs deadline, InputSink& input) = 0;
  // Monotonic clock.
  virtual TimeNs Now() = 0;
  // Time of day, the tick counter's origin: nanoseconds since local midnight.
  virtual TimeNs TimeOfDay() = 0;
  // What Randomize seeds the generator with: by default the time of day. A recorder writes it
  // down and a replayer gives it back; a live replay may have to wait for it, and takes in what
  // comes meanwhile through the machine's `input`, as at a wait.
  virtual uint64_t RandomSeed(InputSink& input) {
    (void)input;
    return static_cast<uint64_t>(TimeOfDay());
  }
  // Shortest interval between two presented frames (one display refresh).
  virtual TimeNs FramePeriod() = 0;
  // How near its deadline a sleep of this backend may end, before it as well as after it: one
  // whose sleeps cannot end on the instant (the page's timers count whole milliseconds) ends them
  // within this. A pause counts a wake that near as its end, so that a chain of pauses neither
  // runs ahead nor falls behind; any other wait sleeps that far past its deadline (wait_loop.h).
  // 0: a sleep never ends early.
  virtual TimeNs WakeSlack() { return 0; }
  // The console (standard output in the real program).
  virtual void WriteConsole(std::string_view bytes) = 0;
  // The program is ending with `exitCode` this instant and will not come back to its waits (the
  // display lost where no return is possible, end_at_once.h); `input` is the machine's, as at a
  // wait. A wrapper that keeps a file ends it here; the rest have nothing to do.
  virtual void EndAtOnce(int /*exitCode*/, InputSink& /*input*/) {}
  // A short line about the program's circumstances, shown beside the game's picture (the
  // window's title, the page's status line) and never in it; empty: none. An online game says
  // there where to join it and who is playing.
  virtual void ShowStatus(std::string_view text) { (void)text; }
  // The program is about to end for a reason its player did not choose (an online game's host
  // lost, say): `line` shown where the player looks, over the game's window, until they have
  // seen it and said so (a message box waits for its OK), under `heading` (the box's title
  // after the program's name). Nothing where no one looks.
  virtual void ShowEnding(std::string_view heading, std::string_view line) {
    (void)heading;
    (void)line;
  }
  // Safe from any thread: ends the WaitEvents under way, or the next one, early, with nothing
  // delivered. For wrappers whose news comes from elsewhere (a network connection's thread).
  virtual void Wake() {}
};

// The game waits for a key with no deadline of its own and nothing in the buffer (as `input`
// counts it): only now does a key typed at once and one typed a moment later lead the game on
// the same way, so this is where keys from elsewhere (the computer's, a network's) go in.
inline bool WaitsForKey(TimeNs deadline, const InputSink& input) {
  return deadline == kForever && input.KeystrokesWaiting() == 0;
}
