// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/internal/window_picture.h"

#include <gtest/gtest.h>

#include <random>

namespace window_picture {
namespace {

constexpr size_t kFrameSize = kScreenWidth * kScreenHeight;
using Picture = std::vector<uint8_t>;

// Distinct colours per index, none of them the border sentinel.
constexpr std::array<uint32_t, 16> kColours = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                               0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
constexpr uint32_t kUntouched = 0xDEADBEEF;

Picture RandomFrame(uint32_t seed) {
  std::mt19937 rng(seed);
  Picture f(kFrameSize);
  for (uint8_t& p : f) p = static_cast<uint8_t>(rng() % 16);
  return f;
}

// The row changes the framebuffer records when exactly the pixels that differ between `shown`
// and `next` are drawn.
std::vector<RowChange> RowChanges(const Picture& shown, const Picture& next) {
  std::vector<RowChange> rows(kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      if (shown[y * kScreenWidth + x] == next[y * kScreenWidth + x]) continue;
      rows[y].left = static_cast<int16_t>(std::min<int>(rows[y].left, x));
      rows[y].right = static_cast<int16_t>(std::max<int>(rows[y].right, x));
    }
  return rows;
}

struct Window {
  int width;
  int height;
  std::vector<uint32_t> pixels;
  Window(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, kUntouched) {}
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  void Paint(const Picture& frame, const Band& band) {
    PaintBand(pixels.data(), width * 4, PlaceIn(width, height), frame.data(), kColours, band);
  }
};

TEST(PlaceIn, LargestWholeScaleCentred) {
  struct Case {
    int w, h;
    Placement expected;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480, 1}},
      {1280, 960, {0, 0, 1280, 960, 2}},
      {1000, 700, {180, 110, 640, 480, 1}},
      {1920, 1080, {320, 60, 1280, 960, 2}},
      {2560, 1440, {320, 0, 1920, 1440, 3}},
      {1279, 1000, {319, 260, 640, 480, 1}},  // one pixel short of 2x: stays at 1x
      // Smaller than the picture: shrunk to fit, keeping its shape.
      {320, 240, {0, 0, 320, 240, 0}},
      {400, 100, {133, 0, 133, 100, 0}},
      {639, 480, {0, 0, 639, 479, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceIn(c.w, c.h), c.expected) << c.w << "x" << c.h;
  }
}

TEST(ChangedBands, NothingChangedNothingToPaint) {
  const Picture f = RandomFrame(1);
  EXPECT_TRUE(ChangedBands(RowChanges(f, f).data()).empty());
}

TEST(ChangedBands, BandsOfChangedRows) {
  const Picture shown(kFrameSize, 0);
  struct Case {
    std::vector<std::pair<int, int>> changed;  // (x, y) pixels set in the next frame
    std::vector<Band> expected;
  };
  const Case cases[] = {
      {{{5, 7}}, {{7, 7, 5, 5}}},
      {{{0, 0}, {639, 479}}, {{0, 0, 0, 0}, {479, 479, 639, 639}}},
      // Consecutive rows join one band spanning all their changed columns.
      {{{100, 10}, {30, 11}, {200, 12}}, {{10, 12, 30, 200}}},
      // A gap of one unchanged row splits them.
      {{{100, 10}, {30, 12}}, {{10, 10, 100, 100}, {12, 12, 30, 30}}},
      // A shell point and the label far away: two small bands, not one large one.
      {{{300, 250}, {580, 10}, {585, 11}}, {{10, 11, 580, 585}, {250, 250, 300, 300}}},
  };
  for (const Case& c : cases) {
    Picture next = shown;
    for (const auto& [x, y] : c.changed) next[y * kScreenWidth + x] = 14;
    EXPECT_EQ(ChangedBands(RowChanges(shown, next).data()), c.expected);
  }
}

TEST(ChangedBands, PastTheLimitTheRestJoinsTheLastBand) {
  const Picture shown(kFrameSize, 0);
  Picture next = shown;
  for (int y = 0; y < kScreenHeight; y += 2) next[y * kScreenWidth + y] = 1;  // 240 lone rows
  const std::vector<Band> bands = ChangedBands(RowChanges(shown, next).data(), 16);
  ASSERT_EQ(bands.size(), 16u);
  EXPECT_EQ(bands[14], (Band{28, 28, 28, 28}));
  EXPECT_EQ(bands[15], (Band{30, 478, 30, 478}));
}

// Every window pixel inside the picture shows the colour of the game pixel it belongs to, and
// nothing outside the picture is written.
TEST(PaintBand, WholePictureAtEachScale) {
  const Picture frame = RandomFrame(2);
  const std::pair<int, int> sizes[] = {{640, 480}, {1000, 700}, {1300, 1000}, {1920, 1450}};
  for (const auto& [w, h] : sizes) {
    Window window(w, h);
    window.Paint(frame, kWholePicture);
    const Placement p = PlaceIn(w, h);
    int wrong = 0;
    int outsideWritten = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int gx = (x - p.x) / p.scale;
        const int gy = (y - p.y) / p.scale;
        const bool inside = x >= p.x && y >= p.y && x < p.x + p.width && y < p.y + p.height;
        if (!inside) {
          outsideWritten += window.At(x, y) != kUntouched;
        } else {
          wrong += window.At(x, y) != kColours[frame[gy * kScreenWidth + gx]];
        }
      }
    }
    EXPECT_EQ(wrong, 0) << w << "x" << h;
    EXPECT_EQ(outsideWritten, 0) << w << "x" << h;
  }
}

TEST(PaintBand, ShrunkPictureTakesTheNearestPixels) {
  const Picture frame = RandomFrame(3);
  Window window(400, 100);
  window.Paint(frame, Band{0, 0, 0, 0});  // shrunk: painted whole whatever the band
  const Placement p = PlaceIn(400, 100);
  int wrong = 0;
  for (int dy = 0; dy < p.height; ++dy) {
    for (int dx = 0; dx < p.width; ++dx) {
      const int gx = dx * kScreenWidth / p.width;
      const int gy = dy * kScreenHeight / p.height;
      wrong += window.At(p.x + dx, p.y + dy) != kColours[frame[gy * kScreenWidth + gx]];
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(window.At(p.x - 1, 50), kUntouched);
  EXPECT_EQ(window.At(p.x + p.width, 50), kUntouched);
}

// Painting only the changed bands over the old picture gives exactly what painting the new
// picture whole gives: the window never shows a stale pixel.
TEST(PaintBand, ChangedBandsOverTheOldPictureEqualTheNewOneWhole) {
  std::mt19937 rng(4);
  const std::pair<int, int> sizes[] = {{640, 480}, {1300, 1000}, {1920, 1440}};
  for (const auto& [w, h] : sizes) {
    Picture shown = RandomFrame(5);
    Window incremental(w, h);
    incremental.Paint(shown, kWholePicture);
    for (int step = 0; step < 20; ++step) {
      Picture next = shown;
      // A few scattered pixels and, now and then, a filled block, as the game draws them.
      for (int i = 0; i < 5; ++i) next[rng() % kFrameSize] = static_cast<uint8_t>(rng() % 16);
      if (step % 4 == 0) {
        const int x0 = static_cast<int>(rng() % 600);
        const int y0 = static_cast<int>(rng() % 440);
        for (int y = y0; y < y0 + 40; ++y) {
          for (int x = x0; x < x0 + 40; ++x) next[y * kScreenWidth + x] = 7;
        }
      }
      for (const Band& band : ChangedBands(RowChanges(shown, next).data(), 4)) {
        incremental.Paint(next, band);
      }
      shown = next;
    }
    Window whole(w, h);
    whole.Paint(shown, kWholePicture);
    EXPECT_TRUE(incremental.pixels == whole.pixels) << w << "x" << h;
  }
}

// A row drawn anew with what it showed is no change; a marked span shrinks to the pixels that
// differ, and `shown` takes them; rows the frame does not mark are not looked at.
TEST(TakeFrame, NarrowsMarkedRowsToThePixelsThatDiffer) {
  Picture shown(kFrameSize, 0);
  Picture next = shown;
  std::vector<RowChange> marked(kScreenHeight);
  marked[10] = RowChange{0, 639};  // drawn over with the same pixels
  marked[20] = RowChange{100, 300};
  next[20 * kScreenWidth + 150] = 4;
  next[20 * kScreenWidth + 170] = 5;
  next[30 * kScreenWidth + 5] = 6;  // differs, but not marked
  std::vector<RowChange> differing(kScreenHeight, RowChange{1, 2});
  TakeFrame(Frame{next.data(), marked.data()}, shown.data(), differing.data());
  for (int y = 0; y < kScreenHeight; ++y) {
    if (y == 20) continue;
    EXPECT_FALSE(differing[y].Changed()) << "row " << y;
  }
  EXPECT_EQ(differing[20].left, 150);
  EXPECT_EQ(differing[20].right, 170);
  EXPECT_EQ(shown[20 * kScreenWidth + 150], 4);
  EXPECT_EQ(shown[20 * kScreenWidth + 170], 5);
  EXPECT_EQ(shown[30 * kScreenWidth + 5], 0);
}

// Frame after frame, the pixels taken over stay what the frames show, and each span covers all
// that differed from the frame before.
TEST(TakeFrame, ShownFollowsTheFramesItIsGiven) {
  std::mt19937 rng(6);
  Picture shown(kFrameSize, 0);
  Picture previous = shown;
  std::vector<RowChange> differing(kScreenHeight);
  for (int step = 0; step < 10; ++step) {
    Picture next = previous;
    for (int i = 0; i < 50; ++i) next[rng() % kFrameSize] = static_cast<uint8_t>(rng() % 16);
    std::vector<RowChange> marked(kScreenHeight, RowChange{0, kScreenWidth - 1});
    TakeFrame(Frame{next.data(), marked.data()}, shown.data(), differing.data());
    EXPECT_TRUE(shown == next) << "step " << step;
    const std::vector<RowChange> expected = RowChanges(previous, next);
    for (int y = 0; y < kScreenHeight; ++y) {
      EXPECT_EQ(differing[y].left, expected[y].left) << "row " << y;
      EXPECT_EQ(differing[y].right, expected[y].right) << "row " << y;
    }
    previous = next;
  }
}

// The window's own pixels as the record of what it shows, at each whole scale: a marked span
// shrinks to the pixels that differ from what the window holds there, a row drawn over with
// what it showed is no change, and rows the frame does not mark are not looked at.
TEST(FindDiffering, NarrowsMarkedRowsToWhatTheWindowShowsOtherwise) {
  for (const auto& [width, height] :
       {std::pair{700, 500}, std::pair{1920, 1080}, std::pair{2560, 1440}}) {
    SCOPED_TRACE(width);
    Window window(width, height);
    const Picture shown = RandomFrame(8);
    window.Paint(shown, kWholePicture);
    Picture next = shown;
    std::vector<RowChange> marked(kScreenHeight);
    marked[10] = RowChange{0, 639};  // drawn over with the same pixels
    marked[20] = RowChange{100, 300};
    marked[479] = RowChange{0, 639};
    next[20 * kScreenWidth + 150] = static_cast<uint8_t>((shown[20 * kScreenWidth + 150] + 1) % 16);
    next[20 * kScreenWidth + 170] = static_cast<uint8_t>((shown[20 * kScreenWidth + 170] + 3) % 16);
    next[479 * kScreenWidth + 639] =
        static_cast<uint8_t>((shown[479 * kScreenWidth + 639] + 5) % 16);
    next[30 * kScreenWidth + 5] = static_cast<uint8_t>((shown[30 * kScreenWidth + 5] + 1) % 16);
    std::vector<RowChange> differing(kScreenHeight, RowChange{1, 2});
    FindDiffering(Frame{next.data(), marked.data()}, window.pixels.data(), width * 4,
                  PlaceIn(width, height), kColours, differing.data());
    for (int y = 0; y < kScreenHeight; ++y) {
      if (y == 20 || y == 479) continue;
      EXPECT_FALSE(differing[y].Changed()) << "row " << y;  // row 30 differs, unmarked
    }
    EXPECT_EQ(differing[20].left, 150);
    EXPECT_EQ(differing[20].right, 170);
    EXPECT_EQ(differing[479].left, 639);
    EXPECT_EQ(differing[479].right, 639);
  }
}

// Frame after frame painted as found, the window ends up showing each frame, and each span is
// what differed from the frame before: what a copy of the picture would have told.
TEST(FindDiffering, FollowsTheFramesPaintedFromIt) {
  std::mt19937 rng(6);
  Window window(1280, 1024);
  const Placement p = PlaceIn(1280, 1024);
  Picture previous = RandomFrame(9);
  window.Paint(previous, kWholePicture);
  std::vector<RowChange> differing(kScreenHeight);
  for (int step = 0; step < 10; ++step) {
    Picture next = previous;
    for (int i = 0; i < 50; ++i) next[rng() % kFrameSize] = static_cast<uint8_t>(rng() % 16);
    const std::vector<RowChange> marked(kScreenHeight, RowChange{0, kScreenWidth - 1});
    FindDiffering(Frame{next.data(), marked.data()}, window.pixels.data(), 1280 * 4, p, kColours,
                  differing.data());
    const std::vector<RowChange> expected = RowChanges(previous, next);
    for (int y = 0; y < kScreenHeight; ++y) {
      EXPECT_EQ(differing[y].left, expected[y].left) << "step " << step << " row " << y;
      EXPECT_EQ(differing[y].right, expected[y].right) << "step " << step << " row " << y;
    }
    for (const Band& band : ChangedBands(differing.data())) window.Paint(next, band);
    Window whole(1280, 1024);
    whole.Paint(next, kWholePicture);
    EXPECT_TRUE(window.pixels == whole.pixels) << "step " << step;
    previous = next;
  }
}

TEST(WindowRect, CoversTheBandsScaledPixels) {
  const Placement p = PlaceIn(1920, 1080);  // scale 2 at (320, 60)
  EXPECT_EQ(WindowRect(p, Band{10, 11, 580, 585}), (Rect{320 + 1160, 60 + 20, 12, 4}));
  EXPECT_EQ(WindowRect(p, kWholePicture), (Rect{320, 60, 1280, 960}));
  const Placement shrunk = PlaceIn(400, 100);
  EXPECT_EQ(WindowRect(shrunk, Band{5, 5, 5, 5}), (Rect{133, 0, 133, 100}));
}

}  // namespace
}  // namespace window_picture
