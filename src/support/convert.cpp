#include "support/convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

#include "platform/console.h"

namespace {

// A double's fraction has at most 1074 binary places, so its decimal expansion ends within 1074
// places: digits beyond that are zeros and cannot change the rounding.
constexpr int kExactFractionDigits = 1074;
// Integer part of the largest double (309 digits), the point, the fraction and one place more.
constexpr std::size_t kExpansionChars = 309 + 1 + kExactFractionDigits + 1;

std::string PadAndCut(std::string text, int16_t width) {
  const std::size_t wanted =
      static_cast<std::size_t>(std::clamp<int>(width, 0, kFormatRealMaxChars));
  if (text.size() < wanted) text.insert(0, wanted - text.size(), ' ');
  if (text.size() > kFormatRealMaxChars) text.resize(kFormatRealMaxChars);
  return text;
}

// The digits of `magnitude` with `decimals` places (at most kExactFractionDigits), the further
// places simply dropped; `firstDropped` gets the first of those. to_chars is asked for at least
// as many places as the binary value has, so it never rounds: any rounding at its last place
// could carry into the places kept.
std::string TruncatedDigits(double magnitude, int decimals, char& firstDropped) {
  int exponent = 0;
  std::frexp(magnitude, &exponent);  // magnitude = m * 2^(exponent - 53) with a 53-bit integer m
  const int binaryPlaces = std::clamp(53 - exponent, 0, kExactFractionDigits);
  const int precision = std::max(decimals + 1, binaryPlaces);
  char buffer[kExpansionChars];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, precision);
  std::string expansion(buffer, result.ptr);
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

}  // namespace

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
