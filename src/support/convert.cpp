// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/console.h"

namespace {

// A double's fraction has at most 1074 binary places, so its decimal expansion ends within 1074
// places: digits beyond that are zeros and cannot change the rounding.
constexpr int kExactFractionDigits = 1074;
#if __cpp_lib_to_chars >= 201611L
// Integer part of the largest double (309 digits), the point, the fraction and one place more.
constexpr std::size_t kExpansionChars = 309 + 1 + kExactFractionDigits + 1;
#endif

std::string PadAndCut(std::string text, int16_t width) {
  const std::size_t wanted =
      static_cast<std::size_t>(std::clamp<int>(width, 0, kFormatRealMaxChars));
  if (text.size() < wanted) text.insert(0, wanted - text.size(), ' ');
  if (text.size() > kFormatRealMaxChars) text.resize(kFormatRealMaxChars);
  return text;
}

// The digits of `magnitude` with `decimals` places (at most kExactFractionDigits), the further
// places simply dropped; `firstDropped` gets the first of those. The expansion is asked for at
// least as many places as the binary value has, so it is exact: any rounding at its last place
// could carry into the places kept.
std::string TruncatedDigits(double magnitude, int decimals, char& firstDropped) {
  int exponent = 0;
  std::frexp(magnitude, &exponent);  // magnitude = m * 2^(exponent - 53) with a 53-bit integer m
  const int binaryPlaces = std::clamp(53 - exponent, 0, kExactFractionDigits);
  const int precision = std::max(decimals + 1, binaryPlaces);
#if __cpp_lib_to_chars >= 201611L
  std::string expansion = LibraryFixedExpansion(magnitude, precision);
#else
  std::string expansion = ExactFixedExpansion(magnitude, precision);
#endif
  const std::size_t point = expansion.find('.');
  const std::size_t cut = point + 1 + decimals;
  firstDropped = expansion[cut];
  expansion.resize(decimals == 0 ? point : cut);
  return expansion;
}

// Adds one unit in the last place of a digit string with an optional point: "9.99" -> "10.00".
void RoundUp(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] == '.') continue;
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// The reading shared by both parsers. On a malformed text it reports the position and gives
// false.
bool ReadInteger(std::string_view text, int16_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Hex digits spell the same signed value as decimal ones do, not a bit pattern: $7FFF is the
  // largest, -$8000 the smallest, and $8000 or $FFFF overflow like 32768 would.
  const int32_t limit = negative ? 32768 : 32767;
  int32_t magnitude = 0;
  const std::size_t firstDigit = i;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    }
    if (digit < 0) break;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) break;
  }
  // No digit at all: the position is the first character that is not one, or just past the end.
  if (i < text.size() || i == firstDigit) {
    // KEPT(positon): "positon", as the old program spelled it.
    ConsoleWriteLine("Error at positon: " + std::to_string(i + 1));
    value = 0;
    return false;
  }
  value = static_cast<int16_t>(negative ? -magnitude : magnitude);
  return true;
}

// Numbers of any size for the exact expansion: base 2^32, least significant word first.
using Words = std::vector<uint32_t>;

Words WordsOf(uint64_t value) {
  return {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
}

void DropLeadingZeros(Words& words) {
  while (!words.empty() && words.back() == 0) words.pop_back();
}

// words * 2^step, for a step below 32.
void ShiftLeft(Words& words, int step) {
  uint64_t carry = 0;
  for (uint32_t& w : words) {
    const uint64_t v = (static_cast<uint64_t>(w) << step) | carry;
    w = static_cast<uint32_t>(v);
    carry = v >> 32;
  }
  if (carry) words.push_back(static_cast<uint32_t>(carry));
}

// words * factor, for a factor below 2^32, the carry out of the top word dropped.
void MultiplyInPlace(Words& words, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t& w : words) {
    const uint64_t v = static_cast<uint64_t>(w) * factor + carry;
    w = static_cast<uint32_t>(v);
    carry = v >> 32;
  }
}

// words / divisor; gives the remainder.
uint32_t DivideInPlace(Words& words, uint32_t divisor) {
  uint64_t remainder = 0;
  for (std::size_t i = words.size(); i-- > 0;) {
    const uint64_t v = (remainder << 32) | words[i];
    words[i] = static_cast<uint32_t>(v / divisor);
    remainder = v % divisor;
  }
  return static_cast<uint32_t>(remainder);
}

// The integer part of mantissa * 2^-shift.
Words IntegerWords(uint64_t mantissa, int shift) {
  if (shift > 0) return WordsOf(shift < 64 ? mantissa >> shift : 0);
  Words words = WordsOf(mantissa);
  for (int lift = -shift; lift > 0; lift -= std::min(lift, 31))
    ShiftLeft(words, std::min(lift, 31));
  return words;
}

// The decimal digits of `words`, nine at a time by repeated division by 10^9; "0" for zero.
std::string DecimalDigits(Words words) {
  std::string digits;  // least significant first
  DropLeadingZeros(words);
  while (!words.empty()) {
    uint32_t nine = DivideInPlace(words, 1'000'000'000);
    DropLeadingZeros(words);
    // The last group has no leading zeros.
    for (int d = 0; d < 9 && (!words.empty() || nine); ++d) {
      digits.push_back(static_cast<char>('0' + nine % 10));
      nine /= 10;
    }
  }
  if (digits.empty()) return "0";
  std::reverse(digits.begin(), digits.end());
  return digits;
}

// The first `places` decimal digits of the fraction of mantissa * 2^-shift: the numerator over
// 2^shift. Each place multiplies it by ten; the bits that rise above the point are the digit.
std::string FractionDigits(uint64_t mantissa, int shift, int places) {
  if (shift <= 0) return std::string(static_cast<std::size_t>(places), '0');
  const uint64_t low = shift < 64 ? mantissa & ((uint64_t{1} << shift) - 1) : mantissa;
  Words numerator(static_cast<std::size_t>(shift / 32 + 2), 0);
  numerator[0] = static_cast<uint32_t>(low);
  numerator[1] = static_cast<uint32_t>(low >> 32);
  const std::size_t pointWord = static_cast<std::size_t>(shift / 32);
  const int pointBit = shift % 32;
  std::string digits;
  for (int place = 0; place < places; ++place) {
    MultiplyInPlace(numerator, 10);
    // Below 2^shift before the step, so below 10 * 2^shift after it: the digit is the bits from
    // `shift` up, which fit the point's word and the next.
    const uint64_t high =
        (pointWord + 1 < numerator.size() ? static_cast<uint64_t>(numerator[pointWord + 1]) << 32
                                          : 0) |
        numerator[pointWord];
    digits.push_back(static_cast<char>('0' + (high >> pointBit)));
    numerator[pointWord] &= static_cast<uint32_t>((uint64_t{1} << pointBit) - 1);
    for (std::size_t i = pointWord + 1; i < numerator.size(); ++i) numerator[i] = 0;
  }
  return digits;
}

}  // namespace

#if __cpp_lib_to_chars >= 201611L
std::string LibraryFixedExpansion(double magnitude, int places) {
  char buffer[kExpansionChars];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, places);
  return std::string(buffer, result.ptr);
}
#endif

std::string ExactFixedExpansion(double magnitude, int places) {
  // magnitude = mantissa * 2^-shift, or mantissa * 2^lift for the large ones.
  int exponent = 0;
  const double fraction = std::frexp(magnitude, &exponent);
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  const int shift = 53 - exponent;
  std::string text = DecimalDigits(IntegerWords(mantissa, shift));
  if (places > 0) text += '.' + FractionDigits(mantissa, shift, places);
  return text;
}

std::string FormatReal(double value, int16_t width, int16_t decimals) {
  if (std::isnan(value)) return PadAndCut("NaN", width);
  if (std::isinf(value)) return PadAndCut(value < 0 ? "-Inf" : "Inf", width);
  // Places past the exact expansion are zeros, and the text is far over 12 characters long by
  // then, so they need not be written.
  const int places = std::clamp<int>(decimals, 0, kExactFractionDigits);
  char firstDropped = '0';
  std::string text = TruncatedDigits(std::fabs(value), places, firstDropped);
  if (firstDropped >= '5') RoundUp(text);
  // Negative zero counts as zero; any value below zero keeps its sign even when it rounds to 0.
  if (value < 0) text.insert(text.begin(), '-');
  return PadAndCut(std::move(text), width);
}

std::string FormatInt(int16_t value) {
  return std::to_string(value);
}

int16_t ParseInt(std::string_view text) {
  int16_t value = 0;
  ReadInteger(text, value);
  return value;
}

double ParseIntAsReal(std::string_view text) {
  int16_t value = 0;
  ReadInteger(text, value);
  return static_cast<double>(value);
}
