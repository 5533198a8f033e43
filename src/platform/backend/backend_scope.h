// SPDX-License-Identifier: GPL-2.0-or-later
// Installs a backend for the platform's services for as long as the scope lives.
#pragma once

#include "platform/backend/backend.h"

// Installing resets the machine's input and time as if it had just been switched on: empty
// keyboard buffer, no quit request, the tick counter set from the backend's time of day. The
// screen and the graphics settings are InitGraph's to reset, once, as the program starts them.
// Leaving the scope uninstalls the backend, so no service can reach a backend that no longer
// exists. Scopes do not nest.
class BackendScope {
 public:
  explicit BackendScope(Backend& backend);
  ~BackendScope();
  BackendScope(const BackendScope&) = delete;
  BackendScope& operator=(const BackendScope&) = delete;
};
