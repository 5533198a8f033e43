// What the machine needs from a display: the real window (sdl/) or the headless one of the tests
// (headless/). The game never sees this; it calls the services of graph.h, keyboard.h and
// system.h, which run on the backend installed with UseBackend.
#pragma once

#include <cstdint>
#include <string_view>

using TimeNs = int64_t;  // nanoseconds on the backend's clock
constexpr TimeNs kForever = INT64_MAX;

// How a quit request from outside the game ends the program.
constexpr int kExitWindowClosed = 0;
constexpr int kExitBreak = 255;  // Ctrl+Break, SIGINT, SIGTERM
// The display went away while playing: the X server, or the window destroyed by another client.
constexpr int kExitDisplayLost = 3;

class Backend {
 public:
  virtual ~Backend() = default;

  // Opens the display; false when there is no real one.
  virtual bool Open() = 0;
  // Shows the framebuffer (kScreenWidth x kScreenHeight colour indices).
  virtual void Present(const uint8_t* pixels) = 0;
  // Sleeps until `deadline` or until input arrives, whichever is first; delivers keystrokes with
  // PushKeystroke and quit requests with RequestQuit. A deadline in the past only polls.
  virtual void WaitEvents(TimeNs deadline) = 0;
  // Monotonic clock.
  virtual TimeNs Now() = 0;
  // Time of day, for the tick counter's origin and Randomize: nanoseconds since local midnight.
  virtual TimeNs TimeOfDay() = 0;
  // Shortest interval between two presented frames (one display refresh).
  virtual TimeNs FramePeriod() = 0;
  // The console (standard output in the real program).
  virtual void WriteConsole(std::string_view bytes) = 0;
};

// Installs the backend that every service runs on and resets the machine: black screen, empty
// keyboard buffer, default graphics settings, tick counter set from the time of day.
void UseBackend(Backend* backend);
// Backend side: asks the program to end with `exitCode` at its next wait or key read.
void RequestQuit(int exitCode);
