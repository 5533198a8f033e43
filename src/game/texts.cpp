// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/texts.h"

#include <algorithm>

#include "game/catalogue_tables.h"

namespace {

size_t inUse = 0;  // index into the tables; 0 is the original's

// An unknown code gives the number of codes, one past the last row, so callers must check it
// before indexing.
size_t IndexOf(std::string_view code) {
  const auto codes = catalogue_tables::kLanguageCodes;
  return static_cast<size_t>(std::find(codes.begin(), codes.end(), code) - codes.begin());
}

}  // namespace

std::span<const std::string_view> LanguageCodes() {
  return catalogue_tables::kLanguageCodes;
}

bool IsLanguage(std::string_view code) {
  return IndexOf(code) < catalogue_tables::kLanguageCodes.size();
}

// Two codes give "a or b", three give "a, b or c".
std::string LanguageList() {
  const auto codes = LanguageCodes();
  std::string list;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) list += i + 1 == codes.size() ? " or " : ", ";
    list += codes[i];
  }
  return list;
}

std::string_view Text(TextId id) {
  return catalogue_tables::kTexts[inUse][static_cast<size_t>(id)];
}

std::span<const std::string_view> OnlineWordsIn(std::string_view language, size_t count) {
  const auto& words = catalogue_tables::kOnlineWords;
  const size_t row = IndexOf(language);
  // The words lie flat, `count` to a language: row 2 with a count of 5 takes words 10 to 14, so
  // the table must hold at least 15.
  if (!IsLanguage(language) || (row + 1) * count > words.size()) return {};
  return words.subspan(row * count, count);
}

// Saves the row in use before replacing it, so nested scopes must end in reverse order; an unknown
// code selects row 0.
LanguageScope::LanguageScope(std::string_view code) : previous_(inUse) {
  inUse = IsLanguage(code) ? IndexOf(code) : 0;
}

LanguageScope::~LanguageScope() {
  inUse = previous_;
}
