// SPDX-License-Identifier: GPL-2.0-or-later
// Gamepads type keys: SDL's game controller API (with the mapping database SDL ships) tells which
// button is which, the key map's pad table which key each types. Pads plugged in or pulled out
// while the game runs are taken or let go at once. Nothing here wakes the program by itself: a
// sleep watches the device directory (for pads plugged in) and each open pad's device, so with
// no pad the waits sleep as before and an untouched pad wakes them only for its own events.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/keymap.h"
#include "platform/pc_key.h"

// How a held key repeats at the keyboard.
struct KeyRepeat {
  TimeNs delayNs = 660'000'000;  // X's and most desktops' default
  TimeNs intervalNs = 40'000'000;
};

class Gamepads {
 public:
  Gamepads() = default;
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Starts SDL's game controller subsystem (once video runs) and the watch on the device
  // directory; without them pads are not taken, and the keyboard plays as before.
  void Start(KeyRepeat repeat);
  void Stop();

  // Descriptors a sleep watches: the device directory's and every open pad's device.
  void AddDescriptors(std::vector<int>& fds) const;
  // Empties them once a sleep woke: the news itself comes through SDL's queue.
  void DrainDescriptors();

  using Deliver = std::function<void(PcKey)>;
  // Reads the open pads, and the device directory once it changed, into SDL's queue; SDL's own
  // pump does not. With neither, nothing: a flight's polls stay as cheap as before.
  void Update();
  // Takes one of SDL's events if it is a pad's; false for any other.
  bool Handle(const SDL_Event& event, TimeNs now, const Deliver& deliver);
  // When the held input repeats next; kForever when none is held.
  TimeNs NextRepeatNs() const { return repeatAtNs_; }
  // Types the held input again once its repeat is due, when the type-ahead has `room`.
  void Repeat(TimeNs now, int room, const Deliver& deliver);

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;
    int deviceFd = -1;  // our own reader of the pad's device, to sleep on
    // The inputs the axes hold (triggers, the stick to one side), kept apart from a button's.
    std::array<bool, 4> axisHeld{};
  };
  void Add(int deviceIndex);
  void Remove(SDL_JoystickID id);
  void Press(SDL_JoystickID id, PadInput input, TimeNs now, const Deliver& deliver);
  void Release(SDL_JoystickID id, PadInput input);
  void Axis(const SDL_ControllerAxisEvent& axis, TimeNs now, const Deliver& deliver);
  void WatchDeviceDirectory();

  bool started_ = false;
  KeyRepeat repeat_;
  std::map<SDL_JoystickID, Pad> pads_;
  int watchFd_ = -1;             // inotify on the device directory
  bool watchesDevice_ = false;   // else on its parent until the directory appears
  bool devicesChanged_ = false;  // the watch saw a change SDL has not looked at yet
  // Like a keyboard, only the input pressed last repeats, and only while it is held.
  SDL_JoystickID repeatPad_ = -1;
  PadInput repeatInput_ = PadInput::kNone;
  PcKey repeatKey_{};
  TimeNs repeatAtNs_ = kForever;
};
