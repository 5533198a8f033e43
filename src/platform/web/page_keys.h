// SPDX-License-Identifier: GPL-2.0-or-later
// The page's keydown events into the running WebBackend: the page's key handler calls the
// exported trajekton_key_down, which this connects.
#pragma once

// Hands the page its key handler; call once a program is about to run.
void ConnectPageKeys();
