// SPDX-License-Identifier: GPL-2.0-or-later
// The settings menu between matches.
#pragma once

// Returns when a match is asked for; ends the program on the quit key.
void RunSettingsMenu();
