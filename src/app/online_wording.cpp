// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/online_wording.h"

#include <array>
#include <optional>
#include <vector>

#include "game/texts.h"

namespace {

constexpr size_t kMostFills = 3;

// What fills the {n} of `format` in `line`, when `line` is `format` filled; nullopt when it is
// not. The text between two fills is found where it first comes; the text after the last fill
// ends the line.
std::optional<std::array<std::string_view, kMostFills>> FillsOf(std::string_view format,
                                                                std::string_view line) {
  std::array<std::string_view, kMostFills> fills{};
  size_t at = 0;  // in line
  std::optional<size_t> open;
  for (size_t f = 0; f <= format.size();) {
    const size_t brace = std::min(format.find('{', f), format.size());
    const std::string_view literal = format.substr(f, brace - f);
    size_t found = at;
    if (!open) {
      if (line.substr(at, literal.size()) != literal) return std::nullopt;
    } else if (brace == format.size()) {
      if (line.size() < at + literal.size() || !line.ends_with(literal)) return std::nullopt;
      found = line.size() - literal.size();
    } else {
      found = line.find(literal, at);
      if (found == std::string_view::npos) return std::nullopt;
    }
    if (open) fills[*open] = line.substr(at, found - at);
    at = found + literal.size();
    if (brace == format.size()) return at == line.size() ? std::optional(fills) : std::nullopt;
    if (format.find('}', brace) != brace + 2) return std::nullopt;
    const size_t n = static_cast<size_t>(format[brace + 1] - '0');
    if (n < 1 || n > kMostFills) return std::nullopt;
    open = n - 1;
    f = brace + 3;
  }
  return std::nullopt;
}

// `format` with each {n} replaced by fills[n-1].
std::string Filled(std::string_view format, const std::array<std::string, kMostFills>& fills) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    const size_t n = i + 2 < format.size() && format[i] == '{' && format[i + 2] == '}'
                         ? static_cast<size_t>(format[i + 1] - '0')
                         : 0;
    if (n >= 1 && n <= kMostFills) {
      out += fills[n - 1];
      i += 2;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace

CatalogueWording::CatalogueWording(std::string_view language)
    : words_(OnlineWordsIn(language, kWordCount)) {}

std::string_view CatalogueWording::Entry(Word word) const {
  const auto index = static_cast<size_t>(word);
  return words_.empty() ? kWordsInEnglish[index] : words_[index];
}

std::string CatalogueWording::Say(std::string_view english) const {
  if (words_.empty()) return std::string(english);
  for (size_t w = 0; w < kWordCount; ++w) {
    const auto fills = FillsOf(kWordsInEnglish[w], english);
    if (!fills) continue;
    // Each fill is shorter than the line: what it says is found in turn.
    std::array<std::string, kMostFills> said;
    for (size_t i = 0; i < kMostFills; ++i) said[i] = (*fills)[i].empty() ? "" : Say((*fills)[i]);
    return Filled(words_[w], said);
  }
  // Reasons after one another.
  constexpr std::string_view kBetween = "; ";
  const size_t between = english.find(kBetween);
  if (between == std::string_view::npos) return std::string(english);
  return Say(english.substr(0, between)) + std::string(kBetween) +
         Say(english.substr(between + kBetween.size()));
}
