// The six screens the program draws, pixel for pixel against the PNGs checked in beside this file.
// After a change that alters a screen on purpose, `make golden` draws them anew.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documentation_screens.h"
#include "platform/screen.h"
#include "png_image.h"

namespace {

class GoldenScreens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    problems_ = new std::vector<std::string>;
    shots_ = new std::vector<NamedScreen>(DrawDocumentationScreens(*problems_));
  }
  static void TearDownTestSuite() {
    delete shots_;
    delete problems_;
  }
  static std::vector<NamedScreen>* shots_;
  static std::vector<std::string>* problems_;
};
std::vector<NamedScreen>* GoldenScreens::shots_ = nullptr;
std::vector<std::string>* GoldenScreens::problems_ = nullptr;

TEST_F(GoldenScreens, EveryScriptReachesItsScreen) {
  EXPECT_TRUE(problems_->empty()) << problems_->front();
  EXPECT_EQ(shots_->size(), 6u);
}

TEST_F(GoldenScreens, EachScreenEqualsItsGoldenPng) {
  for (const NamedScreen& shot : *shots_) {
    SCOPED_TRACE(shot.fileName);
    IndexedImage golden;
    std::string error;
    ASSERT_TRUE(ReadVgaPng(std::string(GOLDEN_DIR) + "/" + shot.fileName, golden, error)) << error;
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

}  // namespace
