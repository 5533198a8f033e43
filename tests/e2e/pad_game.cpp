// SPDX-License-Identifier: GPL-2.0-or-later
// The game in its real window with a gamepad that a test plays: SDL's virtual joystick, which
// needs no device and so lives in this process. The test writes one command a line into the FIFO
// named first: "plug", "pull", "press BUTTON", "release BUTTON", "axis AXIS VALUE", with SDL's
// names of the game controller's buttons and axes ("a", "dpup", "lefttrigger", ...). A press or
// release is done with once SDL has reported it, so none is merged with the next.
//
//   pad_game FIFO GAME_BINARY [--record FILE]
//
// GAME_BINARY is the program this one stands in for (the tests' harness names it); it is not run.

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "app/run_program_on.h"
#include "platform/sdl/sdl_backend.h"
#include "recording/recorder.h"

namespace {

using namespace std::chrono_literals;

// What SDL reported last of the pad, seen from the thread that pushes SDL's events.
struct Reports {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t count = 0;
  Uint32 type = 0;
  int what = -1;  // the button or axis
};
// Never destroyed: the thread that plays the pad may still wait on it as the program ends.
Reports& reports = *new Reports;

int Watch(void* /*userdata*/, SDL_Event* event) {
  int what = -1;
  if (event->type == SDL_CONTROLLERBUTTONDOWN || event->type == SDL_CONTROLLERBUTTONUP) {
    what = event->cbutton.button;
  } else if (event->type == SDL_CONTROLLERAXISMOTION) {
    what = event->caxis.axis;
  } else {
    return 1;
  }
  const std::lock_guard lock(reports.mutex);
  ++reports.count;
  reports.type = event->type;
  reports.what = what;
  reports.changed.notify_all();
  return 1;
}

class VirtualPad {
 public:
  explicit VirtualPad(Backend& display) : display_(display) {}

  void Plug() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Trajekton test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return Fail("cannot attach a virtual pad");
    joystick_ = SDL_JoystickOpen(index);
    if (!joystick_) return Fail("cannot open the virtual pad");
    // A virtual trigger's axis covers the whole range: at rest it is at its least.
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    display_.Wake();
    // Until the game has taken the pad, SDL reports its buttons as a joystick's only.
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!SDL_GameControllerFromInstanceID(id)) {
      if (std::chrono::steady_clock::now() > until) return Fail("the game never took the pad");
      std::this_thread::sleep_for(2ms);
    }
  }

  void Pull() {
    if (!joystick_) return Fail("pull without a pad");
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    display_.Wake();
  }

  void Button(const std::string& name, bool down) {
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
    if (!joystick_ || button == SDL_CONTROLLER_BUTTON_INVALID) return Fail("bad press: " + name);
    Change([&] { SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0); },
           down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP, button);
  }

  void Axis(const std::string& name, int value) {
    const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name.c_str());
    if (!joystick_ || axis == SDL_CONTROLLER_AXIS_INVALID) return Fail("bad axis: " + name);
    Change([&] { SDL_JoystickSetVirtualAxis(joystick_, axis, static_cast<Sint16>(value)); },
           SDL_CONTROLLERAXISMOTION, axis);
  }

 private:
  template <typename Set>
  void Change(const Set& set, Uint32 type, int what) {
    std::unique_lock lock(reports.mutex);
    const uint64_t before = reports.count;
    lock.unlock();
    set();
    display_.Wake();
    lock.lock();
    const bool seen = reports.changed.wait_for(lock, 20s, [&] {
      return reports.count != before && reports.type == type && reports.what == what;
    });
    if (!seen) Fail("SDL never reported the pad's change");
  }

  static void Fail(const std::string& why) {
    std::fprintf(stderr, "pad_game: %s (%s)\n", why.c_str(), SDL_GetError());
  }

  Backend& display_;
  SDL_Joystick* joystick_ = nullptr;
};

void Serve(const std::string& fifo, VirtualPad& pad) {
  std::ifstream commands(fifo);
  std::string line;
  while (std::getline(commands, line)) {
    std::istringstream words(line);
    std::string verb;
    std::string name;
    int value = 0;
    words >> verb >> name >> value;
    if (verb == "plug") pad.Plug();
    if (verb == "pull") pad.Pull();
    if (verb == "press" || verb == "release") pad.Button(name, verb == "press");
    if (verb == "axis") pad.Axis(name, value);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string recordPath;
  for (int i = 3; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) == "--record") recordPath = argv[i + 1];
  }
  const std::unique_ptr<Backend> display = MakeSdlBackend({});
  SDL_AddEventWatch(Watch, nullptr);
  VirtualPad pad(*display);
  std::thread(Serve, std::string(argv[1]), std::ref(pad)).detach();
  if (recordPath.empty()) return RunProgramOn(*display);
  std::string error;
  const auto recorder = Recorder::Create(*display, recordPath, kOriginalLanguage, error);
  if (!recorder) return 2;
  const int exitCode = RunProgramOn(*recorder);
  recorder->Finish(exitCode);
  return exitCode;
}
