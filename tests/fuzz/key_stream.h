// SPDX-License-Identifier: GPL-2.0-or-later
// Key streams for whole-program runs: the fuzzer's bytes, or the soak run's seeded random walk,
// become the PC keystrokes a player could type. Both speak the same vocabulary: every menu hotkey
// in both cases, the aiming digits, Enter, Backspace, other characters, keys without a character
// (0 and a scan code, which the game judges like the character of that code) and whole field
// edits of gravity, fuel and step delay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/keyboard.h"

using KeyToken = std::vector<PcKey>;

// The byte that starts a quit key: the next byte chooses which (k, K, Left or Alt+F4). The four
// keys that quit ("k", "K" and the scan codes 75 and 107 that arrive as those characters) come
// from nowhere else, so a mutated input rarely ends its run early.
constexpr uint8_t kQuitEscapeByte = 0xFF;

// The token that byte value `byte` stands for (any value but kQuitEscapeByte).
const KeyToken& TokenForByte(uint8_t byte);
// The quit key that `selector` picks after kQuitEscapeByte.
const KeyToken& QuitToken(uint8_t selector);

// The whole stream of an input: each byte its token; kQuitEscapeByte and the byte after it one
// quit key (nothing when it is the last byte).
std::vector<PcKey> KeysFromBytes(const uint8_t* data, size_t size);

// Random tokens weighted for long play: mostly aiming keys and shots, a match started from the
// menu often, settings now and then, quit keys rarely. The same seed gives the same stream.
class SoakKeys {
 public:
  explicit SoakKeys(uint64_t seed) : state_(seed) {}
  const KeyToken& Next();

 private:
  uint64_t Draw();  // splitmix64
  uint64_t state_ = 0;
  KeyToken fieldEdit_;  // the last random field edit
};
