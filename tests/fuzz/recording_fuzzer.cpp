// SPDX-License-Identifier: GPL-2.0-or-later
// The libFuzzer target over recordings (TRAJEKTON_FUZZ=ON).
#include "recording_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzRecording(data, size);
}
