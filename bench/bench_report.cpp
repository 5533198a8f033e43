// SPDX-License-Identifier: GPL-2.0-or-later
// One report of how close the game runs to its limits, measured on this machine in one run:
// the real binary in a real X server (start-up, CPU, memory, key to screen), the real window
// in-process (waits, delays, flight timing), the headless machine (throughput), and online play
// (a key to the other side's screen on loopback and over a delayed link, the relay's cost).
// Usage: trajekton-bench [--runs N] [--binary PATH] [--display N] [--readme README.md] [--online]
//                        [--replays]
//   --runs: repetitions of the long waits, default 20; --binary: measure only that game binary in
//   the X server (an older build, say, to compare with in the same run); --display: the number of
//   the bench's own X server (by default the first free one); --readme: write the chief figures
//   between the README's window-figures marks; --online: only online play; --replays: only the
//   replays' figures.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/run_program_on.h"
#include "game/flight.h"
#include "game/game_state.h"
#include "game/texts.h"
#include "lossy_link.h"
#include "platform/backend/backend_scope.h"
#include "platform/backend/screen_pixels.h"
#include "platform/clock.h"
#include "platform/graph.h"
#include "platform/headless/headless_backend.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/text.h"
#include "raw_web_socket.h"
#include "recording/recorder.h"
#include "recording/recording_file.h"
#include "recording/replayer.h"
#include "scripted_backend.h"
#include "support/tick_wait.h"
#include "x_harness.h"

namespace {

using namespace std::chrono_literals;
using e2e::Clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}
double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty()      ? 0
         : v.size() % 2 ? v[v.size() / 2]
                        : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Row {
  std::string what, target, measured;
  bool ok;
};
std::vector<Row> rows;

void Report(std::string what, std::string target, std::string measured, bool ok) {
  std::printf("  %-58s %s\n", what.c_str(), measured.c_str());
  std::fflush(stdout);
  rows.push_back({std::move(what), std::move(target), std::move(measured), ok});
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// CPU time the process has used, from the scheduler's nanosecond account.
// Every thread's, not the main thread's alone.
double CpuSeconds(pid_t pid) {
  double ns = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "schedstat");
    double taskNs = 0;
    if (in >> taskNs) ns += taskNs;
  }
  return ns / 1e9;
}

using e2e::ContextSwitches;
using e2e::PeakRssKb;

// What a process used over a span: CPU, and context switches (each a wake-up or a preemption).
struct Usage {
  double cpuPercent = 0;
  long switches = 0;
  double seconds = 0;
  double SwitchesPerSecond() const { return seconds > 0 ? switches / seconds : 0; }
};

Usage UsageOver(pid_t pid, Clock::duration span) {
  const double cpu0 = CpuSeconds(pid);
  const long switches0 = ContextSwitches(pid);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(span);
  Usage u;
  u.seconds = Seconds(Clock::now() - t0);
  u.switches = ContextSwitches(pid) - switches0;
  u.cpuPercent = 100.0 * (CpuSeconds(pid) - cpu0) / u.seconds;
  return u;
}

// Proportional resident memory (kB): the shared libraries' pages counted by their share.
long PssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
  return -1;
}

// The program under measure while it lives: the game, or the minimal window program.
class Launched {
 public:
  Launched(const std::string& binary, const std::string& display,
           const std::vector<std::string>& args = {},
           std::vector<std::pair<std::string, std::string>> env = {}) {
    const std::string game = e2e::GameBinary();
    e2e::SetGameBinary(binary);
    if (!display.empty()) env.emplace_back("DISPLAY", display);
    process_ = std::make_unique<e2e::GameProcess>(dir_.path(), env, args);
    e2e::SetGameBinary(game);
  }
  ~Launched() {
    kill(process_->pid(), SIGTERM);
    process_->WaitExit(2s);
  }
  e2e::GameProcess& process() { return *process_; }

 private:
  e2e::TempDir dir_;
  std::unique_ptr<e2e::GameProcess> process_;
};

// A few game pixels read straight from the window, each at the centre of its scaled block.
class GamePixels {
 public:
  GamePixels(e2e::XClient& x, Window w) : x_(x), w_(w) {
    const auto [width, height] = x.Size(w);
    placement_ = e2e::PlacementFor(width, height);
  }
  // The game rectangle (both corners included) as a vector of 0xRRGGBB.
  std::vector<uint32_t> Read(int gx1, int gy1, int gx2, int gy2) {
    const int s = placement_.scale;
    const int wx = placement_.x + gx1 * s, wy = placement_.y + gy1 * s;
    const int ww = (gx2 - gx1 + 1) * s, wh = (gy2 - gy1 + 1) * s;
    XImage* image = XGetImage(x_.display(), w_, wx, wy, ww, wh, AllPlanes, ZPixmap);
    std::vector<uint32_t> out;
    if (!image) return out;
    for (int y = 0; y < gy2 - gy1 + 1; ++y)
      for (int x = 0; x < gx2 - gx1 + 1; ++x)
        out.push_back(XGetPixel(image, x * s + s / 2, y * s + s / 2) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
  }
  int Count(uint32_t colour, int gx1, int gy1, int gx2, int gy2) {
    const auto px = Read(gx1, gy1, gx2, gy2);
    return static_cast<int>(std::count(px.begin(), px.end(), colour));
  }

 private:
  e2e::XClient& x_;
  Window w_;
  e2e::Placement placement_;
};

// Time from an XTest key press until the game rectangle shows something else, in ms.
double KeyToScreenMs(e2e::XClient& x, GamePixels& pixels, unsigned long keysym, int gx1, int gy1,
                     int gx2, int gy2) {
  const auto before = pixels.Read(gx1, gy1, gx2, gy2);
  const auto t0 = Clock::now();
  x.Key(keysym);
  while (Clock::now() - t0 < 1s)
    if (pixels.Read(gx1, gy1, gx2, gy2) != before) return Ms(Clock::now() - t0);
  return 1000;
}

// The standard shot of the measurements: angle 45, speed 20, gravity 9.81, from column 100, which
// flies 196 steps.
void AimStandardShot(int16_t stepDelayMs) {
  game = GameState{};
  game.angle = 45;
  game.speed = 20;
  game.gravity = 9.81;
  game.tankX = 100;
  game.activePlayer = 1;
  game.stepDelayMs = stepDelayMs;
  SetTextJustify(kLeftText, kCenterText);
}

// From the start of the process to the logo's magenta in the logo's place (the minimal program
// fills its whole window with it), window and pixels looked for every millisecond.
double LaunchToContentMs(const std::string& binary, const std::string& display) {
  Launched launched(binary, display);
  e2e::XClient x(display);
  const auto started = launched.process().started();
  Window w = 0;
  while (!w && Clock::now() - started < 5s) {
    w = x.FindWindow(launched.process().pid(), 0ms);
    if (!w) std::this_thread::sleep_for(1ms);
  }
  if (!w) return -1;
  GamePixels pixels(x, w);
  while (Clock::now() - started < 5s) {
    if (pixels.Count(e2e::kMagenta, 250, 70, 390, 130) > 50) return Ms(Clock::now() - started);
    std::this_thread::sleep_for(1ms);
  }
  return -1;
}

void MeasureStartUp(const std::string& display) {
  std::vector<double> gameMs, minimalMs;
  for (int run = 0; run < 5; ++run) {  // in turns, so that both meet the same machine
    gameMs.push_back(LaunchToContentMs(e2e::GameBinary(), display));
    minimalMs.push_back(LaunchToContentMs(MINIMAL_WINDOW_BINARY, display));
  }
  const double game = Median(gameMs), minimal = Median(minimalMs);
  Report("launch to the logo on screen (median of 5)", "< 500 ms", Format("%.1f ms", game),
         game > 0 && game < 500);
  Report("launch to first content, minimal SDL2 window (median of 5)", "(floor)",
         Format("%.1f ms", minimal), minimal > 0);
  Report("launch to first content, against the minimal window", "<= 1.2x",
         Format("%.2fx", game / minimal), game > 0 && minimal > 0 && game <= 1.2 * minimal);
}

// The floor of a flight's pace: the minimal window program's 196-step flight, each step sleeping
// to the moment 20 ms after its start, as the game's steps do.
double FloorFlightSeconds(const std::string& display) {
  Launched floor(MINIMAL_WINDOW_BINARY, display, {"--flight", "20", "196"});
  e2e::WaitFor([&] { return floor.process().Stdout().find('\n') != std::string::npos; }, 10s);
  return std::atof(floor.process().Stdout().c_str());
}

// A flight's CPU is a few milliseconds in three seconds, so a busy machine moves it by much: the
// game's shots and the floor's flights are measured in turns, three of each, and the medians
// compared. The floor stays stopped while the game flies.
void MeasureFlightCpu(const std::string& display, e2e::XClient& x, Window w, GamePixels& pixels,
                      pid_t game) {
  Launched floor(MINIMAL_WINDOW_BINARY, display, {"--flight", "20", "196"});
  const pid_t floorPid = floor.process().pid();
  std::this_thread::sleep_for(500ms);
  kill(floorPid, SIGSTOP);
  std::vector<double> gameCpu, floorCpu;
  for (int shot = 0; shot < 3; ++shot) {
    // The shot as it stands, 45 degrees at 20 m/s (135 for the other player): some 196 steps of
    // 20 ms in the air. (The floor's window opened over the game's and took the focus.)
    XRaiseWindow(x.display(), w);
    x.Focus(w);
    x.Key(XK_Return);
    std::this_thread::sleep_for(200ms);
    gameCpu.push_back(UsageOver(game, 3s).cpuPercent);
    kill(floorPid, SIGCONT);
    std::this_thread::sleep_for(200ms);
    floorCpu.push_back(UsageOver(floorPid, 3s).cpuPercent);
    kill(floorPid, SIGSTOP);
    XRaiseWindow(x.display(), w);  // to read its pixels
    XSync(x.display(), False);
    // The next turn: the values in white at the head-up column and no "Cekej".
    const bool nextTurn = e2e::WaitFor(
        [&] {
          return pixels.Count(0xFFFFFF, 90, 6, 128, 23) > 20 &&
                 pixels.Count(0x000000, 580, 6, 619, 13) == 40 * 8;
        },
        10s);
    if (!nextTurn) break;  // a hit: the banner, then the menu
    std::this_thread::sleep_for(300ms);
  }
  kill(floorPid, SIGCONT);
  const double gameMedian = Median(gameCpu), floorMedian = Median(floorCpu);
  Report(Format("CPU of a flight at 20 ms a step (3 s of it, median of %zu)", gameCpu.size()),
         "< 0.5 % of a core", Format("%.2f %%", gameMedian), gameMedian < 0.5);
  Report(Format("CPU of the same flight, minimal SDL2 window program (median of %zu)",
                floorCpu.size()),
         "(floor)", Format("%.2f %%", floorMedian), floorMedian > 0);
  Report("CPU of a flight, against the minimal window's", "<= 1.1x",
         Format("%.2fx", gameMedian / floorMedian),
         floorMedian > 0 && gameMedian <= 1.1 * floorMedian);
}

void MeasureRealBinary(const std::string& display) {
  std::printf("The game binary in a real X server (%s):\n", display.c_str());
  MeasureStartUp(display);
  {
    Launched minimal(MINIMAL_WINDOW_BINARY, display);
    std::this_thread::sleep_for(1s);
    const Usage idle = UsageOver(minimal.process().pid(), 10s);
    Report("minimal SDL2 window idle 10 s: CPU / wake-ups a second", "(floor)",
           Format("%.3f %% / %.1f", idle.cpuPercent, idle.SwitchesPerSecond()), true);
  }

  Launched launched(e2e::GameBinary(), display);
  e2e::GameProcess& game = launched.process();
  e2e::XClient x(display);
  const Window w = x.FindWindow(game.pid(), 5s);
  GamePixels pixels(x, w);
  x.Focus(w);
  e2e::WaitFor([&] { return pixels.Count(e2e::kRed, 200, 100, 440, 140) > 50; }, 6s);
  std::this_thread::sleep_for(300ms);
  const Usage title = UsageOver(game.pid(), 3s);
  Report("CPU while the title waits", "< 0.02 % of a core", Format("%.3f %%", title.cpuPercent),
         title.cpuPercent < 0.02);
  Report("wake-ups in 3 s of the title's 4-second wait", "<= 3", Format("%ld", title.switches),
         title.switches <= 3);

  e2e::WaitFor([&] { return pixels.Count(e2e::kLightRed, 50, 46, 57, 53) > 3; }, 6s);
  std::this_thread::sleep_for(300ms);
  const Usage menu = UsageOver(game.pid(), 10s);
  Report("CPU while idle in the menu (10 s)", "< 0.02 % of a core",
         Format("%.3f %%", menu.cpuPercent), menu.cpuPercent < 0.02);
  Report("wake-ups a second, idle in the menu", "<= 1", Format("%.1f", menu.SwitchesPerSecond()),
         menu.SwitchesPerSecond() <= 1);

  // "p" toggles movement: the word after "Pohyb tanku " changes.
  std::vector<double> menuKeys;
  for (int i = 0; i < 31; ++i) {
    menuKeys.push_back(KeyToScreenMs(x, pixels, XK_p, 146, 66, 210, 73));
    std::this_thread::sleep_for(30ms);
  }
  const double menuKey = Median(menuKeys);
  Report("key to screen in the menu (median of 31)", "< 16.7 ms", Format("%.2f ms", menuKey),
         menuKey < 16.7);
  if (menuKeys.size() % 2) x.Key(XK_p);  // movement allowed again

  x.Key(XK_z);
  std::this_thread::sleep_for(2500ms);  // the "Fight" blink
  const Usage aim = UsageOver(game.pid(), 5s);
  Report("CPU while aiming (5 s)", "< 0.02 % of a core", Format("%.3f %%", aim.cpuPercent),
         aim.cpuPercent < 0.02);
  Report("wake-ups a second while aiming", "<= 1", Format("%.1f", aim.SwitchesPerSecond()),
         aim.SwitchesPerSecond() <= 1);

  // "8" and "2" in turn: the angle value changes each time and ends where it started.
  std::vector<double> aimKeys;
  for (int i = 0; i < 30; ++i) {
    aimKeys.push_back(KeyToScreenMs(x, pixels, i % 2 ? XK_2 : XK_8, 90, 6, 129, 13));
    std::this_thread::sleep_for(30ms);
  }
  const double aimKey = Median(aimKeys);
  Report("key to screen while aiming (median of 30)", "< 16.7 ms", Format("%.2f ms", aimKey),
         aimKey < 16.7);

  MeasureFlightCpu(display, x, w, pixels, game.pid());
}

// Peak and proportional memory in the menu, the game's window at scale 1 (800x600 screen) and
// 2 (1280x1024 and 1920x1080), the minimal window program's beside it.
void MeasureMemory() {
  struct Screen {
    const char* size;
    int scale;
  };
  for (const Screen& screen :
       {Screen{"800x600x24", 1}, Screen{"1280x1024x24", 2}, Screen{"1920x1080x24", 2}}) {
    e2e::XServer server(screen.size);
    if (!server.ok()) continue;
    long gamePeakKb = 0, gamePssKb = 0, minimalPeakKb = 0, minimalPssKb = 0;
    {
      Launched launched(e2e::GameBinary(), server.display());
      e2e::XClient x(server.display());
      const Window w = x.FindWindow(launched.process().pid(), 5s);
      if (!w) continue;
      GamePixels pixels(x, w);
      e2e::WaitFor([&] { return pixels.Count(e2e::kLightRed, 50, 46, 57, 53) > 3; }, 15s);
      std::this_thread::sleep_for(300ms);
      gamePeakKb = PeakRssKb(launched.process().pid());
      gamePssKb = PssKb(launched.process().pid());
    }
    {
      Launched minimal(MINIMAL_WINDOW_BINARY, server.display());
      e2e::XClient x(server.display());
      x.FindWindow(minimal.process().pid(), 5s);
      std::this_thread::sleep_for(500ms);
      minimalPeakKb = PeakRssKb(minimal.process().pid());
      minimalPssKb = PssKb(minimal.process().pid());
    }
    const std::string size(screen.size, std::strrchr(screen.size, 'x'));
    Report(Format("memory in the menu at scale %d on %s: peak / PSS (minimal window)", screen.scale,
                  size.c_str()),
           "< 20 MB peak",
           Format("%.1f / %.1f MB (%.1f / %.1f MB)", gamePeakKb / 1024.0, gamePssKb / 1024.0,
                  minimalPeakKb / 1024.0, minimalPssKb / 1024.0),
           gamePeakKb > 0 && gamePeakKb < 20 * 1024);
  }
}

// A burst of keys through XTest with no pause, then the window's close button: how long the close
// takes to end the program, and the peak memory meanwhile.
void MeasureFlood(const std::string& display, int keys) {
  e2e::TempDir dir;
  e2e::GameProcess game(dir.path(), {{"DISPLAY", display}});
  e2e::XClient x(display);
  const Window w = x.FindWindow(game.pid(), 5s);
  if (!w) return;
  GamePixels pixels(x, w);
  x.Focus(w);
  e2e::WaitFor([&] { return pixels.Count(e2e::kLightRed, 50, 46, 57, 53) > 3; }, 15s);
  std::this_thread::sleep_for(300ms);
  const long restKb = PeakRssKb(game.pid());
  x.Flood(keys);
  x.Close(w);
  const auto asked = Clock::now();
  long peakKb = restKb;
  std::optional<int> code;
  while (!(code = game.WaitExit(0ms)) && Clock::now() - asked < 120s) {
    peakKb = std::max(peakKb, PeakRssKb(game.pid()));
    std::this_thread::sleep_for(1ms);
  }
  const double closeMs = Ms(Clock::now() - asked);
  Report(Format("%d keys at once, then close: close to exit", keys), "< 100 ms",
         code ? Format("%.0f ms", closeMs) : std::string("no exit in 120 s"),
         code && closeMs < 100);
  Report(Format("%d keys at once: peak memory, and its rise over the idle menu", keys),
         "< 2 MB rise", Format("%.1f MB (+%.1f MB)", peakKb / 1024.0, (peakKb - restKb) / 1024.0),
         peakKb - restKb < 2048);
  if (!code) {
    kill(game.pid(), SIGKILL);
    game.WaitExit(2s);
  }
}

// The game on Wayland: weston as the compositor, shown as a window of the bench's X server. Its
// waits sleep on the Wayland connection as on X11's: none while it idles in the menu.
void MeasureWayland(const e2e::XServer& server) {
  const e2e::Weston weston(server);
  if (!weston.ok()) {
    Report("on Wayland (weston): wake-ups a second, idle in the menu", "<= 1", "no weston", false);
    return;
  }
  Launched launched(e2e::GameBinary(), "", {}, weston.ClientEnv());
  std::this_thread::sleep_for(9s);  // past the logo and the title, into the menu
  const Usage menu = UsageOver(launched.process().pid(), 10s);
  Report("on Wayland (weston): CPU / wake-ups a second, idle in the menu", "<= 1 wake-up",
         Format("%.3f %% / %.1f", menu.cpuPercent, menu.SwitchesPerSecond()),
         launched.process().Running() && menu.SwitchesPerSecond() <= 1);
}

// The game with a gamepad plugged in and left alone: SDL's virtual pad in the game's process
// (tests/e2e/pad_game.cpp). The pad adds no timer: with nothing pressed the menu sleeps as it
// does without one.
void MeasurePadIdle(const std::string& display) {
  e2e::TempDir dir;
  const std::string fifo = dir.path() + "/pad";
  const int commands = mkfifo(fifo.c_str(), 0600) == 0 ? open(fifo.c_str(), O_RDWR) : -1;
  if (commands < 0) {
    Report("wake-ups a second, idle in the menu, a gamepad plugged in", "<= 1", "no FIFO", false);
    return;
  }
  e2e::GameProcess game(dir.path(), {{"DISPLAY", display}, {"HOME", dir.path()}}, {}, {},
                        {PAD_GAME, fifo});
  std::this_thread::sleep_for(9s);  // past the logo and the title, into the menu
  const std::string plug = "plug\n";
  const bool plugged = write(commands, plug.data(), plug.size()) == 5;
  std::this_thread::sleep_for(1s);
  const Usage menu = UsageOver(game.pid(), 10s);
  Report("wake-ups a second, idle in the menu, a gamepad plugged in", "<= 1",
         Format("%.1f", menu.SwitchesPerSecond()),
         plugged && game.Running() && menu.SwitchesPerSecond() <= 1);
  kill(game.pid(), SIGTERM);
  game.WaitExit(2s);
  close(commands);
}

void MeasureWindowInProcess(const std::string& display, int runs) {
  std::printf("The machine on the real window, in-process:\n");
  setenv("DISPLAY", display.c_str(), 1);
  const auto backend = MakeSdlBackend();
  std::optional<BackendScope> scope(std::in_place, *backend);
  int16_t driver = 0, mode = 0;
  DetectGraph(driver, mode);
  InitGraph(driver, mode, "");
  if (GraphResult() != grOk) {
    Report("open the window", "works", "failed", false);
    return;
  }
  std::vector<double> presents;
  std::vector<RowChange> everyRow(kScreenHeight, RowChange{0, kScreenWidth - 1});
  for (int i = 0; i < 50; ++i) {
    SetColor(i % 15 + 1);
    Line(0, i, 639, 479 - i);
    const auto t0 = Clock::now();
    backend->Present(Frame{ScreenPixels(), everyRow.data()});
    presents.push_back(Ms(Clock::now() - t0));
  }
  Report("showing a frame in which every row changed (median of 50)", "< 8 ms",
         Format("%.2f ms", Median(presents)), Median(presents) < 8);
  auto waits = [&](uint16_t ms, double lo, double hi) {
    std::vector<double> s;
    for (int i = 0; i < runs; ++i) {
      const auto t0 = Clock::now();
      WaitTicks(ms);
      s.push_back(Seconds(Clock::now() - t0));
    }
    const auto [mn, mx] = std::minmax_element(s.begin(), s.end());
    Report(Format("WaitTicks(%u), %d runs: min / median / max", ms, runs),
           Format("%.3f .. %.3f s, +2 ms to wake", lo, hi),
           Format("%.4f / %.4f / %.4f s", *mn, Median(s), *mx),
           *mn >= lo - 0.002 && *mx <= hi + 0.002);
  };
  waits(3000, 2.966, 3.021);
  waits(4000, 3.955, 4.010);

  std::vector<double> delayErr;
  for (int i = 0; i < 100; ++i) {
    const auto t0 = Clock::now();
    Delay(20);
    delayErr.push_back(Ms(Clock::now() - t0) - 20);
  }
  const double worstDelay = *std::max_element(delayErr.begin(), delayErr.end());
  Report("Delay(20) error, 100 runs: median / worst", "< 1 ms median",
         Format("%+.3f / %+.3f ms", Median(delayErr), worstDelay), Median(delayErr) < 1);

  auto flight = [](int16_t stepDelayMs) {
    AimStandardShot(stepDelayMs);
    const auto t0 = Clock::now();
    FlyShot();
    return Seconds(Clock::now() - t0);
  };
  // In turns with the floor's, so that both meet the same machine.
  std::vector<double> flights, floorFlights;
  for (int i = 0; i < 3; ++i) {
    floorFlights.push_back(FloorFlightSeconds(display));
    flights.push_back(flight(20));
  }
  const double ideal = 196 * 0.020;
  const double median = Median(flights), floorMedian = Median(floorFlights);
  Report("196-step flight at 20 ms, minimal window program, median of 3 / ideal 3.92 s", "(floor)",
         Format("%.4f s (%+.3f %%)", floorMedian, 100 * (floorMedian / ideal - 1)),
         floorMedian > 0);
  Report("196-step flight at 20 ms a step, median of 3 / ideal 3.92 s", "within +0.25 %",
         Format("%.4f s (%+.3f %%)", median, 100 * (median / ideal - 1)),
         median >= ideal && median <= ideal * 1.0025);
  const double fast = flight(0);
  Report("196-step flight with no step delay (real window)", "< 50 ms",
         Format("%.2f ms, %.0f steps/s", fast * 1000, 196 / fast), fast < 0.050);
  scope.reset();
}

void MeasureHeadless() {
  std::printf("The headless machine (virtual clock):\n");
  ScriptedBackend backend;
  const BackendScope scope(backend);
  int16_t driver = 0, mode = 0;
  InitGraph(driver, mode, "");
  long steps = 0;
  const auto t0 = Clock::now();
  while (Clock::now() - t0 < 1s) {
    AimStandardShot(20);
    FlyShot();
    steps += 196;
  }
  Report("headless flight steps per second", "(throughput)",
         Format("%.0f", steps / Seconds(Clock::now() - t0)), true);

  // A whole program run: logo, title, menu, a match to a self-hit with the banner, quit.
  long matches = 0;
  const auto t1 = Clock::now();
  while (Clock::now() - t1 < 1s) {
    ScriptedBackend b;
    b.Type("z" + std::string(45, '8') + "\rk");
    RunProgramOn(b);
    matches += game.hit;
  }
  Report("headless full matches per second (start-up to quit)", "(throughput)",
         Format("%.0f", matches / Seconds(Clock::now() - t1)), matches > 0);
}

// A game of two long flights (196 steps each, 45 degrees at 20 m/s one way and the other),
// recorded in `format` at `path`; an error, or empty.
std::string RecordFlights(const std::string& path, int format) {
  ScriptedBackend b;
  b.Type("z\r\rkk");
  std::string error;
  std::unique_ptr<LineOutput> file = RecordingFile::Create(path, error);
  if (!file) return error;
  const auto recorder = Recorder::Start(b, std::move(file), kOriginalLanguage, error, format);
  if (recorder) recorder->Finish(RunProgramOn(*recorder));
  return error;
}

// Replays of `recorded` in-process, as --replay --headless does, for a second: replays a second,
// or 0 when one did not match.
double ReplaysPerSecond(const Recording& recorded) {
  long replays = 0;
  bool allMatch = true;
  const auto t0 = Clock::now();
  while (Clock::now() - t0 < 1s) {
    HeadlessBackend inner;
    Replayer replayer(inner, recorded, Replayer::Pace::kFastest);
    allMatch = allMatch && replayer.Finish(RunProgramOn(replayer)).text == "matches";
    ++replays;
  }
  return allMatch ? replays / Seconds(Clock::now() - t0) : 0;
}

// The hash of a turn's end over the frame, in microseconds (median of 301).
double CheckpointUs(int format) {
  std::vector<uint8_t> frame(static_cast<size_t>(e2e::kGameWidth) * e2e::kGameHeight);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 / 640 % 16);
  std::vector<double> us;
  uint64_t sink = 0;
  for (int i = 0; i < 301; ++i) {
    const auto t0 = Clock::now();
    sink ^= FrameHash(frame.data(), format);
    us.push_back(Ms(Clock::now() - t0) * 1000);
  }
  return sink == 1 ? 0 : Median(us);  // the hash's value kept, so that it is computed
}

// The game binary run once to its end with `args`, its output thrown away: its wall-clock time
// from the spawn to the wait that reaps it, in milliseconds, or -1 when it did not end with 0.
double ProcessMs(const std::vector<std::string>& args) {
  std::vector<std::string> words = {e2e::GameBinary()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* env[] = {nullptr};
  pid_t pid = 0;
  const auto t0 = Clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid) return -1;
  const double ms = Ms(Clock::now() - t0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// Checked replays of the same game in the first recording format (FNV-1a) and the current one
// (XXH3), in-process and as a process beside the start-up of `--version`.
void MeasureReplays() {
  std::printf("Replays:\n");
  const e2e::TempDir dir;
  for (const int format : {1, kRecordingFormat}) {
    const std::string path = dir.path() + "/flights-" + std::to_string(format) + ".rec";
    Recording recorded;
    std::string error = RecordFlights(path, format);
    if (!error.empty() || !LoadRecording(path, recorded, error)) {
      Report("headless replays of a recorded game", "works", error, false);
      return;
    }
    const std::string name = Format(" (format %d)", format);
    const double perSecond = ReplaysPerSecond(recorded);
    Report("headless replays per second of a game of two 196-step flights, each checked" + name,
           "(throughput)", perSecond > 0 ? Format("%.0f", perSecond) : "diverged", perSecond > 0);
    const double us = CheckpointUs(format);
    Report("a turn's end checkpoint (the frame's hash), median of 301" + name,
           format >= 2 ? "< 50 us" : "(before)", Format("%.1f us", us), format < 2 || us < 50);
  }
  std::vector<double> first, replay, version;
  const std::string file = dir.path() + "/flights-";
  for (int i = 0; i < 21; ++i) {
    first.push_back(ProcessMs({"--replay", file + "1.rec", "--headless"}));
    replay.push_back(
        ProcessMs({"--replay", file + std::to_string(kRecordingFormat) + ".rec", "--headless"}));
    version.push_back(ProcessMs({"--version"}));
  }
  const auto ran = [](const std::vector<double>& ms) {
    return *std::min_element(ms.begin(), ms.end()) > 0;
  };
  Report("a checked replay as a process, format 1 / format 2 / --version, median of 21",
         "(start-up)",
         Format("%.2f ms / %.2f ms / %.2f ms", Median(first), Median(replay), Median(version)),
         ran(first) && ran(replay) && ran(version));
}

// Online play between two windows of the game in one X server: the host (side 0 of `link`, or
// loopback without one) and its guest. Keys are typed at one window, and the other window's
// angle on the head-up display is watched until it changes.
void MeasureOnline(const std::string& display, const e2e::LossyLink* link, const char* where) {
  e2e::TempDir dir;
  auto start = [&](const std::string& name, const std::vector<std::string>& args, int side) {
    const std::string sub = dir.path() + "/" + name;
    mkdir(sub.c_str(), 0755);
    return std::make_unique<e2e::GameProcess>(
        sub, std::vector<std::pair<std::string, std::string>>{{"DISPLAY", display}, {"HOME", sub}},
        args, std::vector<int>{}, link ? link->On(side) : std::vector<std::string>{});
  };
  auto host = start("host", {"--host", link ? "10.77.0.1:0" : "127.0.0.1:0", "--scale", "1"}, 0);
  std::string url;
  e2e::WaitFor(
      [&] {
        const std::string out = host->Stdout();
        if (out.find('\n') == std::string::npos) return false;
        url = out.substr(0, out.find('\n'));
        return true;
      },
      10s);
  auto guest = start("guest", {"--join", url, "--scale", "1"}, 1);
  e2e::XClient x(display);
  const Window hw = x.FindWindow(host->pid(), 10s);
  const Window gw = x.FindWindow(guest->pid(), 10s);
  if (!hw || !gw) {
    Report(std::string("online ") + where + ": no windows", "", "not measured", false);
    return;
  }
  x.Move(hw, 0, 0);
  x.Move(gw, 650, 0);
  GamePixels hostPixels(x, hw);
  GamePixels guestPixels(x, gw);
  e2e::WaitFor([&] { return hostPixels.Count(e2e::kLightRed, 50, 46, 57, 53) > 3; }, 20s);
  x.Focus(hw);
  // Shots of 5 ms a step, then a match; both sides past the "Fight" blink.
  for (const unsigned long key : {XK_r, XK_5, XK_Return, XK_z}) {
    x.Key(key);
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(3s);
  // Key at one window, the angle (90..129, 6..13) watched at another.
  auto keyToOther = [&](Window at, GamePixels& other, int presses) {
    std::vector<double> ms;
    x.Focus(at);
    for (int i = 0; i < presses; ++i) {
      const auto before = other.Read(90, 6, 129, 13);
      const auto t0 = Clock::now();
      x.Key(i % 2 ? XK_2 : XK_8);
      while (Clock::now() - t0 < 3s && other.Read(90, 6, 129, 13) == before) {
      }
      ms.push_back(Ms(Clock::now() - t0));
      std::this_thread::sleep_for(150ms);
    }
    return ms;
  };
  const std::vector<double> hostToGuest = keyToOther(hw, guestPixels, 20);
  Report(std::string("online ") + where + ": host's key to the guest's screen (median of 20)",
         "(latency)",
         Format("%.1f ms (worst %.1f)", Median(hostToGuest),
                *std::max_element(hostToGuest.begin(), hostToGuest.end())),
         true);
  x.Focus(hw);
  x.Key(XK_Return);  // player 1 fires; player 2's turn follows the flight
  std::this_thread::sleep_for(4s);
  const std::vector<double> guestToHost = keyToOther(gw, hostPixels, 20);
  Report(std::string("online ") + where + ": guest's key to the host's screen (median of 20)",
         "(latency)",
         Format("%.1f ms (worst %.1f)", Median(guestToHost),
                *std::max_element(guestToHost.begin(), guestToHost.end())),
         true);
  const std::vector<double> guestOwn = keyToOther(gw, guestPixels, 20);
  Report(std::string("online ") + where + ": guest's key to its own screen, by the host",
         "(latency)",
         Format("%.1f ms (worst %.1f)", Median(guestOwn),
                *std::max_element(guestOwn.begin(), guestOwn.end())),
         true);
  kill(guest->pid(), SIGTERM);
  kill(host->pid(), SIGTERM);
  guest->WaitExit(5s);
  host->WaitExit(5s);
}

// The relay forwarding a host's lines to its guest as fast as they come: its CPU per line.
void MeasureRelay(const std::string& display) {
  e2e::TempDir dir;
  e2e::GameProcess relay(dir.path(), {{"DISPLAY", display}}, {"--relay", "127.0.0.1:0"});
  std::string url;
  e2e::WaitFor(
      [&] {
        url = relay.Stdout();
        return url.find('\n') != std::string::npos;
      },
      10s);
  const int port = std::atoi(url.substr(url.rfind(':') + 1).c_str());
  e2e::RawWebSocket host;
  e2e::RawWebSocket guest;
  if (!host.Connect(port) || !host.Handshake("/") || !host.SendText("open")) return;
  const auto room = host.Receive(5s, 1);
  if (room.empty() || room[0].rfind("room ", 0) != 0) return;
  if (!guest.Connect(port) || !guest.Handshake("/" + room[0].substr(5)) ||
      !guest.SendText("hello 0.0.0 " + room[0].substr(5) + " player"))
    return;
  host.Receive(5s, 2);  // "join 1" and its hello
  constexpr int kLines = 20000;
  const double cpu0 = CpuSeconds(relay.pid());
  const auto t0 = Clock::now();
  std::thread sender([&] {
    for (int i = 0; i < kLines; ++i) host.SendText("to 1 key " + std::to_string(i) + " 54 0");
  });
  const size_t got = guest.Receive(120s, kLines).size();
  sender.join();
  const double seconds = Seconds(Clock::now() - t0);
  const double cpu = CpuSeconds(relay.pid()) - cpu0;
  Report("relay: CPU per line forwarded from a host to its guest", "(cost)",
         Format("%.1f us (%zu lines, %.0f lines/s)", 1e6 * cpu / std::max<size_t>(got, 1), got,
                got / seconds),
         got == kLines);
  kill(relay.pid(), SIGTERM);
  relay.WaitExit(5s);
}

int Summary() {
  std::printf("\n| measure | target | measured | |\n|---|---|---|---|\n");
  bool allOk = true;
  for (const Row& r : rows) {
    std::printf("| %s | %s | %s | %s |\n", r.what.c_str(), r.target.c_str(), r.measured.c_str(),
                r.ok ? "ok" : "MISSED");
    allOk &= r.ok;
  }
  return allOk ? 0 : 3;
}

// The window's figures in the README, between its marks: the rows below, as this run measured them.
constexpr const char* kReadmeStart = "<!-- window figures: written by trajekton-bench --readme -->";
constexpr const char* kReadmeEnd = "<!-- end of window figures -->";
constexpr const char* kReadmeRows[] = {
    "launch to the logo on screen (median of 5)",
    "launch to first content, against the minimal window",
    "wake-ups a second, idle in the menu",
    "wake-ups a second, idle in the menu, a gamepad plugged in",
    "on Wayland (weston): CPU / wake-ups a second, idle in the menu",
    "key to screen while aiming (median of 30)",
    "CPU of a flight, against the minimal window's",
    "196-step flight at 20 ms a step, median of 3 / ideal 3.92 s",
    "196-step flight at 20 ms, minimal window program, median of 3 / ideal 3.92 s",
    "20000 keys at once: peak memory, and its rise over the idle menu",
    "memory in the menu at scale 1 on 800x600: peak / PSS (minimal window)",
    "memory in the menu at scale 2 on 1920x1080: peak / PSS (minimal window)",
    "headless replays per second of a game of two 196-step flights, each checked (format 2)",
    "a checked replay as a process, format 1 / format 2 / --version, median of 21",
};

std::string ProcessorName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "processor";
}

bool WriteReadme(const std::string& path) {
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t start = text.find(kReadmeStart);
  const size_t end = text.find(kReadmeEnd);
  if (start == std::string::npos || end == std::string::npos || end < start) {
    std::fprintf(stderr, "trajekton-bench: %s has no window-figures marks\n", path.c_str());
    return false;
  }
  std::string figures = Format("Measured by `trajekton-bench` (`make bench`) on a %u-core %s:\n\n",
                               std::thread::hardware_concurrency(), ProcessorName().c_str());
  figures += "| | |\n|---|---|\n";
  for (const char* name : kReadmeRows) {
    for (const Row& r : rows) {
      if (r.what == name) figures += "| " + r.what + " | " + r.measured + " |\n";
    }
  }
  std::ofstream out(path);
  out << text.substr(0, start + std::strlen(kReadmeStart)) << "\n" << figures << text.substr(end);
  std::printf("\nThe window figures in %s are this run's.\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  int displayNumber = -1;
  bool binaryOnly = false;
  bool onlineOnly = false;
  std::string readme;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--online") == 0) {
      onlineOnly = true;
    } else if (std::strcmp(argv[i], "--replays") == 0) {
      MeasureReplays();  // needs no X server
      return Summary();
    } else if (std::strcmp(argv[i], "--binary") == 0 && i + 1 < argc) {
      e2e::SetGameBinary(argv[++i]);
      binaryOnly = true;
    } else if (std::strcmp(argv[i], "--display") == 0 && i + 1 < argc) {
      displayNumber = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--readme") == 0 && i + 1 < argc) {
      readme = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--runs N] [--binary PATH] [--display N] [--readme README.md] "
                   "[--online] [--replays]\n",
                   argv[0]);
      return 2;
    }
  }
  if (!readme.empty() && binaryOnly) {
    std::fprintf(stderr, "trajekton-bench: --readme takes this build's figures, not --binary's\n");
    return 2;
  }
  e2e::XServer server("1920x1080x24", {}, displayNumber);
  if (!server.ok()) {
    std::fprintf(stderr, "trajekton-bench: could not start Xvfb\n");
    return 1;
  }
  if (!onlineOnly) {
    MeasureRealBinary(server.display());
    for (const int keys : {2000, 20000}) MeasureFlood(server.display(), keys);
    MeasureMemory();
    MeasureWayland(server);
    if (binaryOnly) return Summary();
    MeasurePadIdle(server.display());
    MeasureWindowInProcess(server.display(), runs);
    MeasureHeadless();
    MeasureReplays();
  }
  std::printf("Online play:\n");
  MeasureOnline(server.display(), nullptr, "on loopback");
  {
    e2e::TempDir linkDir;
    const e2e::LossyLink link(linkDir.path());
    if (link.ok()) {
      MeasureOnline(server.display(), &link, "over 50 +- 10 ms each way, 5 % lost");
    } else {
      Report("online over the delayed link", "", "not measured: no namespaces here", false);
    }
  }
  MeasureRelay(server.display());
  const int verdict = Summary();
  if (!readme.empty() && !WriteReadme(readme)) return 1;
  return verdict;
}
