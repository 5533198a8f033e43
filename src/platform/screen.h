// SPDX-License-Identifier: GPL-2.0-or-later
// The screen the game draws on: 640x480 pixels of 16 colours, the standard VGA palette.
#pragma once

#include <cstdint>

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// The standard 16-colour VGA palette as 0xRRGGBB, indexed by colour number.
inline constexpr uint32_t kVgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
