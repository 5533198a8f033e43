// Timing, random numbers, program exit and the console, as the game's old environment gave them.
#pragma once

#include <cstdint>
#include <string_view>

// Waits `ms` milliseconds, sleeping; the window stays responsive. 0 returns at once.
void Delay(unsigned ms);

// The BIOS clock-tick counter: ticks since midnight, one every 65536/1193182 s.
constexpr uint32_t kTicksPerDay = 1573040;  // the counter runs 0..1573039, then starts again
uint32_t ReadTickCounter();
// Sleeps until the tick counter steps on (or a quit request ends the program).
void WaitForNextTick();

// A whole number drawn evenly from 0 to n - 1 (0 when n <= 0).
int Random(int n);
// Seeds the generator from the time of day.
void Randomize();

// Ends the program with `code`: unwinds to RunProgram, which returns it.
[[noreturn]] void Halt(int code);
// What Halt throws; nothing but the program driver catches it.
struct HaltRequest {
  int code;
};

// Writes `text` and a CR LF line end to the console (standard output).
void ConsoleWriteLine(std::string_view text);
