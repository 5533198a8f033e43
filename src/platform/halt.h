// SPDX-License-Identifier: GPL-2.0-or-later
// Ending the program from anywhere: Halt unwinds to RunProgram, which returns the code, so a test
// can run the whole program in-process and read its exit code.
#pragma once

// What Halt throws; nothing but the program driver catches it.
struct HaltRequest {
  int code = 0;
};

// Ends the program with `code`.
[[noreturn]] inline void Halt(int code) {
  throw HaltRequest{code};
}
