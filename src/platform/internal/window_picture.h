// SPDX-License-Identifier: GPL-2.0-or-later
// Painting the 640x480 picture into a window's 32-bit pixels: where it sits, and the bands of it
// that changed since the last frame. Free of any window system, so that it can be tested on plain
// buffers; a backend hands it its window's pixels and paints and sends only the changed bands.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/screen.h"

namespace window_picture {

// Where the picture goes in a window: the largest whole scale that fits, centred on black. A
// window too small for the picture gets it shrunk to fit (scale 0).
struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int scale = 1;
  bool operator==(const Placement&) const = default;
};

inline Placement PlaceIn(int windowWidth, int windowHeight) {
  Placement p;
  p.scale = std::min(windowWidth / kScreenWidth, windowHeight / kScreenHeight);
  if (p.scale >= 1) {
    p.width = kScreenWidth * p.scale;
    p.height = kScreenHeight * p.scale;
  } else if (windowWidth * kScreenHeight < windowHeight * kScreenWidth) {
    p.width = windowWidth;
    p.height = windowWidth * kScreenHeight / kScreenWidth;
  } else {
    p.width = windowHeight * kScreenWidth / kScreenHeight;
    p.height = windowHeight;
  }
  p.x = (windowWidth - p.width) / 2;
  p.y = (windowHeight - p.height) / 2;
  return p;
}

// Picture rows top..bottom, of which columns left..right changed (all inclusive).
struct Band {
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;
  bool operator==(const Band&) const = default;
};

constexpr Band kWholePicture{0, kScreenHeight - 1, 0, kScreenWidth - 1};

// The frame's changed rows as bands of consecutive rows, each spanning the changed columns of its
// rows. Past `maxBands` the rest joins the last band, so the display gets few, larger updates.
// Only what changed is painted and sent: a flight step changes a few pixels, and repainting a
// whole scaled window for each of them would cost more than the game itself.
inline std::vector<Band> ChangedBands(const RowChange* rows, size_t maxBands = 16) {
  std::vector<Band> bands;
  bool inBand = false;
  for (int y = 0; y < kScreenHeight; ++y) {
    const RowChange& row = rows[y];
    if (!row.Changed()) {
      inBand = false;
      continue;
    }
    if (!inBand && bands.size() < maxBands) {
      bands.push_back(Band{y, y, row.left, row.right});
    } else {
      Band& band = bands.back();
      band.bottom = y;
      band.left = std::min<int>(band.left, row.left);
      band.right = std::max<int>(band.right, row.right);
    }
    inBand = true;
  }
  return bands;
}

// Takes the frame into `shown`, the picture the window holds (colour indices, kept by the
// backend), and writes into `differing` each row's span of pixels that differ from what `shown`
// held. Only the rows and spans the frame marks are looked at: a screen drawn anew over itself
// (the menu after every key, the flight's label in a colour that may be the same) marks them
// although few pixels differ, and painting and sending all of them would cost far more than the
// look.
inline void TakeFrame(const Frame& frame, uint8_t* shown, RowChange* differing) {
  for (int y = 0; y < kScreenHeight; ++y) {
    RowChange& out = differing[y];
    out = RowChange{};
    const RowChange& row = frame.rows[y];
    if (!row.Changed()) continue;
    const size_t at = static_cast<size_t>(y) * kScreenWidth;
    const uint8_t* next = frame.pixels + at;
    uint8_t* held = shown + at;
    int left = row.left;
    int right = row.right;
    while (left <= right && held[left] == next[left]) ++left;
    while (right >= left && held[right] == next[right]) --right;
    if (left > right) continue;
    std::memcpy(held + left, next + left, static_cast<size_t>(right - left + 1));
    out.left = static_cast<int16_t>(left);
    out.right = static_cast<int16_t>(right);
  }
}

// Writes into `differing` each row's span of the pixels the frame marks that differ from what
// the window's 32-bit `pixels` show at `p` (a whole scale), in the window's `colours`: the
// window's own pixels are the record of the picture it holds, so no copy of it is kept beside
// them. A picture pixel is read at the top left of its block, which is painted whole.
inline void FindDiffering(const Frame& frame, const uint32_t* pixels, int pitchBytes,
                          const Placement& p, const std::array<uint32_t, 16>& colours,
                          RowChange* differing) {
  const int s = p.scale;
  for (int y = 0; y < kScreenHeight; ++y) {
    RowChange& out = differing[y];
    out = RowChange{};
    const RowChange& row = frame.rows[y];
    if (!row.Changed()) continue;
    const uint8_t* next = frame.pixels + static_cast<size_t>(y) * kScreenWidth;
    const uint32_t* held =
        reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                          static_cast<std::ptrdiff_t>(p.y + y * s) * pitchBytes) +
        p.x;
    int left = row.left;
    int right = row.right;
    while (left <= right && held[left * s] == colours[next[left] & 15]) ++left;
    while (right >= left && held[right * s] == colours[next[right] & 15]) --right;
    if (left > right) continue;
    out.left = static_cast<int16_t>(left);
    out.right = static_cast<int16_t>(right);
  }
}

// The window pixels a band covers at a whole scale.
struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const Rect&) const = default;
};

inline Rect WindowRect(const Placement& p, const Band& band) {
  if (p.scale < 1) return Rect{p.x, p.y, p.width, p.height};
  return Rect{p.x + band.left * p.scale, p.y + band.top * p.scale,
              (band.right - band.left + 1) * p.scale, (band.bottom - band.top + 1) * p.scale};
}

// Paints `band` of `frame` (colour indices) into 32-bit window pixels, `pitchBytes` a row, at
// `p`; `colours` are the 16 palette entries in the window's pixel format. A shrunk picture is
// painted whole, whatever the band: nearest neighbour throughout, so pixels stay crisp.
inline void PaintBand(uint32_t* pixels, int pitchBytes, const Placement& p, const uint8_t* frame,
                      const std::array<uint32_t, 16>& colours, const Band& band) {
  auto row = [&](int windowY) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                       static_cast<std::ptrdiff_t>(windowY) * pitchBytes);
  };
  if (p.scale < 1) {
    for (int dy = 0; dy < p.height; ++dy) {
      const uint8_t* src = frame + (dy * kScreenHeight / p.height) * kScreenWidth;
      uint32_t* dst = row(p.y + dy) + p.x;
      for (int dx = 0; dx < p.width; ++dx) dst[dx] = colours[src[dx * kScreenWidth / p.width] & 15];
    }
    return;
  }
  const int s = p.scale;
  const int bandWidth = (band.right - band.left + 1) * s;
  for (int y = band.top; y <= band.bottom; ++y) {
    const uint8_t* src = frame + y * kScreenWidth;
    uint32_t* first = row(p.y + y * s) + p.x + band.left * s;
    uint32_t* dst = first;
    for (int x = band.left; x <= band.right; ++x) {
      const uint32_t c = colours[src[x] & 15];
      for (int i = 0; i < s; ++i) *dst++ = c;
    }
    // The other rows of the scaled row are copies of the first.
    for (int i = 1; i < s; ++i) {
      std::memcpy(row(p.y + y * s + i) + p.x + band.left * s, first, bandWidth * sizeof(uint32_t));
    }
  }
}

}  // namespace window_picture
