// SPDX-License-Identifier: GPL-2.0-or-later
// A keystroke as the PC's BIOS holds it, and how many its type-ahead buffer holds.
#pragma once

#include <cstdint>

// One keystroke as the PC's BIOS holds it. `ch` 0 means a key without a character.
struct PcKey {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool operator==(const PcKey&) const = default;
};

// The BIOS buffer holds 15 keystrokes; keys typed while it is full are dropped.
constexpr int kTypeAheadKeys = 15;
