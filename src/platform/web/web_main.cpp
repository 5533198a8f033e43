// SPDX-License-Identifier: GPL-2.0-or-later
// The page's entry points: running the program, and its keydown events.
#include <emscripten.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "computer_at_keyboard.h"
#include "platform/web/web_backend.h"
#include "run_program_on.h"

namespace {

// The page's key handler calls trajekton_key_down through this. Not through ccall: while the
// program sleeps, ccall would take the key handler's call for the sleeping one and hand it the
// promise that the program's end resolves.
// clang-format off
EM_JS(void, PageConnectKeys, (), {
  trajekton.page.keyDown = function(code, key, location, modifiers) {
    const stack = stackSave();
    const flags = _trajekton_key_down(allocateUTF8OnStack(code), allocateUTF8OnStack(key),
                                      location, modifiers);
    stackRestore(stack);
    return flags;
  };
});
// clang-format on

// What the command line would be: the page turns its query string (?computer=2&level=3) into
// "--computer", "2", "--level", "3", one option a line.
std::vector<std::string> SplitOptions(std::string_view lines) {
  std::vector<std::string> options;
  while (!lines.empty()) {
    const size_t end = lines.find('\n');
    options.emplace_back(lines.substr(0, end));
    lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 1);
  }
  return options;
}

// The program as main would run it with `options`: the computer at the keyboard when they seat
// it. Options the command line would refuse leave the default game.
int ProgramMain(const std::vector<std::string>& options) {
  WebBackend backend;
  const std::vector<std::string_view> args(options.begin(), options.end());
  const CommandLine line = ParseCommandLine(args);
  const std::unique_ptr<Backend> computer =
      line.error.empty() ? ComputerAtKeyboard(backend, line.options) : nullptr;
  return RunProgramOn(computer ? *computer : backend);
}

}  // namespace

extern "C" {

// A fresh program from the logo; the promise the page gets resolves to its exit code.
EMSCRIPTEN_KEEPALIVE int trajekton_run(const char* optionLines) {
  PageConnectKeys();
  return ProgramMain(SplitOptions(optionLines));
}

// One keydown (the page calls it while the program sleeps). Returns what the page must do: bit 0
// prevent the browser's default, bit 1 toggle fullscreen, bit 2 save a screenshot. Keys while no
// program runs are left to the browser.
EMSCRIPTEN_KEEPALIVE int trajekton_key_down(const char* code, const char* key, int location,
                                            int modifiers) {
  WebBackend* backend = WebBackend::Running();
  if (!backend) return 0;
  DomKeyDown event;
  event.code = code;
  event.key = key;
  event.location = location;
  event.shift = (modifiers & 1) != 0;
  event.ctrl = (modifiers & 2) != 0;
  event.alt = (modifiers & 4) != 0;
  event.altGraph = (modifiers & 8) != 0;
  const DomKeyResult result = backend->KeyDown(event);
  int flags = result.preventDefault ? 1 : 0;
  if (result.action == WindowAction::kToggleFullscreen) flags |= 2;
  if (result.action == WindowAction::kScreenshot) flags |= 4;
  return flags;
}

}  // extern "C"
