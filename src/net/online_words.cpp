// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/online_words.h"

// One pass over the format, so braces inside a fill are copied and never filled again. With two
// fills, {2} gives fills[1], while {0}, {3}, {} and {x} stay as written.
std::string Filled(std::string_view format, const std::vector<std::string>& fills) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    const size_t close = format.find('}', i);
    if (format[i] == '{' && close != std::string_view::npos && close > i + 1) {
      size_t n = 0;
      bool digits = true;
      for (size_t k = i + 1; k < close; ++k) {
        digits = digits && format[k] >= '0' && format[k] <= '9';
        // Meaningless once a non-digit is met, but then `digits` is false and n goes unused.
        n = n * 10 + static_cast<size_t>(format[k] - '0');
      }
      if (digits && n >= 1 && n <= fills.size()) {
        out += fills[n - 1];
        i = close;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

std::string InEnglish(const Said& said) {
  return Filled(kWordsInEnglish[static_cast<size_t>(said.word)], said.fills);
}
