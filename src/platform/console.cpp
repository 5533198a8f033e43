// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console.h"

#include <string>

#include "platform/internal/installed_backend.h"
#include "platform/internal/wait_loop.h"

// A pending quit request halts before anything is written; otherwise the backend gets the text and
// its line end in one call.
void ConsoleWriteLine(std::string_view text) {
  HaltIfQuitRequested();
  std::string line(text);
  line += "\r\n";
  InstalledBackend().WriteConsole(line);
}
