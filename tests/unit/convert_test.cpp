// SPDX-License-Identifier: GPL-2.0-or-later
// Number and text conversion: the texts the menu and head-up display show, and the parsers'
// values and console lines.

#include "support/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/backend/backend_scope.h"
#include "scripted_backend.h"

namespace {

struct RealCase {
  double value;
  int16_t width;
  int16_t decimals;
  const char* text;
};

void PrintTo(const RealCase& c, std::ostream* os) {
  *os << c.value << ", " << c.width << ", " << c.decimals << " -> \"" << c.text << '"';
}

class FormatRealTable : public ::testing::TestWithParam<RealCase> {};

TEST_P(FormatRealTable, GivesText) {
  const RealCase& c = GetParam();
  EXPECT_EQ(FormatReal(c.value, c.width, c.decimals), c.text)
      << "value " << c.value << " width " << c.width << " decimals " << c.decimals;
}

INSTANTIATE_TEST_SUITE_P(ProgramCalls, FormatRealTable,
                         ::testing::Values(RealCase{9.81, 3, 1, "9.8"}, RealCase{10, 3, 1, "10.0"},
                                           RealCase{20, 2, 1, "20.0"}, RealCase{7, 6, 1, "   7.0"},
                                           RealCase{0, 3, 1, "0.0"}, RealCase{1.25, 1, 1, "1.3"},
                                           RealCase{-1.25, 1, 1, "-1.3"},
                                           RealCase{-0.04, 1, 1, "-0.0"},
                                           RealCase{2.5, 0, 0, "3"}));

// Where printf's ties-to-even, rounding a short expansion, or adding a half and cutting go wrong.
INSTANTIATE_TEST_SUITE_P(
    ExactBinaryValue, FormatRealTable,
    ::testing::Values(RealCase{0.15, 1, 1, "0.1"},  // 0.1499999999999999944...
                      RealCase{0.35, 1, 1,
                               "0.3"},  // 0.3499999999999999778: adding 0.05 would give 0.4
                      RealCase{0.45, 1, 1, "0.5"},    // 0.4500000000000000111...
                      RealCase{1.45, 1, 1, "1.4"},    // 1.4499999999999999556...
                      RealCase{2.675, 1, 2, "2.67"},  // 2.6749999999999998223...
                      RealCase{1.005, 1, 2, "1.00"},  // 1.0049999999999998934...
                      RealCase{0.125, 1, 2, "0.13"},  // an exact tie: away from zero, not to even
                      RealCase{-0.125, 1, 2, "-0.13"}, RealCase{0.25, 1, 1, "0.3"},
                      RealCase{2.5, 1, 1, "2.5"}, RealCase{3.5, 0, 0, "4"},
                      RealCase{-2.5, 0, 0, "-3"}, RealCase{0.4999999999999999, 0, 0, "0"},
                      RealCase{0.9999999999999999, 1, 1, "1.0"},
                      RealCase{9.96, 1, 1, "10.0"},    // the carry adds a digit in front
                      RealCase{99.95, 1, 1, "100.0"},  // 99.950000000000002842...
                      RealCase{-99.95, 1, 1, "-100.0"},
                      RealCase{0.3, 1, 17, "0.2999999999"},  // 0.29999999999999998889..., cut to 12
                      RealCase{0.1, 1, 20, "0.1000000000"}, RealCase{1.5, 1, 32767, "1.5000000000"},
                      RealCase{-0.0, 3, 1, "0.0"},  // negative zero is zero
                      RealCase{5e-324, 1, 1, "0.0"}, RealCase{-5e-324, 1, 1, "-0.0"},
                      RealCase{-0.0001, 0, 0, "-0"}, RealCase{0.05, 1, 1, "0.1"},
                      RealCase{1e-20, 1, 3, "0.000"}));

INSTANTIATE_TEST_SUITE_P(
    WidthDecimalsAndLength, FormatRealTable,
    ::testing::Values(
        RealCase{123.456, 12, 2, "      123.46"}, RealCase{7, 20, 1, "         7.0"},
        RealCase{7, 13, 1, "         7.0"}, RealCase{-7, 32767, 0, "          -7"},
        RealCase{7, 0, 1, "7.0"}, RealCase{7, -5, 1, "7.0"}, RealCase{-7, -32768, 1, "-7.0"},
        RealCase{2.5, 1, -3, "3"}, RealCase{2.4, 4, -32768, "   2"},
        RealCase{123456789.125, 0, 4, "123456789.12"},  // 14 characters, cut to the first 12
        RealCase{-12345678901.5, 1, 0, "-12345678902"},
        RealCase{-123456789012.0, 1, 0, "-12345678901"},
        RealCase{999999999999.5, 1, 0, "100000000000"},  // 13 digits after the carry, then cut
        RealCase{1e300, 1, 1, "100000000000"}, RealCase{-1e300, 1, 2, "-10000000000"},
        RealCase{DBL_MAX, 0, 0, "179769313486"},
        RealCase{std::numeric_limits<double>::infinity(), 5, 1, "  Inf"},
        RealCase{-std::numeric_limits<double>::infinity(), 1, 1, "-Inf"},
        RealCase{std::numeric_limits<double>::quiet_NaN(), 20, 1, "         NaN"}));

// Values n / 1024 are exact in binary, and often exact ties after one to three decimals, so
// integer arithmetic gives the right text independently: first dropped digit 5 or more is the
// same as a remainder of at least half a unit.
std::string DyadicText(int64_t n, int decimals) {
  const bool negative = n < 0;
  const int64_t magnitude = negative ? -n : n;
  int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const int64_t scaled = magnitude * scale;
  int64_t units = scaled / 1024;
  if ((scaled % 1024) * 2 >= 1024) ++units;
  std::string digits = std::to_string(units);
  if (decimals > 0) {
    if (static_cast<int>(digits.size()) <= decimals)
      digits.insert(0, decimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - decimals, ".");
  }
  return (negative ? "-" : "") + digits;
}

TEST(FormatReal, AgreesWithIntegerRoundingOnDyadicValues) {
  for (int decimals = 0; decimals <= 3; ++decimals) {
    for (int64_t n = -40000; n <= 40000; n += 7) {
      const double value = static_cast<double>(n) / 1024;
      ASSERT_EQ(FormatReal(value, 0, static_cast<int16_t>(decimals)), DyadicText(n, decimals))
          << n << "/1024 with " << decimals << " decimals";
    }
  }
}

TEST(FormatReal, NeverLongerThanTwelve) {
  const double values[] = {0.0, -1e-300, 3.14159, -2.5e11, 1e300, -DBL_MAX, 65535.5};
  for (const double value : values)
    for (const int16_t width : {int16_t{-1}, int16_t{0}, int16_t{12}, int16_t{40}})
      for (const int16_t decimals : {int16_t{0}, int16_t{1}, int16_t{9}, int16_t{400}})
        EXPECT_LE(FormatReal(value, width, decimals).size(), 12u)
            << value << " " << width << " " << decimals;
}

#if __cpp_lib_to_chars >= 201611L
// The hand-written expansion, used where the standard library has no floating-point to_chars
// (the browser build's), against the library's: byte for byte at the precision FormatReal asks
// for (one place past the decimals shown, or all the binary places), on the values the game
// shows, on every binade from the smallest subnormal to the largest double, and on the halfway
// and carry cases that rounding turns on.
TEST(ExactFixedExpansion, SameAsToChars) {
  const auto precisionFor = [](double magnitude, int decimals) {
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    return std::max(decimals + 1, std::clamp(53 - exponent, 0, 1074));
  };
  std::vector<double> values = {0.0,
                                0.05,
                                0.049999999999999996,
                                0.25,
                                0.5,
                                1.0,
                                9.81,
                                9.95,
                                9.999999999999998,
                                20.0,
                                99.95,
                                1e15,
                                1e22,
                                1e23,
                                4503599627370495.5,
                                1e300,
                                DBL_MAX,
                                DBL_MIN,
                                DBL_TRUE_MIN,
                                std::nextafter(DBL_MIN, 0.0)};
  std::mt19937_64 random(20260101);
  // Speeds and gravities as the game keeps them: whole tenths and the sums of steps.
  for (int i = 0; i < 20000; ++i) {
    values.push_back(static_cast<double>(i) / 10);
    values.push_back(static_cast<double>(i) * 0.1 + 0.05);
    values.push_back(std::uniform_real_distribution<double>(0, 2000)(random));
  }
  // Any finite double: random bits, the sign cleared.
  for (int i = 0; i < 4000; ++i) {
    double v = 0;
    do {
      const uint64_t bits = random() & ~(uint64_t{1} << 63);
      std::memcpy(&v, &bits, sizeof v);
    } while (!std::isfinite(v));
    values.push_back(v);
  }
  // Each binary exponent once, with a random mantissa.
  for (int e = -1074; e <= 1023; ++e) {
    values.push_back(std::ldexp(1.0 + std::uniform_real_distribution<double>(0, 1)(random), e));
  }
  int compared = 0;
  for (const double v : values) {
    for (const int decimals : {0, 1, 2, 5, 11, 400}) {
      // The game's decimals (1) everywhere; the others on a part of the sample, to stay quick.
      if (decimals != 1 && compared % 7 != 0) {
        ++compared;
        continue;
      }
      const int places = precisionFor(v, decimals);
      ASSERT_EQ(ExactFixedExpansion(v, places), LibraryFixedExpansion(v, places))
          << std::hexfloat << v << " with " << places << " places";
      ++compared;
    }
  }
}
#endif

TEST(FormatInt, GivesDigitsAndSign) {
  const std::pair<int16_t, const char*> cases[] = {
      {0, "0"},           {50, "50"},       {7, "7"},       {-1, "-1"},
      {-32768, "-32768"}, {32767, "32767"}, {1000, "1000"}, {-450, "-450"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatInt(value), text) << value;
}

// The parsers report on the console, so they run on the headless machine.
class ParseTest : public ::testing::Test {
 protected:
  ScriptedBackend backend;
  const BackendScope scope{backend};
};

struct ParseCase {
  const char* text;
  int16_t value;    // 0 after a malformed text
  int errorAt = 0;  // the reported position, 0: no report
};

const ParseCase kParseCases[] = {
    {"042", 42},
    {" 7", 7},
    {"-5", -5},
    {"", 0, 1},
    {"4a", 0, 2},
    {"5 ", 0, 2},
    {"-", 0, 2},
    {"+12", 12},
    {"0", 0},
    {"-0", 0},
    {"   ", 0, 4},
    {"  -", 0, 4},
    {" +", 0, 3},
    {"--5", 0, 2},
    {"+-5", 0, 2},
    {"5-", 0, 2},
    {"1.5", 0, 2},
    {"- 5", 0, 2},
    {" 7 7", 0, 3},
    {"\t7", 0, 1},   // only blanks are skipped
    {"\xA0", 0, 1},  // a KEYBCS2 letter
    {"12F", 0, 3},   // hex digits only after "$"
    {"$", 0, 2},
    {"-$", 0, 3},
    {"$1F", 31},
    {"$1f", 31},
    {" -$10", -16},
    {"+$A", 10},
    {"$G", 0, 2},
    {"$1g", 0, 3},
    {"$ 1", 0, 2},
    {"$-1", 0, 2},
    // 16 bits: 32767 up, -32768 down; the digit that goes beyond is the one reported.
    {"32767", 32767},
    {"-32768", -32768},
    {"0000032767", 32767},
    {"32768", 0, 5},
    {"-32769", 0, 6},
    {"99999", 0, 5},
    {"100000", 0, 6},
    {"400000abc", 0, 5},
    // Hex spells the same signed value: no wrap to negative numbers.
    {"$7FFF", 32767},
    {"-$8000", -32768},
    {"$8000", 0, 5},
    {"$FFFF", 0, 5},
    {"-$8001", 0, 6},
    {"$10000", 0, 6},
};

TEST_F(ParseTest, ParseIntTable) {
  for (const ParseCase& c : kParseCases) {
    backend.console.clear();
    EXPECT_EQ(ParseInt(c.text), c.value) << '"' << c.text << '"';
    const std::string expected =
        c.errorAt == 0 ? "" : "Error at positon: " + std::to_string(c.errorAt) + "\r\n";
    EXPECT_EQ(backend.console, expected) << '"' << c.text << '"';
  }
}

TEST_F(ParseTest, ParseIntAsRealReadsTheSame) {
  for (const ParseCase& c : kParseCases) {
    backend.console.clear();
    EXPECT_EQ(ParseIntAsReal(c.text), static_cast<double>(c.value)) << '"' << c.text << '"';
    const std::string expected =
        c.errorAt == 0 ? "" : "Error at positon: " + std::to_string(c.errorAt) + "\r\n";
    EXPECT_EQ(backend.console, expected) << '"' << c.text << '"';
  }
}

TEST_F(ParseTest, GravityFieldGivesWholeReals) {
  EXPECT_EQ(ParseIntAsReal("9"), 9.0);
  EXPECT_EQ(ParseIntAsReal("10"), 10.0);
  EXPECT_EQ(ParseIntAsReal("981"), 981.0);
  EXPECT_EQ(backend.console, "");
}

TEST_F(ParseTest, OneLinePerMalformedText) {
  ParseInt("");
  ParseIntAsReal("4a");
  ParseInt("12");
  ParseInt("-");
  EXPECT_EQ(backend.console,
            "Error at positon: 1\r\nError at positon: 2\r\nError at positon: 2\r\n");
}

TEST_F(ParseTest, TextWithEmbeddedNulIsMalformedAtTheNul) {
  EXPECT_EQ(ParseInt(std::string_view("12\0"
                                      "3",
                                      4)),
            0);
  EXPECT_EQ(backend.console, "Error at positon: 3\r\n");
}

}  // namespace
