// SPDX-License-Identifier: GPL-2.0-or-later
// The screen as it stands, read-only: for wrappers that check what a player would see (the
// recorder's and the replayer's frame hashes) without the means to draw.
#pragma once

#include <cstdint>

// kScreenWidth x kScreenHeight colour indices, row by row; valid while a backend is installed.
const uint8_t* ScreenPixels();
