// SPDX-License-Identifier: GPL-2.0-or-later
// The page's keydown events and gamepad presses into the running WebBackend: the page's handlers
// call the exported trajekton_key_down and trajekton_pad_press, which this connects.
#pragma once

// Hands the page its key handler; call once a program is about to run.
void ConnectPageKeys();
