// SPDX-License-Identifier: GPL-2.0-or-later
// The languages there are catalogues for, as the parameters of a test that runs in each.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "game/texts.h"

inline std::vector<std::string> EveryLanguage() {
  std::vector<std::string> codes;
  for (const std::string_view code : LanguageCodes()) codes.emplace_back(code);
  return codes;
}

// Each instance named by its language's code.
inline std::string LanguageOfTest(const ::testing::TestParamInfo<std::string>& info) {
  return info.param;
}
