// SPDX-License-Identifier: GPL-2.0-or-later
// The libFuzzer target over the lines a host hears from its guests (TRAJEKTON_FUZZ=ON).
#include "net_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzHostLines(data, size);
}
