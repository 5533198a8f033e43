// The machine's core: the backend, the keyboard buffer, the clocks, random numbers and exit.
// Every wait of the program ends up in machine::WaitUntil, which sleeps on the backend until its
// deadline, shows changed frames and turns quit requests into Halt.

#include "platform/machine.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/system.h"

namespace {

Backend* backend = nullptr;

// The PC's timer: 1193182 Hz divided by 65536.
constexpr int64_t kTimerHz = 1193182;
constexpr int64_t kTimerDivisor = 65536;
constexpr int64_t kNsPerSecond = 1'000'000'000;

struct Clock {
  TimeNs startNs = 0;      // backend time when the machine was installed
  TimeNs timeOfDayNs = 0;  // time of day at that moment
  TimeNs lastPresentNs = 0;
  bool framePending = false;
};
Clock clock_;

struct Keyboard {
  std::array<PcKey, kTypeAheadKeys> queue{};
  int head = 0;
  int count = 0;
  int pendingScan = -1;  // second half of a key without a character
};
Keyboard keyboard;

int quitCode = 0;
bool quitRequested = false;

uint64_t randomState = 0x853c49e6748fea9bULL;

void CheckQuit() {
  if (quitRequested) {
    quitRequested = false;
    Halt(quitCode);
  }
}

bool KeyWaiting() {
  return keyboard.pendingScan >= 0 || keyboard.count > 0;
}

// Ticks since the counter's origin (the midnight before the machine started), not yet wrapped.
int64_t TicksSinceOrigin(TimeNs now) {
  const auto ns = static_cast<__int128>(clock_.timeOfDayNs + (now - clock_.startNs));
  return static_cast<int64_t>(ns * kTimerHz / (kTimerDivisor * kNsPerSecond));
}

// Backend time at which tick number `tick` (since the origin) begins.
TimeNs TickStart(int64_t tick) {
  const auto num = static_cast<__int128>(tick) * kTimerDivisor * kNsPerSecond;
  const auto ns = static_cast<TimeNs>((num + kTimerHz - 1) / kTimerHz);  // first ns of the tick
  return ns - clock_.timeOfDayNs + clock_.startNs;
}

}  // namespace

namespace machine {

Backend& CurrentBackend() {
  return *backend;
}

void WaitUntil(TimeNs deadline, bool untilKey) {
  Backend& b = *backend;
  for (;;) {
    CheckQuit();
    const TimeNs now = b.Now();
    if (clock_.framePending && now - clock_.lastPresentNs >= b.FramePeriod()) {
      b.Present(FrameBuffer());
      clock_.framePending = false;
      clock_.lastPresentNs = now;
    }
    if (untilKey && KeyWaiting()) return;
    if (now >= deadline) {
      // One poll even for a wait of zero, so a quit request is seen during any loop that waits.
      b.WaitEvents(now);
      CheckQuit();
      return;
    }
    TimeNs wake = deadline;
    if (clock_.framePending) wake = std::min(wake, clock_.lastPresentNs + b.FramePeriod());
    b.WaitEvents(wake);
  }
}

void MarkFrameChanged() {
  clock_.framePending = true;
}

}  // namespace machine

void UseBackend(Backend* newBackend) {
  backend = newBackend;
  clock_ = Clock{};
  keyboard = Keyboard{};
  quitRequested = false;
  if (backend) {
    clock_.startNs = backend->Now();
    clock_.timeOfDayNs = backend->TimeOfDay();
    clock_.lastPresentNs = clock_.startNs - backend->FramePeriod();
  }
  machine::ResetGraphics();
}

void RequestQuit(int exitCode) {
  // The first request wins: a signal during the close of the window still ends with its code.
  if (quitRequested) return;
  quitRequested = true;
  quitCode = exitCode;
}

// Keyboard.

void PushKeystroke(PcKey key) {
  if (keyboard.count == kTypeAheadKeys) return;  // the BIOS buffer is full: the key is lost
  keyboard.queue[(keyboard.head + keyboard.count) % kTypeAheadKeys] = key;
  ++keyboard.count;
}

int KeystrokesWaiting() {
  return keyboard.count + (keyboard.pendingScan >= 0 ? 1 : 0);
}

bool KeyPressed() {
  if (!KeyWaiting()) machine::WaitUntil(backend->Now());  // poll: the key may just have come
  return KeyWaiting();
}

void WaitForKeystroke() {
  while (!KeyWaiting()) machine::WaitUntil(kForever, true);
}

uint8_t ReadKey() {
  if (keyboard.pendingScan >= 0) {
    const auto scan = static_cast<uint8_t>(keyboard.pendingScan);
    keyboard.pendingScan = -1;
    CheckQuit();
    return scan;
  }
  WaitForKeystroke();
  const PcKey key = keyboard.queue[keyboard.head];
  keyboard.head = (keyboard.head + 1) % kTypeAheadKeys;
  --keyboard.count;
  if (key.ch == 0) keyboard.pendingScan = key.scan;
  return key.ch;
}

// Time.

void Delay(unsigned ms) {
  machine::WaitUntil(backend->Now() + static_cast<TimeNs>(ms) * 1'000'000);
}

uint32_t ReadTickCounter() {
  return static_cast<uint32_t>(TicksSinceOrigin(backend->Now()) % kTicksPerDay);
}

void WaitForNextTick() {
  machine::WaitUntil(TickStart(TicksSinceOrigin(backend->Now()) + 1));
}

// Random numbers: splitmix64, seeded from the time of day. Only the ranges matter to the game.

void Randomize() {
  randomState = static_cast<uint64_t>(backend->TimeOfDay()) ^ 0x9E3779B97F4A7C15ULL;
}

int Random(int n) {
  if (n <= 0) return 0;
  const uint64_t limit = UINT64_MAX - UINT64_MAX % static_cast<uint64_t>(n);
  uint64_t z;
  do {
    z = (randomState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
  } while (z >= limit);  // no bias towards the low values
  return static_cast<int>(z % static_cast<uint64_t>(n));
}

// Exit and console.

void Halt(int code) {
  throw HaltRequest{code};
}

void ConsoleWriteLine(std::string_view text) {
  CheckQuit();
  std::string line(text);
  line += "\r\n";
  backend->WriteConsole(line);
}
