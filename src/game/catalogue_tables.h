// SPDX-License-Identifier: GPL-2.0-or-later
// The tables tools/gen_catalogue.cpp makes of the catalogues in po/ at build time; only texts.cpp
// reads them.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "game/text_places.h"

namespace catalogue_tables {

// ISO 639-1 codes, the original's first; kTexts[i] is kLanguageCodes[i]'s catalogue.
extern const std::span<const std::string_view> kLanguageCodes;
// KEYBCS2 texts, indexed by TextId.
extern const std::span<const std::array<std::string_view, kTextCount>> kTexts;
// Online play's words (UTF-8), a row a language as kTexts, each row in the order of the list in
// src/app/online_words.h.
extern const std::span<const std::string_view> kOnlineWords;

}  // namespace catalogue_tables
