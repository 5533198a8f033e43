// SPDX-License-Identifier: GPL-2.0-or-later
// Ending the program from anywhere. On Linux Halt unwinds to RunProgram, which returns the code,
// so a test can run the whole program in-process and read its exit code (halt.cpp). In the page
// the program ends where it stands and the page takes the code (web/page_halt.cpp): each run of
// the program there is an instance of its own, so nothing is left to unwind.
#pragma once

// What Halt throws on Linux; nothing but the program driver catches it.
struct HaltRequest {
  int code = 0;
};

// Ends the program with `code`.
[[noreturn]] void Halt(int code);
