// SPDX-License-Identifier: GPL-2.0-or-later
// The six screens the program draws, in every language, pixel for pixel against the PNGs checked
// in beside this file: the original's here, each other language's in a folder named by its code.
// After a change that alters a screen on purpose, `make golden` draws them anew.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "documentation_screens.h"
#include "every_language.h"
#include "game/texts.h"
#include "platform/screen.h"
#include "png_image.h"

namespace {

struct Drawn {
  std::vector<NamedScreen> shots;
  std::vector<std::string> problems;
};

class GoldenScreens : public ::testing::TestWithParam<std::string> {
 protected:
  static void TearDownTestSuite() {
    delete drawn_;
    drawn_ = nullptr;
  }
  // The language's six screens, drawn the first time a test of it asks.
  static const Drawn& Screens() {
    if (!drawn_) drawn_ = new std::map<std::string, Drawn>;
    const auto [it, isNew] = drawn_->try_emplace(GetParam());
    if (isNew) it->second.shots = DrawDocumentationScreens(GetParam(), it->second.problems);
    return it->second;
  }
  static std::string GoldenDir() {
    const std::string dir = GOLDEN_DIR;
    return GetParam() == kOriginalLanguage ? dir : dir + "/" + GetParam();
  }
  static std::map<std::string, Drawn>* drawn_;
};
std::map<std::string, Drawn>* GoldenScreens::drawn_ = nullptr;

TEST_P(GoldenScreens, EveryScriptReachesItsScreen) {
  EXPECT_TRUE(Screens().problems.empty()) << Screens().problems.front();
  EXPECT_EQ(Screens().shots.size(), 6u);
}

TEST_P(GoldenScreens, EachScreenEqualsItsGoldenPng) {
  for (const NamedScreen& shot : Screens().shots) {
    SCOPED_TRACE(GetParam() + "/" + shot.fileName);
    IndexedImage golden;
    std::string error;
    ASSERT_TRUE(ReadVgaPng(GoldenDir() + "/" + shot.fileName, golden, error))
        << error << " (`make golden` draws the golden screens of a new language)";
    ASSERT_EQ(golden.width, kScreenWidth);
    ASSERT_EQ(golden.height, kScreenHeight);
    int differing = 0;
    int firstX = -1, firstY = -1;
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
      if (golden.pixels[i] == shot.pixels[i]) continue;
      if (differing++ == 0) {
        firstX = i % kScreenWidth;
        firstY = i / kScreenWidth;
      }
    }
    EXPECT_EQ(differing, 0) << differing << " pixels differ, the first at " << firstX << ","
                            << firstY << " (run `make golden` after an intended change)";
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, GoldenScreens, ::testing::ValuesIn(EveryLanguage()),
                         LanguageOfTest);

}  // namespace
