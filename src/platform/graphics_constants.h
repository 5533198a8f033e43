// SPDX-License-Identifier: GPL-2.0-or-later
// The graphics kernel's named values: results, driver and mode, fill patterns, text justification
// and fonts.
#pragma once

#include <cstdint>

// Results of GraphResult.
constexpr int16_t grOk = 0;
constexpr int16_t grNotDetected = -2;

// Driver and mode that DetectGraph reports for the one display we have: VGA, 640x480x16.
constexpr int16_t kVgaDriver = 9;
constexpr int16_t kVgaHiMode = 2;

constexpr int kSolidFill = 1;

// Text justification (SetTextJustify).
constexpr int kLeftText = 0;
constexpr int kCenterText = 1;
constexpr int kRightText = 2;
constexpr int kBottomText = 0;
constexpr int kTopText = 2;

// Fonts (SetTextStyle).
constexpr int kDefaultFont = 0;
constexpr int kTriplexFont = 1;
constexpr int kSmallFont = 2;
constexpr int kSansSerifFont = 3;
constexpr int kGothicFont = 4;
constexpr int kHorizDir = 0;
