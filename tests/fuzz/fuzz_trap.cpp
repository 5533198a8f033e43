// SPDX-License-Identifier: GPL-2.0-or-later
// The libFuzzer target's report: the message, then a crash, which makes libFuzzer keep the input.

#include <cstdio>
#include <string>

#include "fuzz_failure.h"

void FuzzFailure(const std::string& what) {
  std::fprintf(stderr, "fuzzer: %s\n", what.c_str());
  std::fflush(stderr);
  __builtin_trap();
}
