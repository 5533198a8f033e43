// SPDX-License-Identifier: GPL-2.0-or-later
// A machine on the headless backend, started as the program starts it, and ways of looking at
// what was drawn on it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/backend/backend_scope.h"
#include "platform/graph.h"
#include "platform/internal/framebuffer.h"
#include "scripted_backend.h"

// Bounds of lit pixels, all inclusive.
struct Box {
  int left = kScreenWidth, top = kScreenHeight, right = -1, bottom = -1;
  bool Empty() const { return right < 0; }
};

class HeadlessMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scope.emplace(backend);
    int16_t driver = 0, mode = 0;
    DetectGraph(driver, mode);
    InitGraph(driver, mode, "");
    ASSERT_EQ(GraphResult(), grOk);
  }
  void TearDown() override { scope.reset(); }

  static std::vector<uint8_t> Screen() {
    return {FramebufferPixels(), FramebufferPixels() + kScreenWidth * kScreenHeight};
  }

  // Bounds of the lit pixels within columns [fromX, toX) and rows [fromY, toY); empty when
  // nothing is lit.
  static Box LitBox(int fromX = 0, int toX = kScreenWidth, int fromY = 0, int toY = kScreenHeight) {
    Box box;
    const uint8_t* fb = FramebufferPixels();
    for (int y = std::max(fromY, 0); y < std::min(toY, kScreenHeight); ++y)
      for (int x = std::max(fromX, 0); x < std::min(toX, kScreenWidth); ++x)
        if (fb[y * kScreenWidth + x]) {
          box.left = std::min(box.left, x);
          box.right = std::max(box.right, x);
          box.top = std::min(box.top, y);
          box.bottom = std::max(box.bottom, y);
        }
    return box;
  }

  ScriptedBackend backend;
  std::optional<BackendScope> scope;
};
