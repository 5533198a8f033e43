// SPDX-License-Identifier: GPL-2.0-or-later
// A wait on a backend with no program behind it to take keys: while a guest says hello before
// its window opens, and while either side lets its last lines go out after its program has ended.
#pragma once

#include "platform/backend/backend.h"

// Sleeps on `backend` until `deadline`, or until it wakes (a link's news); keys and quit requests
// that come meanwhile are dropped: no program is there to take them.
void WaitAside(Backend& backend, TimeNs deadline);
