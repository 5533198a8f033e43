// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/web/page_keys.h"

#include <emscripten.h>

#include "platform/web/web_backend.h"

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
  trajekton.page.padPress = function(input) { return _trajekton_pad_press(input); };
});
// clang-format on

}  // namespace

void ConnectPageKeys() {
  PageConnectKeys();
}

extern "C" {

// One keydown (the page calls it while the program sleeps). Returns what the page must do: bit 0
// prevent the browser's default, bit 1 toggle fullscreen, bit 2 save a screenshot, bit 3 say that
// Num Lock is off. Keys while no program runs are left to the browser.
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
  if (result.keypadWithoutNumLock) flags |= 8;
  return flags;
}

// One press of a gamepad's input (PadInput's value; the page calls it while the program sleeps).
// Returns bit 0 when it typed a key, bit 1 when holding it repeats.
EMSCRIPTEN_KEEPALIVE int trajekton_pad_press(int input) {
  WebBackend* backend = WebBackend::Running();
  if (!backend || input <= 0 || input > static_cast<int>(PadInput::kBack)) return 0;
  const std::optional<PadKeystroke> stroke = backend->PadPress(static_cast<PadInput>(input));
  if (!stroke) return 0;
  return 1 | (stroke->repeats ? 2 : 0);
}

}  // extern "C"
