// SPDX-License-Identifier: GPL-2.0-or-later
// The whole program on one backend: what the executable does, and what tests and tools do with
// the headless backend.
#pragma once

#include "game/program.h"
#include "platform/backend/backend_scope.h"

// Installs `backend` for as long as the program runs, its texts in `language`, and returns its
// exit code.
inline int RunProgramOn(Backend& backend, std::string_view language = kOriginalLanguage) {
  const BackendScope scope(backend);
  return RunProgram(language);
}
