// SPDX-License-Identifier: GPL-2.0-or-later
// The way out for a backend that cannot go back into the program: the X connection lost in the
// middle of an Xlib call, which Xlib allows no return from. The program's end is skipped, but
// not what its wrappers must still do: each is told (Backend::EndAtOnce), so a recorder finishes
// its file, and the process ends.
#pragma once

// Tells the installed backend, if any, that the program ends with `exitCode`, then ends the
// process with it.
[[noreturn]] void EndProgramAtOnce(int exitCode);
