// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/web/page_words.h"

#include <emscripten.h>

namespace {

// clang-format off
EM_JS(void, PageSetWords, (const char* language, int languageLength, const char* playAgain,
                           int playAgainLength, const char* ended, int endedLength,
                           const char* console, int consoleLength), {
  trajekton.page.words({
    language: UTF8ToString(language, languageLength),
    playAgain: UTF8ToString(playAgain, playAgainLength),
    ended: UTF8ToString(ended, endedLength),
    console: UTF8ToString(console, consoleLength),
  });
});
// clang-format on

int Length(std::string_view text) {
  // Counts UTF-8 bytes, not characters, as UTF8ToString expects for its limit: "é" gives 2.
  return static_cast<int>(text.size());
}

}  // namespace

// The texts become JavaScript strings during the call, so the views need not outlive it.
void ShowPageWords(const PageWords& words) {
  // A string_view need not end in a zero byte, so each pointer goes with its length; swapped pairs
  // would still compile.
  PageSetWords(words.language.data(), Length(words.language), words.playAgain.data(),
               Length(words.playAgain), words.ended.data(), Length(words.ended),
               words.console.data(), Length(words.console));
}
