// SPDX-License-Identifier: GPL-2.0-or-later
// Numbers to the texts the menu and the head-up display show, and typed digits back to numbers.
// Texts are KEYBCS2 byte strings; the routines touch no game state and draw nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <version>  // __cpp_lib_to_chars

// At most this many characters come out of FormatReal; a wider `width` counts as this.
constexpr int kFormatRealMaxChars = 12;

// `value` in fixed point with `decimals` digits after the point (none and no point for 0 or
// less), rounded half away from zero on the exact binary value, "-" for any negative value even
// when it rounds to zero, blanks in front up to `width`, then cut to its first 12 characters.
// Infinities and NaN come out as "Inf", "-Inf" and "NaN", padded the same way.
std::string FormatReal(double value, int16_t width, int16_t decimals);

// The decimal digits of `value`, "-" in front when it is negative; no blanks, no "+".
std::string FormatInt(int16_t value);

// Reads blanks, an optional sign, then decimal digits ("$" first: hex digits) up to the end of
// `text`. A malformed text, or one whose value does not fit 16 signed bits, writes
// "Error at positon: <n>" to the console (n: the 1-based position of the first character that
// does not fit, or of the digit that overflows) and gives 0.
int16_t ParseInt(std::string_view text);

// ParseInt's reading and message; the whole number it reads, as a real.
double ParseIntAsReal(std::string_view text);

// The decimal expansion of a finite `magnitude` >= 0 with exactly `places` digits after the
// point (no point for 0), for `places` no fewer than the value's binary places, so that nothing
// is rounded: what std::to_chars gives in fixed format then. Written out by hand for standard
// libraries without a floating-point to_chars; FormatReal uses the library's where it has one.
std::string ExactFixedExpansion(double magnitude, int places);
#if __cpp_lib_to_chars >= 201611L
// std::to_chars in fixed format with `places` digits, as a string.
std::string LibraryFixedExpansion(double magnitude, int places);
#endif
