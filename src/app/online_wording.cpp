// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/online_wording.h"

#include <span>
#include <string>
#include <vector>

#include "game/texts.h"

namespace {

// The reasons online play puts in parentheses, after one another with "; ".
constexpr Word kReasons[] = {Word::kReasonLost, Word::kReasonClosedThere,
                             Word::kReasonCouldNotRejoin};

// `fill` with each of its reasons that online play names in `words`' language.
std::string InReasons(const std::string& fill, std::span<const std::string_view> words) {
  constexpr std::string_view kBetween = "; ";
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t end = std::min(fill.find(kBetween, at), fill.size());
    std::string_view part = std::string_view(fill).substr(at, end - at);
    for (const Word reason : kReasons)
      if (kWordsInEnglish[static_cast<size_t>(reason)] == part)
        part = words[static_cast<size_t>(reason)];
    out += part;
    if (end == fill.size()) return out;
    out += kBetween;
    at = end + kBetween.size();
  }
}

}  // namespace

Wording WordingIn(std::string_view language) {
  const std::span<const std::string_view> words = OnlineWordsIn(language, kWordCount);
  if (words.empty()) return InEnglish;
  return [words](const Said& said) {
    std::vector<std::string> fills;
    fills.reserve(said.fills.size());
    for (const std::string& fill : said.fills) fills.push_back(InReasons(fill, words));
    return Filled(words[static_cast<size_t>(said.word)], fills);
  };
}
