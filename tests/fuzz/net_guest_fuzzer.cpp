// SPDX-License-Identifier: GPL-2.0-or-later
// The libFuzzer target over the lines a guest takes as its host's stream (TRAJEKTON_FUZZ=ON).
#include "net_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzGuestLines(data, size);
}
