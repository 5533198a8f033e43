// SPDX-License-Identifier: GPL-2.0-or-later
// The real window on SDL2: the 640x480 picture scaled by whole numbers, the keyboard through the
// key map, Ctrl+Break, signals and the window's close button as quit requests.

#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/quit_signals.h"
#include "platform/internal/window_picture.h"
#include "platform/keymap.h"
#include "platform/pc_key.h"
#include "platform/screen.h"
#include "platform/sdl/deadline_sleep.h"
#include "platform/sdl/gamepads.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/wayland_events.h"
#include "platform/sdl/window_icon.h"
#include "platform/sdl/x11_events.h"

namespace {

constexpr TimeNs kNsPerMs = 1'000'000;
constexpr TimeNs kNsPerSecond = 1'000'000'000;
constexpr TimeNs kDefaultFramePeriodNs = kNsPerSecond / 60;
// A wait sleeps on the display's connection, the signal pipe and its deadline, and wakes for
// nothing else. Only while a key is held on Wayland, whose repeats SDL makes itself in its own
// wait, does it sleep in SDL's wait, in slices this long, looking at the signal flag in between:
// a quit request is seen well within 100 ms even then.
constexpr int kWaitSliceMs = 50;
// Sleeps longer than this wake kWakeEarlyNs before their end and sleep the rest anew.
constexpr TimeNs kLongSleepNs = 100 * kNsPerMs;
constexpr TimeNs kWakeEarlyNs = 3 * kNsPerMs;
// A pause may end this near its deadline, before it as well as after it. The machine takes a
// while to run the program once its timer fires (over a tenth of a millisecond on a busy or
// virtual machine), and a flight's pauses each count from their call: so a sleep aims that much
// before its deadline, learnt from the sleeps before it, and a chain of pauses keeps its pace.
constexpr TimeNs kWakeSlackNs = 500'000;
constexpr TimeNs kMostAimedEarlyNs = kWakeSlackNs / 2;

// Wake, from any thread: the flag says the wait under way, or the next, ends; the pipe wakes the
// sleep on the display's connection, and an event of SDL's its own wait (not on X11) once video
// runs.
std::atomic<bool> wakeSeen = false;
int wakePipe[2] = {-1, -1};
std::atomic<bool> wakeThroughSdl = false;

void DrainWakePipe() {
  char bytes[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

// Launchers may start a program with standard input, output or error closed. Each closed one is
// opened on /dev/null before anything else opens a descriptor: otherwise the X connection could
// become descriptor 1 or 2, and a console line or a library's complaint would be written into
// it (or the silencing of SDL's start-up output would put /dev/null in its place).
void KeepStandardDescriptorsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

bool HasEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Standard output and error go to /dev/null while it lives: a display that cannot be opened must
// leave the terminal untouched, and X, Wayland and GL libraries may print their complaints.
class QuietOutput {
 public:
  QuietOutput() {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    for (int i = 0; i < 2; ++i) {
      saved_[i] = fcntl(kFds[i], F_DUPFD_CLOEXEC, 3);
      if (saved_[i] >= 0) dup2(null, kFds[i]);
    }
    close(null);
  }
  ~QuietOutput() {
    for (int i = 0; i < 2; ++i) {
      if (saved_[i] < 0) continue;
      dup2(saved_[i], kFds[i]);
      close(saved_[i]);
    }
  }
  QuietOutput(const QuietOutput&) = delete;
  QuietOutput& operator=(const QuietOutput&) = delete;

 private:
  static constexpr std::array<int, 2> kFds = {STDOUT_FILENO, STDERR_FILENO};
  std::array<int, 2> saved_ = {-1, -1};
};

// The keys outside the runs of letters, digits, function keys and keypad digits.
struct ScancodeKey {
  SDL_Scancode scancode;
  Key key;
};
constexpr ScancodeKey kOtherScancodes[] = {
    {SDL_SCANCODE_0, Key::kDigit0},
    {SDL_SCANCODE_KP_0, Key::kKeypad0},
    {SDL_SCANCODE_KP_PERIOD, Key::kKeypadPeriod},
    {SDL_SCANCODE_KP_ENTER, Key::kKeypadEnter},
    {SDL_SCANCODE_KP_PLUS, Key::kKeypadPlus},
    {SDL_SCANCODE_KP_MINUS, Key::kKeypadMinus},
    {SDL_SCANCODE_KP_MULTIPLY, Key::kKeypadMultiply},
    {SDL_SCANCODE_KP_DIVIDE, Key::kKeypadDivide},
    {SDL_SCANCODE_HOME, Key::kHome},
    {SDL_SCANCODE_UP, Key::kUp},
    {SDL_SCANCODE_PAGEUP, Key::kPageUp},
    {SDL_SCANCODE_LEFT, Key::kLeft},
    {SDL_SCANCODE_RIGHT, Key::kRight},
    {SDL_SCANCODE_END, Key::kEnd},
    {SDL_SCANCODE_DOWN, Key::kDown},
    {SDL_SCANCODE_PAGEDOWN, Key::kPageDown},
    {SDL_SCANCODE_INSERT, Key::kInsert},
    {SDL_SCANCODE_DELETE, Key::kDelete},
    {SDL_SCANCODE_RETURN, Key::kEnter},
    {SDL_SCANCODE_RETURN2, Key::kEnter},
    {SDL_SCANCODE_BACKSPACE, Key::kBackspace},
    {SDL_SCANCODE_ESCAPE, Key::kEscape},
    {SDL_SCANCODE_TAB, Key::kTab},
    {SDL_SCANCODE_SPACE, Key::kSpace},
    {SDL_SCANCODE_MINUS, Key::kMinus},
    {SDL_SCANCODE_EQUALS, Key::kEquals},
    {SDL_SCANCODE_LEFTBRACKET, Key::kLeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, Key::kRightBracket},
    {SDL_SCANCODE_SEMICOLON, Key::kSemicolon},
    {SDL_SCANCODE_APOSTROPHE, Key::kApostrophe},
    {SDL_SCANCODE_GRAVE, Key::kGrave},
    {SDL_SCANCODE_BACKSLASH, Key::kBackslash},
    {SDL_SCANCODE_NONUSHASH, Key::kBackslash},  // same place in the PC's matrix
    {SDL_SCANCODE_COMMA, Key::kComma},
    {SDL_SCANCODE_PERIOD, Key::kPeriod},
    {SDL_SCANCODE_SLASH, Key::kSlash},
    {SDL_SCANCODE_PAUSE, Key::kPause},
    {SDL_SCANCODE_PRINTSCREEN, Key::kPrintScreen},
};

Key KeyFromScancode(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    return static_cast<Key>(static_cast<int>(Key::kA) + (sc - SDL_SCANCODE_A));
  }
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) {
    return static_cast<Key>(static_cast<int>(Key::kDigit1) + (sc - SDL_SCANCODE_1));
  }
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) {
    return static_cast<Key>(static_cast<int>(Key::kF1) + (sc - SDL_SCANCODE_F1));
  }
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
    return static_cast<Key>(static_cast<int>(Key::kKeypad1) + (sc - SDL_SCANCODE_KP_1));
  }
  for (const ScancodeKey& p : kOtherScancodes) {
    if (p.scancode == sc) return p.key;
  }
  return Key::kOther;
}

// Letters follow the layout (the key labelled Z is Z, wherever it sits); every other key is
// taken by its place, as the PC's scan codes were.
Key KeyFromSdl(const SDL_Keysym& keysym) {
  if (keysym.sym >= SDLK_a && keysym.sym <= SDLK_z) {
    return static_cast<Key>(static_cast<int>(Key::kA) + (keysym.sym - SDLK_a));
  }
  return KeyFromScancode(keysym.scancode);
}

class SdlBackend final : public Backend {
 public:
  explicit SdlBackend(WindowSettings settings) : settings_(settings) {}
  ~SdlBackend() override { Close(); }
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  bool Open() override;
  void Present(const Frame& frame) override;
  void WaitEvents(TimeNs deadline, InputSink& input) override;
  TimeNs Now() override;
  TimeNs TimeOfDay() override;
  TimeNs FramePeriod() override { return framePeriodNs_; }
  TimeNs WakeSlack() override { return kWakeSlackNs; }
  void WriteConsole(std::string_view bytes) override;
  void ShowStatus(std::string_view text) override;
  void ShowEnding(std::string_view heading, std::string_view line) override;
  void Wake() override;

 private:
  // One line on standard error, for what ends the program without the game saying it.
  static void WriteError(std::string_view why);
  bool StartVideo();
  bool CreateWindow();
  // Finds the connection beneath SDL, X11's or Wayland's, to sleep on, and on X11 how held keys
  // repeat there, for the pads' held buttons.
  void WatchConnection(KeyRepeat& repeat);
  void Close();
  // Takes in what the display sent: through the gate on X11, then SDL's queue to its end.
  void PumpEvents();
  // Whether this wait can sleep on the connection (else it sleeps in SDL's wait).
  bool SleepsOnConnection() const;
  // Sleeps until the connection, the signal pipe or the wake pipe has something, or until
  // `deadline`; false when only the deadline ended the sleep.
  bool SleepOnConnection(TimeNs deadline);
  void HandleEvent(const SDL_Event& event);
  void HandleKeyDown(const SDL_KeyboardEvent& key);
  void HandleWindowEvent(const SDL_WindowEvent& window);
  void Deliver(PcKey key);
  void Quit(int exitCode);
  void ToggleFullscreen();
  void UpdateFramePeriod();
  // Paints into the window's surface what changed since the last frame (`whole`: all of it,
  // borders too) and sends those parts to the display.
  void Paint(bool whole);

  WindowSettings settings_;
  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Surface* shadow_ = nullptr;  // a 32-bit stand-in when the window's surface is not
  // The machine's frame, the last one presented; the window's surface holds what it shows.
  Frame frame_;
  std::array<RowChange, kScreenHeight> paintedRows_{};  // what the last Present painted
  const SDL_Surface* painted_ = nullptr;  // the surface last painted whole, and its size
  int paintedWidth_ = 0;
  int paintedHeight_ = 0;
  TimeNs framePeriodNs_ = kDefaultFramePeriodNs;
  InputSink* input_ = nullptr;  // during WaitEvents: where keystrokes and quit requests go
  bool inputArrived_ = false;   // during the current WaitEvents
  int windowedWidth_ = 0;       // the size to return to from fullscreen
  int windowedHeight_ = 0;
  WindowTitleNote titleNote_;                   // where the last screenshot went, for a while
  bool shown_ = false;                          // mapped, with its first frame
  bool onRenderer_ = false;                     // SDL's renderer stands in for the window surface
  std::optional<x11::EventGate> gate_;          // on X11 only
  std::optional<wayland::Connection> wayland_;  // on Wayland only
  DeadlineSleep sleep_;                         // what the waits on the connection sleep in
  Gamepads pads_;                               // pads type keys as the keyboard does
  const Gamepads::Deliver deliver_ = [this](PcKey key) { Deliver(key); };
  std::vector<int> sleepFds_;  // what a sleep on the connection watches
  // The last wait's sleep ran to its deadline, watching the connection until then, and nothing
  // has touched the display since: a poll at once after it has nothing to take in.
  bool sleptQuietly_ = false;
  // How late the timer's wake-ups have come of late (a running average, at most
  // kMostAimedEarlyNs): how early a sleep aims.
  TimeNs lateNs_ = 0;
  std::string failure_;              // why a display that opened cannot show the picture
  std::string note_;                 // what the window's size could not follow
  std::string title_ = "Trajekton";  // with the status, when there is one
};

bool SdlBackend::Open() {
  // Without either variable SDL would fall back to a driver that shows nothing.
  if (!HasEnv("DISPLAY") && !HasEnv("WAYLAND_DISPLAY")) return false;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // ours make quit signals exit 255
  // Where SDL puts the window surface on a texture (Wayland), vsync would block the game's own
  // timing in Present; frames are paced by the machine.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // A game in a window should not switch the desktop's compositor off.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  bool opened = false;
  {
    QuietOutput quiet;
    opened = StartVideo();
    opened = opened && CreateWindow();
  }
  if (!opened) {
    Close();
    if (!failure_.empty()) WriteError(failure_);
    return false;
  }
  if (!note_.empty()) WriteError(note_);
  KeyRepeat repeat;
  WatchConnection(repeat);
  wakeThroughSdl = !gate_;
  SDL_StartTextInput();
  pads_.Start(repeat);
  return true;
}

void SdlBackend::WatchConnection(KeyRepeat& repeat) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_, &info)) return;
  if (info.subsystem == SDL_SYSWM_WAYLAND && info.info.wl.display) {
    wayland_.emplace(info.info.wl.display);
    return;
  }
  if (info.subsystem != SDL_SYSWM_X11) return;
  gate_.emplace(info.info.x11.display, info.info.x11.window, kTypeAheadKeys);
  x11::EndOnDisplayLoss(info.info.x11.window);
  unsigned delayMs = 0;
  unsigned intervalMs = 0;
  if (x11::KeyboardRepeatMs(info.info.x11.display, delayMs, intervalMs)) {
    repeat.delayNs = delayMs * kNsPerMs;
    repeat.intervalNs = intervalMs * kNsPerMs;
  }
}

// Only a real display counts: X11 or Wayland, whatever SDL_VIDEODRIVER asks for, since SDL's
// offscreen and dummy drivers open without error and show nothing.
bool SdlBackend::StartVideo() {
  const char* candidates[2] = {};
  int count = 0;
  if (HasEnv("DISPLAY")) candidates[count++] = "x11";
  if (HasEnv("WAYLAND_DISPLAY")) candidates[count++] = "wayland";
  for (int i = 0; i < count; ++i) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, candidates[i], SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) continue;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, candidates[i]) == 0) {
      videoStarted_ = true;
      return true;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  return false;
}

namespace {

struct WindowPlace {
  int x = SDL_WINDOWPOS_CENTERED;
  int y = SDL_WINDOWPOS_CENTERED;
  int width = kScreenWidth;
  int height = kScreenHeight;
};

// Unless a scale is asked for, the largest whole-number scale that fits the desktop's usable area
// (2 on 1920x1080); on a screen smaller than the picture, the largest 4:3 size that fits it.
// Centred in that area. A scale asked for that does not fit gives way to the same, and `note`
// says so: a window larger than the desktop is of no use to anyone.
WindowPlace PlaceWindow(int askedScale, std::string& note) {
  WindowPlace place;
  SDL_Rect usable{};
  const bool bounded = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
  const bool askedFits =
      !bounded || (kScreenWidth * askedScale <= usable.w && kScreenHeight * askedScale <= usable.h);
  if (askedScale >= 1 && askedFits) {
    place.width = kScreenWidth * askedScale;
    place.height = kScreenHeight * askedScale;
  } else if (bounded) {
    const int scale = std::min(usable.w / kScreenWidth, usable.h / kScreenHeight);
    if (scale >= 1) {
      place.width = kScreenWidth * scale;
      place.height = kScreenHeight * scale;
    } else if (usable.w * kScreenHeight <= usable.h * kScreenWidth) {
      place.width = usable.w;
      place.height = place.width * kScreenHeight / kScreenWidth;
    } else {
      place.height = usable.h;
      place.width = place.height * kScreenWidth / kScreenHeight;
    }
    place.x = usable.x + (usable.w - place.width) / 2;
    place.y = usable.y + (usable.h - place.height) / 2;
    if (askedScale >= 1)
      note = "--scale " + std::to_string(askedScale) + " does not fit the desktop (" +
             std::to_string(usable.w) + "x" + std::to_string(usable.h) + "): the window opens at " +
             std::to_string(place.width) + "x" + std::to_string(place.height);
  }
  return place;
}

}  // namespace

bool SdlBackend::CreateWindow() {
  const WindowPlace place = PlaceWindow(settings_.scale, note_);
  // Hidden until the first frame is painted: the window's first picture is the game's, never an
  // empty or black window.
  window_ = SDL_CreateWindow(title_.c_str(), place.x, place.y, place.width, place.height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (!window_) return false;
  SetWindowIcon(window_);
  if (settings_.fullscreen) ToggleFullscreen();  // leaving it returns to the size above
  SDL_SetWindowMinimumSize(window_, kScreenWidth / 4, kScreenHeight / 4);
  // A 640x480 picture of 16 colours needs no GPU: on X11 the window surface is shared memory
  // that the changed parts are painted into, while the GL stack would cost some 100 MB and a
  // slower start. Only where that surface cannot be had (a screen of depth 30, whose pixels SDL
  // has no format for) does SDL put the picture on a texture of its renderer instead. Wayland
  // has no such surface: there the picture is always on a texture.
  const bool plainSurface = SDL_GetWindowPixelFormat(window_) != SDL_PIXELFORMAT_UNKNOWN;
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, plainSurface ? "0" : "1");
    onRenderer_ = !plainSurface;
  } else {
    onRenderer_ = true;
  }
  if (!SDL_GetWindowSurface(window_)) {
    failure_ = std::string("this display's pixels cannot be drawn (") + SDL_GetError() + ")";
    return false;
  }
  // The GL driver that SDL's renderer loaded keeps allocations of its own to the end of the
  // process. SDL would unload it with the window (EGL's, on Wayland), leaving them behind as leaks
  // of no one; one more hold on it keeps it loaded.
  if (onRenderer_) SDL_GL_LoadLibrary(nullptr);
  UpdateFramePeriod();
  return true;
}

void SdlBackend::Close() {
  // SDL's teardown destroys the window while the X connection may still bring news of it.
  if (gate_) {
    x11::ExpectWindowGone();
    gate_->DiscardQueued();
  }
  gate_.reset();
  wayland_.reset();
  pads_.Stop();
  if (shadow_) SDL_FreeSurface(shadow_);
  if (window_) SDL_DestroyWindow(window_);
  shadow_ = nullptr;
  wakeThroughSdl = false;
  window_ = nullptr;
  // The GL driver that SDL's renderer loaded keeps allocations of its own to the end of the
  // process; unloading it with the video subsystem would leave them behind as leaks of no one.
  if (onRenderer_) return;
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoStarted_ = false;
  SDL_Quit();
}

void SdlBackend::Present(const Frame& frame) {
  sleptQuietly_ = false;
  frame_ = frame;
  if (!shown_) {
    SDL_ShowWindow(window_);
    shown_ = true;
    Paint(true);
    return;
  }
  Paint(false);
}

void SdlBackend::Paint(bool whole) {
  SDL_Surface* surface = window_ && frame_.pixels ? SDL_GetWindowSurface(window_) : nullptr;
  if (!surface) return;
  // Surfaces of another depth get the picture through a 32-bit one, converted by SDL's blit.
  SDL_Surface* target = surface;
  if (surface->format->BytesPerPixel != 4) {
    if (!shadow_ || shadow_->w != surface->w || shadow_->h != surface->h) {
      if (shadow_) SDL_FreeSurface(shadow_);
      shadow_ =
          SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (!shadow_) return;
      whole = true;
    }
    target = shadow_;
  }
  const window_picture::Placement placement = window_picture::PlaceIn(target->w, target->h);
  // A new surface (the window changed size) holds nothing yet; a shrunk picture has no bands.
  whole = whole || target != painted_ || target->w != paintedWidth_ ||
          target->h != paintedHeight_ || placement.scale < 1;
  std::array<uint32_t, 16> colours{};
  for (int i = 0; i < 16; ++i) {
    const uint32_t rgb = kVgaPalette[i];
    colours[i] = SDL_MapRGB(target->format, rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
  }
  std::vector<SDL_Rect> rects;
  if (whole) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  auto* pixels = static_cast<uint32_t*>(target->pixels);
  std::vector<window_picture::Band> bands{window_picture::kWholePicture};
  if (!whole) {
    window_picture::FindDiffering(frame_, pixels, target->pitch, placement, colours,
                                  paintedRows_.data());
    bands = window_picture::ChangedBands(paintedRows_.data());
  }
  if (bands.empty()) {
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    return;
  }
  for (const window_picture::Band& band : bands) {
    window_picture::PaintBand(pixels, target->pitch, placement, frame_.pixels, colours, band);
    const window_picture::Rect r = window_picture::WindowRect(placement, band);
    rects.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (whole) rects.assign(1, SDL_Rect{0, 0, target->w, target->h});
  if (target != surface) {
    for (SDL_Rect r : rects) SDL_BlitSurface(target, &r, surface, &r);
  }
  if (gate_) gate_->MarkUsed();
  SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  // On X11 the plain surface's update ends with a round trip that leaves nothing unsent and
  // every event read in Xlib's queue.
  if (gate_ && !onRenderer_) gate_->MarkSynced();
  if (whole) {
    painted_ = target;
    paintedWidth_ = target->w;
    paintedHeight_ = target->h;
  }
}

void SdlBackend::WaitEvents(TimeNs deadline, InputSink& input) {
  input_ = &input;
  inputArrived_ = false;
  // A poll pumps at once (unless the sleep before it has just watched the connection); a sleep
  // only once the connection brings something or the deadline has passed (and the wait before it
  // may just have pumped).
  bool onConnection = SleepsOnConnection();
  bool pump = !onConnection || (deadline <= Now() && !sleptQuietly_);
  sleptQuietly_ = false;
  for (;;) {
    if (pump) PumpEvents();
    pads_.Repeat(Now(), kTypeAheadKeys - input_->KeystrokesWaiting(), deliver_);
    if (titleNote_.DueNs() <= Now()) {
      if (gate_) gate_->MarkUsed();
      titleNote_.RestoreWhenDue(window_, Now());
    }
    if (TakeQuitSignal()) Quit(kExitBreak);
    if (inputArrived_ || wakeSeen.exchange(false)) return;
    const TimeNs leftNs = deadline - Now();
    if (leftNs <= 0) return;
    if (onConnection) {
      // Woken by the deadline alone, there is nothing to take in.
      // The title's note is put back on time, without ending the wait.
      pump = SleepOnConnection(std::min({deadline, titleNote_.DueNs(), pads_.NextRepeatNs()}));
      // Its aim a little early, a sleep to the deadline ends within the slack of it.
      if (!pump && deadline - Now() <= kWakeSlackNs) {
        sleptQuietly_ = true;
        return;
      }
      continue;
    }
    // A held pad's next repeat ends this sleep as well.
    const TimeNs sleepNs = std::min(leftNs, pads_.NextRepeatNs() - Now());
    if (sleepNs < kNsPerMs) {
      // SDL waits in whole milliseconds; the last fraction of one is slept exactly, so a wait
      // ends neither early (and spins) nor up to a millisecond late.
      std::this_thread::sleep_for(std::chrono::nanoseconds(std::max<TimeNs>(sleepNs, 0)));
      continue;
    }
    const int sliceMs = static_cast<int>(std::min<TimeNs>(sleepNs / kNsPerMs, kWaitSliceMs));
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, sliceMs)) HandleEvent(event);
    onConnection = SleepsOnConnection();
  }
}

bool SdlBackend::SleepsOnConnection() const {
  if (gate_) return true;
  if (!wayland_) return false;
  // SDL makes a held key's repeats in its own wait.
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  return std::none_of(keys, keys + count, [](Uint8 down) { return down != 0; });
}

void SdlBackend::PumpEvents() {
  sleptQuietly_ = false;
  if (gate_) {
    gate_->MarkUsed();
    switch (gate_->Admit(kTypeAheadKeys - input_->KeystrokesWaiting())) {
      case x11::EventGate::Outcome::kCloseRequested:
        Quit(kExitWindowClosed);
        return;
      case x11::EventGate::Outcome::kWindowDestroyed:
        x11::EndForLostDisplay("the game's window was destroyed");
      case x11::EventGate::Outcome::kPass:
        gate_->WithQueueClosed([](void*) { SDL_PumpEvents(); }, nullptr);
        break;
      case x11::EventGate::Outcome::kNothing:
        break;  // what SDL queued itself (window events of a resize, say) is still taken below
    }
  } else {
    SDL_PumpEvents();
  }
  // SDL's pump leaves the pads to us: it would read them on every pump, a flight's too.
  pads_.Update();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    HandleEvent(event);
  }
  // The events' handling may have made requests (a repaint, fullscreen, the title) after the
  // repaint's round trip.
  if (gate_) gate_->MarkUsed();
}

bool SdlBackend::SleepOnConnection(TimeNs deadline) {
  // After a long sleep an idle machine can take a millisecond or two to run the program again;
  // a long wait wakes once a little early and sleeps the rest, so it still ends on its tick.
  TimeNs wakeAt = deadline;
  if (deadline != kForever) {
    wakeAt = deadline - Now() > kLongSleepNs ? deadline - kWakeEarlyNs : deadline - lateNs_;
  }
  bool woken = true;
  // The display's connection first: a sleep watches only so many descriptors.
  sleepFds_.assign(
      {gate_ ? gate_->Descriptor() : wayland_->Descriptor(), QuitSignalDescriptor(), wakePipe[0]});
  pads_.AddDescriptors(sleepFds_);
  if (gate_) {
    if (gate_->EventsWaiting()) return true;
    woken = sleep_.Until(wakeAt, sleepFds_);
  } else {
    if (!wayland_->BeginSleep()) return true;
    woken = sleep_.Until(wakeAt, sleepFds_);
    wayland_->EndSleep();
  }
  // The wake pipe and the pads' descriptors only end the sleep: the flag and SDL's pump say what
  // for.
  if (woken) {
    DrainWakePipe();
    pads_.DrainDescriptors();
  } else if (deadline != kForever) {
    const TimeNs late = std::clamp<TimeNs>(Now() - wakeAt, 0, kMostAimedEarlyNs);
    lateNs_ += (late - lateNs_) / 8;
  }
  return woken;
}

void SdlBackend::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      Quit(kExitWindowClosed);
      break;
    case SDL_KEYDOWN:
      HandleKeyDown(event.key);
      break;
    case SDL_TEXTINPUT:
      for (const PcKey& key : TextToPcKeys(event.text.text)) Deliver(key);
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(event.window);
      break;
    default:
      pads_.Handle(event, Now(), deliver_);
      break;
  }
}

void SdlBackend::HandleKeyDown(const SDL_KeyboardEvent& key) {
  const Uint16 mod = key.keysym.mod;
  KeyEvent event;
  event.key = KeyFromSdl(key.keysym);
  event.shift = (mod & KMOD_SHIFT) != 0;
  event.ctrl = (mod & KMOD_CTRL) != 0;
  event.numLock = (mod & KMOD_NUM) != 0;
  // Either Alt works the window keys; only the left one is Alt to the game, since on most
  // European layouts the right one is AltGr and types characters.
  event.alt = (mod & KMOD_ALT) != 0;
  const WindowAction action = WindowActionFor(event);
  event.alt = (mod & KMOD_LALT) != 0;
  KeyOutcome outcome;
  switch (action) {
    case WindowAction::kToggleFullscreen:
      if (!key.repeat) ToggleFullscreen();
      break;
    case WindowAction::kScreenshot:
      // The window is shown with the first frame, so a key comes only once there is one.
      if (!key.repeat && frame_.pixels)
        titleNote_.Show(window_, AnnounceScreenshot(SaveScreenshot(frame_.pixels)), Now());
      break;
    case WindowAction::kBreak:
      Quit(kExitBreak);
      break;
    case WindowAction::kNone:
      outcome = MapKey(event);  // held keys repeat: a repeat maps like a press
      if (outcome.key) Deliver(*outcome.key);
      break;
  }
  // The text input of this press is queued right behind it; a key delivered already, or one
  // held with Ctrl or Alt, must not type its character as well.
  if (!outcome.takesText) {
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
        next.type == SDL_TEXTINPUT) {
      SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    }
  }
}

void SdlBackend::HandleWindowEvent(const SDL_WindowEvent& window) {
  switch (window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      Quit(kExitWindowClosed);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
      Paint(true);
      break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      UpdateFramePeriod();
      break;
    default:
      break;
  }
}

void SdlBackend::Deliver(PcKey key) {
  input_->Keystroke(key);
  inputArrived_ = true;
}

void SdlBackend::Quit(int exitCode) {
  input_->Quit(exitCode);
  inputArrived_ = true;
}

void SdlBackend::ToggleFullscreen() {
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) == 0) {
    SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(window_, 0);
    if (windowedWidth_ > 0) SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
  }
}

void SdlBackend::UpdateFramePeriod() {
  SDL_DisplayMode mode{};
  const int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0) {
    framePeriodNs_ = kNsPerSecond / mode.refresh_rate;
  } else {
    framePeriodNs_ = kDefaultFramePeriodNs;
  }
}

TimeNs SdlBackend::Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TimeNs SdlBackend::TimeOfDay() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  const TimeNs seconds = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
  return seconds * kNsPerSecond + ts.tv_nsec;
}

void SdlBackend::ShowStatus(std::string_view text) {
  title_ = text.empty() ? "Trajekton" : "Trajekton - " + std::string(text);
  if (window_) titleNote_.SetUsualTitle(window_, title_);
}

namespace {

// Ends this process's children at once (they have its handlers, which only take note of a quit
// signal): SDL draws its box on X11 in a process of its own, which would
// otherwise outlive the program and stay on the screen.
void EndChildren() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream children(std::string("/proc/self/task/") + task->d_name + "/children");
    for (pid_t child = 0; children >> child;) kill(child, SIGKILL);
  }
  closedir(tasks);
}

// `line` broken at spaces into lines of at most `widthChars` characters (UTF-8), a word longer
// than that on a line of its own: SDL's box is as wide as its longest line.
std::string Wrapped(std::string_view line, size_t widthChars) {
  std::string out;
  size_t lineChars = 0;
  for (size_t at = 0; at < line.size();) {
    const size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view word = line.substr(at, end - at);
    const auto chars = static_cast<size_t>(std::count_if(word.begin(), word.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
    if (lineChars > 0 && lineChars + 1 + chars > widthChars) {
      out += '\n';
      lineChars = 0;
    } else if (lineChars > 0) {
      out += ' ';
      ++lineChars;
    }
    out += word;
    lineChars += chars;
    at = end + 1;
  }
  return out;
}

}  // namespace

void SdlBackend::ShowEnding(std::string_view heading, std::string_view line) {
  // SDL's box is a window of its own, over the game's when there is one (else before any window
  // opened: a guest turned away), and returns once the player has pressed its OK, Enter or
  // Escape. Where no display answers, SDL shows nothing and returns at once.
  const std::string title = "Trajekton - " + std::string(heading);
  // Long lines (an address, a reason in parentheses) would make a box wider than a small screen.
  constexpr size_t kBoxWidthChars = 64;
  const std::string text = Wrapped(line, kBoxWidthChars);
  int answered[2] = {-1, -1};
  if (pipe2(answered, O_CLOEXEC) != 0) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), window_);
    return;
  }
  // The box waits in a thread of its own, so that a quit signal still ends the program at once:
  // the box is closed then, unanswered.
  std::thread box([&] {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), window_);
    // What SDL kept for this thread (its error message), which only its own threads free.
    SDL_TLSCleanup();
    const char byte = 1;
    if (write(answered[1], &byte, 1) < 0) {
      // Only the wait below reads it, and it is empty.
    }
  });
  std::array<pollfd, 2> watched = {pollfd{answered[0], POLLIN, 0},
                                   pollfd{QuitSignalDescriptor(), POLLIN, 0}};
  const nfds_t count = watched[1].fd >= 0 ? 2 : 1;
  while (poll(watched.data(), count, -1) < 0 && errno == EINTR) {
  }
  if (!(watched[0].revents & POLLIN)) EndChildren();
  box.join();
  close(answered[0]);
  close(answered[1]);
}

void SdlBackend::Wake() {
  wakeSeen = true;
  const char byte = 1;
  if (wakePipe[1] >= 0 && write(wakePipe[1], &byte, 1) < 0) {
    // Full: a wake-up is pending already.
  }
  if (wakeThroughSdl) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
  }
}

void SdlBackend::WriteError(std::string_view why) {
  const std::string line = "trajekton: " + std::string(why) + "\n";
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nowhere to say it.
  }
}

void SdlBackend::WriteConsole(std::string_view bytes) {
  // Straight to the file descriptor: nothing waits in a buffer when the program ends.
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend(WindowSettings settings) {
  KeepStandardDescriptorsOpen();
  // Waits end on the nanosecond the game asks for, not up to the kernel's default 50 us later: a
  // flight's steps add up to its length.
  prctl(PR_SET_TIMERSLACK, 1UL);
  // From the very start: a SIGTERM while the window is still opening ends with 255 too, instead of
  // killing the program outright.
  InstallQuitSignals();
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
    wakePipe[0] = wakePipe[1] = -1;
  return std::make_unique<SdlBackend>(settings);
}
