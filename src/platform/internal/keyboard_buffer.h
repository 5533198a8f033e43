// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's type-ahead buffer: 15 keystrokes in a ring, the second half of a key without a
// character, and the count of keyboard reads completed. ReadKey and KeyPressed drain it; the wait
// loop fills it with what the backend delivers.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc_key.h"

class KeyboardBuffer {
 public:
  // KEPT(type-ahead-15): the BIOS buffer holds 15 keystrokes; one typed while it is full is lost.
  bool Push(PcKey key);
  // A keystroke, or the pending scan code, is waiting.
  bool AnyWaiting() const { return pendingScan_ >= 0 || count_ > 0; }
  // Keystrokes waiting, a pending scan code included.
  int Waiting() const { return count_ + (pendingScan_ >= 0 ? 1 : 0); }
  // The second half of a key without a character is waiting.
  bool ScanPending() const { return pendingScan_ >= 0; }
  // Takes the next character code; a key without a character gives 0 and leaves its scan code
  // pending for the next call. Only when AnyWaiting().
  uint8_t Take();
  void CountRead() { ++readsDone_; }
  uint64_t ReadsDone() const { return readsDone_; }

 private:
  std::array<PcKey, kTypeAheadKeys> queue_{};
  int head_ = 0;
  int count_ = 0;
  int pendingScan_ = -1;
  uint64_t readsDone_ = 0;
};

// The machine's one keyboard buffer.
KeyboardBuffer& TheKeyboardBuffer();
