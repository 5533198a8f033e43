// SPDX-License-Identifier: GPL-2.0-or-later
// Every code the program ends with, named once. The table below is what --help says of them; the
// manual page and the README are checked against it, so a new code is one row here.
#pragma once

#include <array>
#include <string_view>

constexpr int kExitQuit = 0;            // K in the menu
constexpr int kExitWindowClosed = 0;    // the window's close button
constexpr int kExitMatches = 0;         // a replay that matches its recording
constexpr int kExitNoGraphics = 1;      // no display, or none the picture can be drawn on
constexpr int kExitUsage = 2;           // a bad command line or recording file
constexpr int kExitDiverged = 3;        // a replay that left its recording's course
constexpr int kExitDisplayLost = 4;     // the X server gone, or the window destroyed from outside
constexpr int kExitMatchesUpToCut = 5;  // a replay that matches as far as its cut recording goes
constexpr int kExitRecordingIncomplete = 6;  // a game whose recording could not be written whole
constexpr int kExitNoConnection = 7;     // online: cannot listen or connect, or the host was lost
constexpr int kExitRefused = 8;          // online: the host or the relay would not let this side in
constexpr int kExitNoOnlineLibrary = 9;  // online: the program's network library is not there
constexpr int kExitBreak = 255;          // Ctrl+Break, SIGINT, SIGTERM, SIGHUP

struct ExitCodeMeaning {
  int code = 0;
  std::string_view meaning;
};

// One row a code, in ascending order.
inline constexpr std::array kExitCodeMeanings = {
    ExitCodeMeaning{kExitQuit, "quit from the menu, the window closed, or a replay that matches"},
    ExitCodeMeaning{kExitNoGraphics, "the graphics could not start (no display could be opened)"},
    ExitCodeMeaning{kExitUsage,
                    "a bad command line, or a recording that cannot be written or read"},
    ExitCodeMeaning{kExitDiverged, "a replay that diverges from its recording"},
    ExitCodeMeaning{kExitDisplayLost, "the display was lost while playing"},
    ExitCodeMeaning{kExitMatchesUpToCut,
                    "a replay that matches as far as its recording goes, which was cut short"},
    ExitCodeMeaning{kExitRecordingIncomplete,
                    "the game ended as usual, but its recording could not be written to its end"},
    ExitCodeMeaning{kExitNoConnection,
                    "online: cannot listen or connect, or the connection to the host was lost"},
    ExitCodeMeaning{kExitRefused,
                    "online: refused (another version, no such room, the room is full)"},
    ExitCodeMeaning{kExitNoOnlineLibrary,
                    "online: the network library (libtrajekton-online.so) is missing or broken"},
    ExitCodeMeaning{kExitBreak, "Ctrl+Break, SIGINT, SIGTERM or SIGHUP"},
};
