// SPDX-License-Identifier: GPL-2.0-or-later
// The backend the services run on, as a BackendScope installed it.
#pragma once

#include "platform/backend/backend.h"

// The installed backend; the services may only run inside a BackendScope.
Backend& InstalledBackend();
// Whether a BackendScope has installed one.
bool BackendInstalled();
// Sets or clears (nullptr) the installed backend: BackendScope's business alone.
void SetInstalledBackend(Backend* backend);
