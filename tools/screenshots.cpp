// The pictures of the documentation: the whole program on the headless backend with scripted keys,
// each picture the screen exactly as it was presented while the program waited.
//
// Usage: screenshots OUTDIR [SCALE]  -> OUTDIR/logo.png, title.png, menu.png, info.png,
//        match-trace.png, banner.png; SCALE (default 1) enlarges by nearest neighbour.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "platform/graph.h"
#include "platform/headless/headless_backend.h"
#include "platform/internal/framebuffer.h"
#include "png_image.h"
#include "run_program_on.h"

namespace {

using Picture = std::vector<uint8_t>;

Picture Snapshot() {
  const uint8_t* p = FramebufferPixels();
  return Picture(p, p + kScreenWidth * kScreenHeight);
}

// One run of the program: every different screen it waited on, in order, and the first one shown
// while `mark` held. The run ends where the script does: waiting for a key that never comes.
struct Run {
  std::vector<Picture> screens;
  Picture marked;
  int exitCode = 0;
};

Run RunScript(const std::function<void(HeadlessBackend&)>& script,
              const std::function<bool()>& mark = nullptr) {
  Run run;
  HeadlessBackend backend;
  script(backend);
  backend.onWait = [&] {
    Picture now = Snapshot();
    if (mark && run.marked.empty() && mark()) run.marked = now;
    if (run.screens.empty() || run.screens.back() != now) run.screens.push_back(std::move(now));
  };
  run.exitCode = RunProgramOn(backend);
  return run;
}

int failures = 0;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "screenshots: %s\n", what);
  ++failures;
}

void Save(const std::string& dir, const char* name, const Picture& frame, int scale) {
  if (frame.size() != static_cast<size_t>(kScreenWidth) * kScreenHeight) {
    std::fprintf(stderr, "screenshots: no picture for %s\n", name);
    ++failures;
    return;
  }
  IndexedImage image{kScreenWidth, kScreenHeight, frame};
  if (scale > 1) image = ScaleUp(image, scale);
  if (!WritePalettePng(dir + "/" + name, image)) ++failures;
}

void TypeRepeated(HeadlessBackend& b, char key, int times) {
  for (int i = 0; i < times; ++i) b.Type(std::string(1, key));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUTDIR [SCALE]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int scale = argc == 3 ? std::atoi(argv[2]) : 1;
  if (scale < 1 || scale > 8) {
    std::fprintf(stderr, "screenshots: SCALE must be 1 to 8\n");
    return 2;
  }

  // Start-up with no key: the logo, the title, then the menu waits.
  const Run startUp = RunScript([](HeadlessBackend&) {});
  Check(startUp.exitCode == kExitScriptEnded, "start-up did not end waiting in the menu");
  Check(startUp.screens.size() == 3, "start-up did not show exactly logo, title and menu");
  if (startUp.screens.size() == 3) {
    Save(dir, "logo.png", startUp.screens[0], scale);
    Save(dir, "title.png", startUp.screens[1], scale);
    Save(dir, "menu.png", startUp.screens[2], scale);
  }

  const Run info = RunScript([](HeadlessBackend& b) { b.Type("i"); });
  Check(info.exitCode == kExitScriptEnded, "the information screen did not wait for a key");
  if (!info.screens.empty()) Save(dir, "info.png", info.screens.back(), scale);

  // Trace kept ("s"), then three shots that miss: player 1 high over the middle, player 2 back
  // across it, player 1 again flatter and past the blue tank. The last picture is player 2 aiming
  // over the trails.
  const Run trace = RunScript([](HeadlessBackend& b) {
    b.Type("sz");
    TypeRepeated(b, '8', 25);  // 70 degrees
    TypeRepeated(b, '9', 40);  // 60 m/s
    b.Type("\r");
    TypeRepeated(b, '2', 20);  // 115 degrees
    TypeRepeated(b, '9', 35);  // 55 m/s
    b.Type("\r");
    TypeRepeated(b, '2', 15);  // 55 degrees, still 60 m/s
    b.Type("\r");
  });
  Check(trace.exitCode == kExitScriptEnded, "the match with the trace did not wait for aiming");
  Check(!game.hit && game.traceStays && game.activePlayer == 2,
        "the match with the trace did not end with player 2 aiming after three misses");
  if (!trace.screens.empty()) Save(dir, "match-trace.png", trace.screens.back(), scale);

  // Straight up: the shell comes down on the shooter's own tank.
  const Run banner = RunScript(
      [](HeadlessBackend& b) {
        b.Type("z");
        TypeRepeated(b, '8', 45);
        b.Type("\r");
      },
      [] { return game.hit; });
  Check(banner.exitCode == kExitScriptEnded, "the hit did not lead back to the menu");
  Save(dir, "banner.png", banner.marked, scale);

  return failures == 0 ? 0 : 1;
}
