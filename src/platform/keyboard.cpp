// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keyboard.h"

#include "platform/internal/installed_backend.h"
#include "platform/internal/keyboard_buffer.h"
#include "platform/internal/wait_loop.h"

bool KeyPressed() {
  KeyboardBuffer& buffer = TheKeyboardBuffer();
  if (!buffer.AnyWaiting())
    WaitUntil(InstalledBackend().Now());  // poll: the key may just have come
  buffer.CountRead();
  return buffer.AnyWaiting();
}

void WaitForKeystroke() {
  while (!TheKeyboardBuffer().AnyWaiting()) WaitUntil(kForever, true);
}

uint8_t ReadKey() {
  KeyboardBuffer& buffer = TheKeyboardBuffer();
  if (buffer.ScanPending()) {
    // The second half of a key without a character needs no wait, but a quit request still ends
    // the program here.
    HaltIfQuitRequested();
  } else {
    WaitForKeystroke();
  }
  buffer.CountRead();
  return buffer.Take();
}
