// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sdl/gamepads.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr const char* kDeviceDirectory = "/dev/input";
constexpr const char* kDeviceParent = "/dev";

// A trigger or the stick counts as held past some 60 % of its travel and let go below a quarter, so
// that neither a resting stick's jitter nor its drift presses or releases.
constexpr int kAxisPress = 20000;
constexpr int kAxisRelease = 8192;

PadInput InputOfButton(Uint8 button) {
  struct Pair {
    Uint8 button;
    PadInput input;
  };
  static constexpr Pair kButtons[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, PadInput::kDpadUp},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadInput::kDpadDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadInput::kDpadLeft},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadInput::kDpadRight},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadInput::kLeftShoulder},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadInput::kRightShoulder},
      {SDL_CONTROLLER_BUTTON_A, PadInput::kSouth},
      {SDL_CONTROLLER_BUTTON_X, PadInput::kWest},
      {SDL_CONTROLLER_BUTTON_Y, PadInput::kNorth},
      {SDL_CONTROLLER_BUTTON_START, PadInput::kStart},
      {SDL_CONTROLLER_BUTTON_BACK, PadInput::kBack},
  };
  for (const Pair& p : kButtons) {
    if (p.button == button) return p.input;
  }
  return PadInput::kNone;
}

// The inputs an axis event may change, in the order of Pad::axisHeld: the axis, which way it
// presses (+1 or -1), and the input.
struct AxisInput {
  Uint8 axis;
  int sign;
  PadInput input;
};
constexpr std::array<AxisInput, 4> kAxisInputs = {{
    {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1, PadInput::kLeftTrigger},
    {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1, PadInput::kRightTrigger},
    {SDL_CONTROLLER_AXIS_LEFTX, -1, PadInput::kStickLeft},
    {SDL_CONTROLLER_AXIS_LEFTX, 1, PadInput::kStickRight},
}};

// Empties `fd`; whether it had anything.
bool DrainFd(int fd) {
  char bytes[512];
  bool any = false;
  while (fd >= 0 && read(fd, bytes, sizeof bytes) > 0) any = true;
  return any;
}

}  // namespace

Gamepads::~Gamepads() {
  Stop();
}

void Gamepads::Start(KeyRepeat repeat) {
  repeat_ = repeat;
  // SDL finds pads through the same directory watch as the sleep does (SDL's own, read as it
  // pumps), so a pad heard of is a pad SDL sees. Through udev's monitor or HID raw devices SDL
  // could learn of a pad a moment after the directory changed, with no wake-up to follow.
  SDL_setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 0);
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
  // Read only when there is something to read (Update), not on every pump of SDL's.
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
  started_ = true;
  WatchDeviceDirectory();
}

void Gamepads::Stop() {
  for (auto& [id, pad] : pads_) {
    if (pad.deviceFd >= 0) close(pad.deviceFd);
    SDL_GameControllerClose(pad.controller);
  }
  pads_.clear();
  repeatAtNs_ = kForever;
  repeatInput_ = PadInput::kNone;
  if (watchFd_ >= 0) close(watchFd_);
  watchFd_ = -1;
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  started_ = false;
}

void Gamepads::WatchDeviceDirectory() {
  if (watchFd_ < 0) watchFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watchFd_ < 0) return;
  // A machine without input devices yet has no directory: its parent is watched until it comes.
  watchesDevice_ = inotify_add_watch(watchFd_, kDeviceDirectory,
                                     IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO) >= 0;
  if (!watchesDevice_) inotify_add_watch(watchFd_, kDeviceParent, IN_CREATE | IN_ONLYDIR);
}

void Gamepads::AddDescriptors(std::vector<int>& fds) const {
  if (watchFd_ >= 0) fds.push_back(watchFd_);
  for (const auto& [id, pad] : pads_) {
    if (pad.deviceFd >= 0) fds.push_back(pad.deviceFd);
  }
}

void Gamepads::DrainDescriptors() {
  if (DrainFd(watchFd_)) {
    devicesChanged_ = true;
    if (!watchesDevice_) WatchDeviceDirectory();
  }
  // Our reader's copy of the pad's events; SDL reads its own.
  for (const auto& [id, pad] : pads_) DrainFd(pad.deviceFd);
}

void Gamepads::Update() {
  if (!started_ || (pads_.empty() && !devicesChanged_)) return;
  devicesChanged_ = false;
  SDL_JoystickUpdate();
}

void Gamepads::Add(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  if (!controller) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  if (pads_.count(id)) {
    SDL_GameControllerClose(controller);  // taken already
    return;
  }
  Pad pad;
  pad.controller = controller;
  // A pad without a device of its own (SDL's virtual ones) is read whenever the program is
  // awake anyway.
  if (const char* path = SDL_GameControllerPath(controller)) {
    pad.deviceFd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  pads_.emplace(id, pad);
}

void Gamepads::Remove(SDL_JoystickID id) {
  const auto it = pads_.find(id);
  if (it == pads_.end()) return;
  // A pulled pad lets go of what it held.
  if (repeatPad_ == id) repeatAtNs_ = kForever;
  if (it->second.deviceFd >= 0) close(it->second.deviceFd);
  SDL_GameControllerClose(it->second.controller);
  pads_.erase(it);
}

void Gamepads::Press(SDL_JoystickID id, PadInput input, TimeNs now, const Deliver& deliver) {
  const std::optional<PadKeystroke> stroke = MapPadInput(input);
  // As at a keyboard, a new press ends the repeat of the one before, whatever it types.
  repeatAtNs_ = kForever;
  if (!stroke) return;
  deliver(stroke->key);
  if (!stroke->repeats) return;
  repeatPad_ = id;
  repeatInput_ = input;
  repeatKey_ = stroke->key;
  repeatAtNs_ = now + repeat_.delayNs;
}

void Gamepads::Release(SDL_JoystickID id, PadInput input) {
  if (repeatPad_ == id && repeatInput_ == input) repeatAtNs_ = kForever;
}

void Gamepads::Axis(const SDL_ControllerAxisEvent& axis, TimeNs now, const Deliver& deliver) {
  const auto it = pads_.find(axis.which);
  if (it == pads_.end()) return;
  for (size_t i = 0; i < kAxisInputs.size(); ++i) {
    const AxisInput& a = kAxisInputs[i];
    if (a.axis != axis.axis) continue;
    const int travel = a.sign * static_cast<int>(axis.value);
    bool& held = it->second.axisHeld[i];
    if (!held && travel >= kAxisPress) {
      held = true;
      Press(axis.which, a.input, now, deliver);
    } else if (held && travel < kAxisRelease) {
      held = false;
      Release(axis.which, a.input);
    }
  }
}

bool Gamepads::Handle(const SDL_Event& event, TimeNs now, const Deliver& deliver) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      Add(event.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      Remove(event.cdevice.which);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
      if (pads_.count(event.cbutton.which))
        Press(event.cbutton.which, InputOfButton(event.cbutton.button), now, deliver);
      return true;
    case SDL_CONTROLLERBUTTONUP:
      Release(event.cbutton.which, InputOfButton(event.cbutton.button));
      return true;
    case SDL_CONTROLLERAXISMOTION:
      Axis(event.caxis, now, deliver);
      return true;
    default:
      return event.type >= SDL_JOYAXISMOTION && event.type < SDL_FINGERDOWN;
  }
}

void Gamepads::Repeat(TimeNs now, int room, const Deliver& deliver) {
  if (repeatAtNs_ > now) return;
  // A repeat that finds the type-ahead full is lost, as the keyboard's is; the next comes a whole
  // interval on, however late this one was looked at.
  if (room > 0) deliver(repeatKey_);
  repeatAtNs_ += repeat_.intervalNs;
  if (repeatAtNs_ <= now) repeatAtNs_ = now + repeat_.intervalNs;
}
