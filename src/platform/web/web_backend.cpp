// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "platform/internal/window_picture.h"
#include "platform/keymap.h"
#include "platform/screen.h"

namespace {

constexpr TimeNs kNsPerMs = 1'000'000;
// The page is drawn and its events handled only when the program yields to the browser. A
// program that only polls (a flight without a step delay) yields once a display refresh, so the
// screen and the keyboard keep up without a timer for every poll.
constexpr TimeNs kFramePeriodNs = 16'666'667;
// The page's timers count whole milliseconds: a sleep that is to end nearer its deadline than the
// whole milliseconds bring it takes steps of the event loop to finish, each a task of the
// browser's. Within a millisecond of the deadline, either side, one of the two timer lengths
// nearest it always ends it, so the page wakes about once a wait.
constexpr TimeNs kWakeSlackNs = 1'000'000;

WebBackend* running = nullptr;

// The page's side, in page.html: `trajekton.page`.
// clang-format off
EM_JS(void, PageOpen, (uint32_t* pixels, int width, int height), {
  trajekton.page.open(HEAPU8, pixels, width, height);
});
EM_JS(void, PagePaint, (int x, int y, int width, int height), {
  trajekton.page.paint(x, y, width, height);
});
EM_JS(void, PageConsole, (const char* utf8, int length), {
  trajekton.page.console(UTF8ToString(utf8, length));
});
EM_JS(void, PagePlay, (int matchKeys, int aimingPlayer, const char* angle, const char* speed,
                       const char* fuel), {
  trajekton.page.play(matchKeys ? 'match' : 'menu', aimingPlayer,
                      [UTF8ToString(angle), UTF8ToString(speed), UTF8ToString(fuel)]);
});
EM_JS(void, PageStatus, (const char* utf8, int length), {
  trajekton.page.status(UTF8ToString(utf8, length));
});
EM_JS(void, PageRoom, (const char* utf8, int length), {
  trajekton.page.room(UTF8ToString(utf8, length));
});
EM_JS(void, PageNotice, (const char* utf8, int length), {
  trajekton.page.notice(UTF8ToString(utf8, length));
});
EM_JS(double, PageTimeOfDayMs, (), {
  const now = new Date();
  const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  return now.getTime() - midnight.getTime();
});
// Runs twice, once to sleep and once on waking (asyncify unwinds and rewinds the stack), so all it
// does happens inside handleSleep, which the second run only returns from.
EM_JS(void, PageSleep, (double untilMs, double earliestNs), {
  Asyncify.handleSleep(function(wakeUp) { trajekton.page.sleep(untilMs, earliestNs, wakeUp); });
});
// clang-format on

}  // namespace

WebBackend::WebBackend()
    : rgba_(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0xFF000000),
      shown_(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0),
      rows_(kScreenHeight) {
  running = this;
}

WebBackend::~WebBackend() {
  if (running == this) running = nullptr;
}

WebBackend* WebBackend::Running() {
  return running;
}

DomKeyResult WebBackend::KeyDown(const DomKeyDown& event) {
  DomKeyResult result = MapDomKeyDown(event);
  if (result.action == WindowAction::kBreak && !quit_) quit_ = kExitBreak;
  for (const PcKey& key : result.keys) keys_.push_back(key);
  return result;
}

std::optional<PadKeystroke> WebBackend::PadPress(PadInput input) {
  const std::optional<PadKeystroke> stroke = MapPadInput(input);
  if (stroke) keys_.push_back(stroke->key);
  return stroke;
}

void WebBackend::ShowStatus(std::string_view text) {
  PageStatus(text.data(), static_cast<int>(text.size()));
}

void WebBackend::ShowRoom(std::string_view url) {
  PageRoom(url.data(), static_cast<int>(url.size()));
}

void WebBackend::Notice(std::string_view line) {
  PageNotice(line.data(), static_cast<int>(line.size()));
}

void WebBackend::ShowPlay(bool matchKeys, int aimingPlayer, const AimText& aim) {
  const std::string angle(aim.angle), speed(aim.speed), fuel(aim.fuel);
  PagePlay(matchKeys ? 1 : 0, aimingPlayer, angle.c_str(), speed.c_str(), fuel.c_str());
}

bool WebBackend::Open() {
  PageOpen(rgba_.data(), kScreenWidth, kScreenHeight);
  lastYieldNs_ = Now();
  return true;
}

void WebBackend::Present(const Frame& frame) {
  // Canvas pixels are RGBA bytes: on little-endian WebAssembly, 0xAABBGGRR words.
  std::array<uint32_t, 16> colours{};
  for (int i = 0; i < 16; ++i) {
    const uint32_t rgb = kVgaPalette[i];
    colours[i] = 0xFF000000 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16);
  }
  const window_picture::Placement whole{0, 0, kScreenWidth, kScreenHeight, 1};
  window_picture::TakeFrame(frame, shown_.data(), rows_.data());
  const std::vector<window_picture::Band> bands = window_picture::ChangedBands(rows_.data());
  if (bands.empty()) return;
  // The canvas's pixels are the ImageData's, kept between frames, so only the changed bands are
  // painted into it; the canvas then takes the rectangle around them in one copy, rows between
  // the bands included, which costs less than a copy (and a composited update) for each band.
  window_picture::Band around = bands.front();
  for (const window_picture::Band& band : bands) {
    window_picture::PaintBand(rgba_.data(), kScreenWidth * 4, whole, shown_.data(), colours, band);
    around.top = std::min(around.top, band.top);
    around.bottom = std::max(around.bottom, band.bottom);
    around.left = std::min(around.left, band.left);
    around.right = std::max(around.right, band.right);
  }
  PagePaint(around.left, around.top, around.right - around.left + 1,
            around.bottom - around.top + 1);
}

bool WebBackend::Deliver(InputSink& input) {
  bool delivered = false;
  while (!keys_.empty()) {
    input.Keystroke(keys_.front());  // into a full buffer the key is lost, as on a PC
    keys_.pop_front();
    delivered = true;
  }
  if (quit_) {
    input.Quit(*quit_);
    quit_.reset();
    delivered = true;
  }
  return delivered;
}

void WebBackend::WaitEvents(TimeNs deadline, InputSink& input) {
  if (Deliver(input)) return;
  const TimeNs now = Now();
  if (deadline <= now) {
    if (now - lastYieldNs_ < kFramePeriodNs) return;
    Sleep(now);  // already due: only lets the browser draw and take events
  } else {
    Sleep(deadline);
  }
  Deliver(input);
}

void WebBackend::Sleep(TimeNs until) {
  // The page's clock is Now()'s, in milliseconds. The page ends the sleep near the deadline, from
  // the slack before it to a fraction after it, not a timer's whole millisecond after it, so that
  // a flight of many short steps keeps its pace. It compares the clock with the earliest end in
  // whole nanoseconds, rounded as Now() rounds, so the two agree on when a wait is over.
  if (until == kForever) {
    const double forever = std::numeric_limits<double>::infinity();
    PageSleep(forever, forever);
  } else {
    PageSleep(static_cast<double>(until) / kNsPerMs, static_cast<double>(until - kWakeSlackNs));
  }
  lastYieldNs_ = Now();
}

TimeNs WebBackend::Now() {
  return std::llround(emscripten_get_now() * kNsPerMs);
}

TimeNs WebBackend::TimeOfDay() {
  return static_cast<TimeNs>(PageTimeOfDayMs() * kNsPerMs);
}

TimeNs WebBackend::FramePeriod() {
  return kFramePeriodNs;
}

TimeNs WebBackend::WakeSlack() {
  return kWakeSlackNs;
}

void WebBackend::WriteConsole(std::string_view bytes) {
  const std::string text = Keybcs2ToUtf8(bytes);
  PageConsole(text.data(), static_cast<int>(text.size()));
}
