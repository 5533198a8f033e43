// SPDX-License-Identifier: GPL-2.0-or-later
// A wait on a backend with no program behind it to take keys: while a guest waits for its host's
// next seed, and while either side lets its last lines go out after its program has ended.
#pragma once

#include <optional>

#include "platform/backend/backend.h"

// Sleeps on `backend` until `deadline` (or until it wakes); keys are dropped, and a quit request
// (the window closed, a signal) is noted in `quit` when given, the first one only.
void WaitAside(Backend& backend, TimeNs deadline, std::optional<int>* quit = nullptr);
