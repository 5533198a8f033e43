// SPDX-License-Identifier: GPL-2.0-or-later
// PNG files of the game's pictures, for the build-time tools (icons, documentation screenshots)
// and the golden-screen test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture of colour indices 0-15, row by row.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// The rectangle of the framebuffer from (x, y), `width` x `height`; pixels outside the screen are
// 0.
IndexedImage CropFrame(const uint8_t* frame, int x, int y, int width, int height);
// Every pixel as a `factor` x `factor` block: nearest neighbour, so the pixels stay sharp.
IndexedImage ScaleUp(const IndexedImage& image, int factor);

// A 4-bit palette PNG in the VGA colours: the smallest lossless file of a 16-colour picture.
// Returns false (and says why on stderr) when the file could not be written.
bool WritePalettePng(const std::string& path, const IndexedImage& image);
// An RGBA PNG in the VGA colours, colour `transparent` fully transparent (-1: none).
bool WriteRgbaPng(const std::string& path, const IndexedImage& image, int transparent);
// Reads a PNG of VGA colours (any PNG colour type) back into colour indices. Returns false, with
// the reason in `error`, when the file cannot be read or holds a colour outside the palette.
bool ReadVgaPng(const std::string& path, IndexedImage& image, std::string& error);
