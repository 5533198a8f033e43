// SPDX-License-Identifier: GPL-2.0-or-later
// The floors the game's window is measured against: minimal SDL2 programs on the window the game
// would open on this screen (the same size, the same plain window surface).
//   minimal-window                     fills it with the logo's magenta at once and sleeps in
//                                      SDL_WaitEvent until it is closed;
//   minimal-window --flight MS STEPS   flies a shell point as the game's flight does, flight after
//                                      flight until it is closed: each step updates the same
//                                      rectangles as the game's (the point and the "Cekej" label),
//                                      takes SDL's events and sleeps to the moment MS after the
//                                      step's start (clock_nanosleep to an absolute time); each
//                                      flight's length in seconds goes to standard output.

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long kNsPerSecond = 1'000'000'000;

long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kNsPerSecond + now.tv_nsec;
}

void SleepUntilNs(long deadlineNs) {
  const timespec at{deadlineNs / kNsPerSecond, deadlineNs % kNsPerSecond};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
  }
}

bool TakeEvents(SDL_Window* window) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) return false;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
      SDL_UpdateWindowSurface(window);
    }
  }
  return true;
}

// The standard shot of the measurements, 45 degrees at 20 m/s under 9.81 from column 100, one
// point every step; the "Cekej" label at (580, 6) in a new colour every step.
int Fly(SDL_Window* window, SDL_Surface* surface, int scale, int stepDelayMs, int steps) {
  const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
  const Uint32 shell = SDL_MapRGB(surface->format, 0xFF, 0xFF, 0x55);
  SDL_Rect last{0, 0, 0, 0};
  for (;;) {
    const long startNs = NowNs();
    for (int step = 1; step <= steps; ++step) {
      const double t = step * 0.02;
      const int x = 100 + 7 + static_cast<int>(20 * t * std::cos(M_PI / 4));
      const int y = 455 - 7 - static_cast<int>(20 * t * std::sin(M_PI / 4) - 4.905 * t * t);
      SDL_Rect rects[3];
      int count = 0;
      if (last.w > 0) {
        SDL_FillRect(surface, &last, black);
        rects[count++] = last;
      }
      last = SDL_Rect{x * scale, std::clamp(y, 0, 479) * scale, scale, scale};
      SDL_FillRect(surface, &last, shell);
      rects[count++] = last;
      SDL_Rect label{580 * scale, 6 * scale, 40 * scale, 8 * scale};
      SDL_FillRect(surface, &label,
                   SDL_MapRGB(surface->format, (step * 85) & 0xFF, 0x55, (step * 51) & 0xFF));
      rects[count++] = label;
      const long deadlineNs = NowNs() + stepDelayMs * 1'000'000L;
      SDL_UpdateWindowSurfaceRects(window, rects, count);
      if (!TakeEvents(window)) return 0;
      SleepUntilNs(deadlineNs);
    }
    std::printf("%.6f\n", static_cast<double>(NowNs() - startNs) / kNsPerSecond);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool flight = argc == 4 && std::strcmp(argv[1], "--flight") == 0;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  int scale = 1;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    scale = std::max(1, std::min(usable.w / 640, usable.h / 480));
  }
  SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        640 * scale, 480 * scale, 0);
  if (!window) return 1;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return 1;
  SDL_FillRect(surface, nullptr,
               flight ? SDL_MapRGB(surface->format, 0, 0, 0)
                      : SDL_MapRGB(surface->format, 0xAA, 0x00, 0xAA));
  SDL_UpdateWindowSurface(window);
  if (flight) {
    const int code = Fly(window, surface, scale, std::atoi(argv[2]), std::atoi(argv[3]));
    SDL_DestroyWindow(window);
    SDL_Quit();
    return code;
  }
  SDL_Event event;
  while (SDL_WaitEvent(&event)) {
    if (event.type == SDL_QUIT) break;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
      SDL_UpdateWindowSurface(window);
    }
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
