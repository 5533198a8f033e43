// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/internal/keyboard_buffer.h"

// Keys queue in a ring, and a key without a character leaves it over two Take calls.
bool KeyboardBuffer::Push(PcKey key) {
  if (count_ == kTypeAheadKeys) return false;
  // With head_ 13 and count_ 4 the free slot is 17 % 15 = 2.
  queue_[(head_ + count_) % kTypeAheadKeys] = key;
  ++count_;
  return true;
}

uint8_t KeyboardBuffer::Take() {
  // The pending scan code goes first, or the next key would come between the two halves.
  if (pendingScan_ >= 0) {
    const auto scan = static_cast<uint8_t>(pendingScan_);
    pendingScan_ = -1;
    return scan;
  }
  const PcKey key = queue_[head_];
  head_ = (head_ + 1) % kTypeAheadKeys;
  --count_;
  if (key.ch == 0) pendingScan_ = key.scan;
  return key.ch;
}

KeyboardBuffer& TheKeyboardBuffer() {
  static KeyboardBuffer buffer;
  return buffer;
}
