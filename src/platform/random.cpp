// SPDX-License-Identifier: GPL-2.0-or-later
// splitmix64, seeded from the backend.

#include "platform/random.h"

#include <cstdint>

#include "platform/internal/installed_backend.h"
#include "platform/internal/wait_loop.h"

namespace {

// A single shared state feeds the draws: Random advances it and Randomize replaces it, so until
// Randomize runs the sequence is the same in each run.
uint64_t state = 0x853c49e6748fea9bULL;

}  // namespace

void Randomize() {
  MachineInput input;
  state = InstalledBackend().RandomSeed(input) ^ 0x9E3779B97F4A7C15ULL;
}

int Random(int n) {
  if (n <= 0) return 0;
  // The largest multiple of n in 64 bits: for n = 10 it ends in 610, so the top six values, up to
  // 615, are drawn again.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % static_cast<uint64_t>(n);
  uint64_t z;
  do {
    z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
  } while (z >= limit);  // no bias towards the low values
  return static_cast<int>(z % static_cast<uint64_t>(n));
}
