// Numbers to the texts the screens show, and typed digits back to numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// `value` in fixed point with `decimals` digits, rounded half away from zero, padded with
// blanks in front to `width`; at most 12 characters.
std::string FormatReal(double value, int16_t width, int16_t decimals);
// Decimal digits, "-" in front when negative.
std::string FormatInt(int16_t value);
// A whole number (leading blanks, sign, digits or "$" and hex digits); a malformed text is
// reported on the console with its position and gives 0.
int16_t ParseInt(std::string_view text);
// ParseInt's reading as a real.
double ParseIntAsReal(std::string_view text);
