// SPDX-License-Identifier: GPL-2.0-or-later
// The real binary in a real X server: an Xvfb of its own on a free display, the game started
// with fork/exec, keys sent through XTest, pixels read back with XGetImage. Everything started
// here is killed when its owner goes, also when a test fails half-way.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kGameWidth = 640;
constexpr int kGameHeight = 480;

// The VGA colours the tests look for, as 0xRRGGBB.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kBlue = 0x0000AA;
constexpr uint32_t kRed = 0xAA0000;
constexpr uint32_t kMagenta = 0xAA00AA;
constexpr uint32_t kDarkGrey = 0x555555;
constexpr uint32_t kLightBlue = 0x5555FF;
constexpr uint32_t kLightRed = 0xFF5555;
extern const uint32_t kPalette[16];

// Polls `condition` every few milliseconds until it holds; false when `timeout` passed first.
bool WaitFor(const std::function<bool()>& condition, milliseconds timeout);

// A scratch directory, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::vector<std::string> Files() const;  // names, sorted

 private:
  std::string path_;
};

// An Xvfb on a display number it picks itself (-displayfd), so tests can run side by side, or on
// `number` when that is given.
class XServer {
 public:
  explicit XServer(const std::string& screen = "1280x1024x24",
                   const std::vector<std::string>& extraArgs = {}, int number = -1);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool ok() const { return number_ >= 0; }
  std::string display() const { return ":" + std::to_string(number_); }
  // Kills the server at once, as a crash of it would: every client loses its connection.
  void Kill();

 private:
  pid_t pid_ = -1;
  int number_ = -1;
};

// A display number no server listens on.
std::string UnusedDisplay();

// A Wayland compositor for the game: weston, shown as a window of `server` (its X11 backend; its
// headless backend offers no keyboard, without which SDL 2.26 does not start on Wayland). Keys
// typed into its window, once it has the focus, reach the Wayland client it has focused.
class Weston {
 public:
  explicit Weston(const XServer& server);
  ~Weston();
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;
  bool ok() const { return ok_; }
  // Whether the keyboard's focus, as the compositor last told its clients, is on a surface of the
  // client that set its app id to `appId`: keys weston takes from then on go to that client.
  bool KeyboardFocusOn(const std::string& appId) const;
  // What its log says of the keyboard's focus and of itself, for a test's failure message.
  std::string FocusLog() const;
  // What a client needs to find the compositor: WAYLAND_DISPLAY and XDG_RUNTIME_DIR.
  std::vector<std::pair<std::string, std::string>> ClientEnv() const;

 private:
  std::vector<std::string> LogLines() const;

  std::string runtimeDir_;
  std::string socket_ = "wayland-trajekton";
  pid_t pid_ = -1;
  bool ok_ = false;
};

// The game binary with `args`, run in `dir` with a clean environment: only what `env` gives
// (DISPLAY among it) plus PATH, HOME, TZ and the sanitizers' options unless `env` sets them. Its
// standard output and error go to files in `dir`; the descriptors in `closedFds` (of 0, 1 and 2) it
// gets closed, as some launchers start programs. A `prefix` (a full path and its arguments) runs
// the game, as nsenter does in another network namespace.
class GameProcess {
 public:
  GameProcess(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& env,
              const std::vector<std::string>& args = {}, const std::vector<int>& closedFds = {},
              const std::vector<std::string>& prefix = {});
  ~GameProcess();
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }
  // Its exit code once it has ended (128 + n for signal n); nullopt while still running after
  // `timeout`.
  std::optional<int> WaitExit(milliseconds timeout);
  bool Running() { return !WaitExit(milliseconds(0)).has_value(); }
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  std::string dir_;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  Clock::time_point started_;
};

// How the game's 640x480 sits in a window of the given size: the largest whole scale that fits,
// centred.
struct Placement {
  int scale = 1;
  int x = 0;
  int y = 0;
};
Placement PlacementFor(int width, int height);

// What a window or the game shows, 0xRRGGBB a pixel.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  // Black outside the image: a capture that failed (the window not mapped, or already gone) is
  // empty, and no predicate may then read past it.
  uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[static_cast<size_t>(y) * width + x];
  }
  // Pixels of `colour` in the rectangle, both corners included.
  int Count(uint32_t colour, int x1, int y1, int x2, int y2) const;
};

// A connection of its own to the server, for finding, watching and driving the game's window.
class XClient {
 public:
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  bool ok() const { return display_ != nullptr; }
  Display* display() { return display_; }

  // The top-level window of process `pid` once it is viewable; 0 if none came within `timeout`.
  Window FindWindow(pid_t pid, milliseconds timeout);
  // The first viewable top-level window, whoever made it; 0 if none came within `timeout`.
  Window FindAnyWindow(milliseconds timeout);
  std::string Title(Window window);
  // The message box the game shows at an ending nobody chose (SDL's: a dialog window of its own
  // whose title starts with "Trajekton - "), over `parent` when that is not 0; 0 if none came
  // within `timeout`.
  Window FindEndingBox(Window parent, milliseconds timeout);
  // Enter in `box`, as a player answers it; true once the box has gone, within `timeout`.
  bool AnswerBox(Window box, milliseconds timeout);
  std::pair<int, int> Size(Window window);
  // Where the window's top-left corner is on the screen.
  std::pair<int, int> Position(Window window);
  std::pair<int, int> ScreenSize();
  Image Capture(Window window);
  // The game's picture out of the window: each game pixel read at its centre.
  Image CaptureGame(Window window);

  // The pointer to (x, y) on the screen, and nothing else.
  void MovePointer(int x, int y);
  // Whether the keyboard's focus follows the pointer (PointerRoot, as a fresh server has it).
  bool FocusFollowsPointer();
  // Keyboard focus and the pointer onto `window`, as clicking it would.
  void Focus(Window window);
  // Presses and releases the key of `keysym`, holding the modifier keysyms meanwhile.
  void Key(unsigned long keysym, const std::vector<unsigned long>& modifiers = {});
  // Holds the key of `keysym` down for `duration`: the server repeats it as a held key does.
  void Hold(unsigned long keysym, milliseconds duration);
  // A raw key code, as the keyboard sends it, whatever keysym Num Lock would make of it.
  void RawKey(unsigned keycode);
  unsigned KeycodeOf(unsigned long keysym);
  bool NumLockOn();
  // WM_DELETE_WINDOW, as a window manager sends it when the close button is clicked.
  void Close(Window window);
  // `keys` key presses as fast as XTest takes them, no pause and no round trip between them: the
  // keypad's 8 and 2, some with Shift or Ctrl held, and Num Lock toggled now and then. None of
  // them quits the menu or a match (keypad 4, Left with Num Lock off, is left out). Returns once
  // the server has taken them all.
  void Flood(int keys);
  // Destroys `window` from this connection, as another client may do to any window.
  void Destroy(Window window);
  // New size, with the window moved to the screen's top-left corner so that all of it can be
  // read back (XGetImage reads only what is on the screen).
  void Resize(Window window, int width, int height);
  // Moves `window`'s top-left corner to (x, y), so that windows side by side can each be read.
  void Move(Window window, int x, int y);

 private:
  // The first viewable top-level window that `wanted` accepts, looked for until `timeout`.
  Window FindViewable(const std::function<bool(Window)>& wanted, milliseconds timeout);
  // What `window` shows, into an image of shared memory where the server offers it (a window's
  // pixels then never pass through the socket), else through the connection; nullptr when the
  // window cannot be read. The image stays valid until the next call; ReleaseGrabbed frees it.
  XImage* Grab(Window window, int width, int height);
  void ReleaseGrabbed(XImage* image);
  void DropSharedImage();

  Display* display_ = nullptr;
  bool sharedMemory_ = false;
  XImage* sharedImage_ = nullptr;  // kept from one grab to the next of the same size
  std::unique_ptr<XShmSegmentInfo> segment_;
};

// Just enough of a window manager for fullscreen: maps and configures what clients ask for and
// honours _NET_WM_STATE_FULLSCREEN. Leaving fullscreen only clears the state; putting the window
// back to its size is the client's own business, so a test sees whether the game does it.
class MiniWindowManager {
 public:
  explicit MiniWindowManager(const std::string& display);
  ~MiniWindowManager();
  MiniWindowManager(const MiniWindowManager&) = delete;
  MiniWindowManager& operator=(const MiniWindowManager&) = delete;
  bool ok() const { return ok_; }

 private:
  void Run();
  Display* display_ = nullptr;
  bool ok_ = false;
  int wakePipe_[2] = {-1, -1};
  std::thread thread_;
};

// The path of the game binary under test: the build's own, or TRAJEKTON_E2E_BINARY when that is
// set (to see a test fail on an older build); `SetGameBinary` puts another in its place (the bench
// measures an older build beside this one).
std::string GameBinary();
void SetGameBinary(const std::string& path);

// What /proc says of a running process: its peak resident memory (kB) and the context switches
// of all its threads so far (each one a wake-up or a preemption).
long PeakRssKb(pid_t pid);
long ContextSwitches(pid_t pid);

// A PNG file as 0xRRGGBB pixels; nullopt when it is not a readable PNG.
std::optional<Image> ReadPng(const std::string& path);

}  // namespace e2e
