// SPDX-License-Identifier: GPL-2.0-or-later
// The logo and the title at start-up.
#pragma once

// Logo for 3000 ms, then the title for 4000 ms.
void ShowTitle();
