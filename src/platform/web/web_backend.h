// SPDX-License-Identifier: GPL-2.0-or-later
// The browser page: a 640x480 canvas, the document's keydown events, timers for the waits. Built
// with emscripten only; the page's own script (page.html) does what the DOM needs and calls in:
// trajekton_run (src/app/page_main.cpp) starts the program, trajekton_key_down (page_keys.cpp)
// hands it the keys.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/keymap.h"
#include "platform/web/dom_key.h"

class WebBackend final : public Backend {
 public:
  WebBackend();
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  // The backend the page's key events go to while a program runs; null otherwise.
  static WebBackend* Running();

  // A keydown from the page: queued for the program's next wait. Returns what the page must do
  // with the event (see DomKeyResult).
  DomKeyResult KeyDown(const DomKeyDown& event);
  // A gamepad's press from the page: its key queued as a keydown's are. Whether the input types
  // a key, and whether holding it repeats, is the key map's.
  std::optional<PadKeystroke> PadPress(PadInput input);
  // What the page shows around the canvas, as the composition follows the game: the on-screen
  // keys of a match (else the menu's), whose aim the program waits for (0: nobody's) and that
  // player's figures as the game's display writes them.
  struct AimText {
    std::string_view angle, speed, fuel;
  };
  void ShowPlay(bool matchKeys, int aimingPlayer, const AimText& aim);
  // An online game's address to join, beside the canvas with a button that copies it.
  void ShowRoom(std::string_view url);
  // One line for the person at the page (what standard error says in the window).
  void Notice(std::string_view line);

  bool Open() override;
  void Present(const Frame& frame) override;
  void WaitEvents(TimeNs deadline, InputSink& input) override;
  TimeNs Now() override;
  TimeNs TimeOfDay() override;
  TimeNs FramePeriod() override;
  TimeNs WakeSlack() override;
  void WriteConsole(std::string_view bytes) override;
  void ShowStatus(std::string_view text) override;

 private:
  // Hands the queued keystrokes and quit request to the machine; true when there was any.
  bool Deliver(InputSink& input);
  // Sleeps in the browser's event loop until `until` (kForever: until woken by a key).
  void Sleep(TimeNs until);

  std::vector<uint32_t> rgba_;   // the canvas's pixels, RGBA bytes, in the page's ImageData
  std::vector<uint8_t> shown_;   // the same as colour indices
  std::vector<RowChange> rows_;  // what differs in the frame being presented
  std::deque<PcKey> keys_;       // typed since the last wait
  std::optional<int> quit_;      // Ctrl+Break
  TimeNs lastYieldNs_ = 0;
};
