// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backend/end_at_once.h"

#include <unistd.h>

#include "platform/internal/installed_backend.h"
#include "platform/internal/wait_loop.h"

void EndProgramAtOnce(int exitCode) {
  // A second loss while the first is being handled ends at once.
  static bool ending = false;
  if (!ending && BackendInstalled()) {
    ending = true;
    MachineInput input;
    InstalledBackend().EndAtOnce(exitCode, input);
  }
  _exit(exitCode);
}
