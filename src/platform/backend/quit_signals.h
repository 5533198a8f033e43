// SPDX-License-Identifier: GPL-2.0-or-later
// The signals that ask the program to end: SIGINT, SIGTERM and SIGHUP (the terminal closed) are
// taken as a quit request with kExitBreak, seen at the program's next wait, in the window, in a
// headless replay and while a recording loads alike, so that the game ends properly and a
// recording with it. SIGPIPE and SIGXFSZ are ignored: a closed output or a file size limit
// (ulimit -f) is a write error that the writer reports (EPIPE, EFBIG), not a silent death.
#pragma once

// Installs the handlers and unblocks the three signals, whatever mask the program was started
// with; calling it again changes nothing.
void InstallQuitSignals();
// Whether a quit signal came since the last call; it is taken.
bool TakeQuitSignal();
// Readable once a quit signal came, so that a sleep on poll wakes for it; -1 when none could be
// made (a wait must then look at TakeQuitSignal often).
int QuitSignalDescriptor();
