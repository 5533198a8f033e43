// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/halt.h"

// Ends by exception, so the callers' destructors run as the stack unwinds.
void Halt(int code) {
  throw HaltRequest{code};
}
