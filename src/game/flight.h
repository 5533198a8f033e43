// SPDX-License-Identifier: GPL-2.0-or-later
// The shell's flight.
#pragma once

// The flight from the barrel tip to the landing below the ground line; false when the shell could
// never come down (no gravity) and its flight was ended off the screen.
bool FlyShot();
