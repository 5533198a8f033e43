// SPDX-License-Identifier: GPL-2.0-or-later
// The six screens of the documentation and of the golden-screen test: the whole program on the
// headless backend with scripted keys, each picture the screen exactly as it was presented while
// the program waited.

#include "documentation_screens.h"

#include <functional>
#include <string>
#include <vector>

#include "app/run_program_on.h"
#include "game/game_state.h"
#include "platform/backend/screen_pixels.h"
#include "scripted_backend.h"

namespace {

using Picture = std::vector<uint8_t>;

Picture Snapshot() {
  const uint8_t* p = ScreenPixels();
  return Picture(p, p + kScreenWidth * kScreenHeight);
}

// One run of the program: every different screen it waited on, in order, and the first one shown
// while `mark` held. The run ends where the script does: waiting for a key that never comes.
struct Run {
  std::vector<Picture> screens;
  Picture marked;
  int exitCode = 0;
};

Run RunScript(std::string_view language, const std::function<void(ScriptedBackend&)>& script,
              const std::function<bool()>& mark = nullptr) {
  Run run;
  ScriptedBackend backend;
  script(backend);
  backend.onWait = [&] {
    Picture now = Snapshot();
    if (mark && run.marked.empty() && mark()) run.marked = now;
    if (run.screens.empty() || run.screens.back() != now) run.screens.push_back(std::move(now));
  };
  run.exitCode = RunProgramOn(backend, language);
  return run;
}

void TypeRepeated(ScriptedBackend& b, char key, int times) {
  for (int i = 0; i < times; ++i) b.Type(std::string(1, key));
}

}  // namespace

std::vector<NamedScreen> DrawDocumentationScreens(std::string_view language,
                                                  std::vector<std::string>& problems) {
  std::vector<NamedScreen> shots;
  auto check = [&](bool ok, const char* what) {
    if (!ok) problems.emplace_back(what);
  };
  auto save = [&](const char* name, const Picture& frame) {
    if (frame.size() != static_cast<size_t>(kScreenWidth) * kScreenHeight) {
      problems.push_back(std::string("no picture for ") + name);
      return;
    }
    shots.push_back(NamedScreen{name, frame});
  };

  // Start-up with no key: the logo, the title, then the menu waits.
  const Run startUp = RunScript(language, [](ScriptedBackend&) {});
  check(startUp.exitCode == kExitScriptEnded, "start-up did not end waiting in the menu");
  check(startUp.screens.size() == 3, "start-up did not show exactly logo, title and menu");
  if (startUp.screens.size() == 3) {
    save("logo.png", startUp.screens[0]);
    save("title.png", startUp.screens[1]);
    save("menu.png", startUp.screens[2]);
  }

  const Run info = RunScript(language, [](ScriptedBackend& b) { b.Type("i"); });
  check(info.exitCode == kExitScriptEnded, "the information screen did not wait for a key");
  if (!info.screens.empty()) save("info.png", info.screens.back());

  // Trace kept ("s"), then three shots that miss: player 1 high over the middle, player 2 back
  // across it, player 1 again flatter and past the blue tank. The last picture is player 2 aiming
  // over the trails.
  const Run trace = RunScript(language, [](ScriptedBackend& b) {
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
  check(trace.exitCode == kExitScriptEnded, "the match with the trace did not wait for aiming");
  check(!game.hit && game.traceStays && game.activePlayer == 2,
        "the match with the trace did not end with player 2 aiming after three misses");
  if (!trace.screens.empty()) save("match-trace.png", trace.screens.back());

  // Straight up: the shell comes down on the shooter's own tank.
  const Run banner = RunScript(
      language,
      [](ScriptedBackend& b) {
        b.Type("z");
        TypeRepeated(b, '8', 45);
        b.Type("\r");
      },
      [] { return game.hit; });
  check(banner.exitCode == kExitScriptEnded, "the hit did not lead back to the menu");
  save("banner.png", banner.marked);

  return shots;
}
