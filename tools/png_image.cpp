// SPDX-License-Identifier: GPL-2.0-or-later
#include "png_image.h"

#include <png.h>

#include <cstdio>

#include "platform/graph.h"

// Carries 16-colour pictures between index arrays and PNG files. Both writers pack the indices
// into rows of the file's pixel format, pass them to one shared libpng routine and report its
// failure on stderr. The reader takes plain RGB from libpng and looks each colour up in the
// palette the writers use, so indices survive a round trip only while the palette's colours differ
// from one another.
IndexedImage CropFrame(const uint8_t* frame, int x, int y, int width, int height) {
  IndexedImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, 0)};
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      const int fx = x + col, fy = y + row;
      // A skipped pixel keeps the 0 the vector was filled with. With x = -2, columns 0 and 1 are
      // skipped and column 2 reads framebuffer column 0.
      if (fx < 0 || fx >= kScreenWidth || fy < 0 || fy >= kScreenHeight) continue;
      image.pixels[static_cast<size_t>(row) * width + col] =
          frame[static_cast<size_t>(fy) * kScreenWidth + fx];
    }
  return image;
}

// Each target pixel divides its position by `factor` to find its source: at factor 3, target rows
// 6 to 8 all read source row 2. A factor of 0 gives an empty picture, since neither loop then
// runs.
IndexedImage ScaleUp(const IndexedImage& image, int factor) {
  IndexedImage big{image.width * factor, image.height * factor, {}};
  big.pixels.resize(static_cast<size_t>(big.width) * big.height);
  for (int row = 0; row < big.height; ++row)
    for (int col = 0; col < big.width; ++col)
      big.pixels[static_cast<size_t>(row) * big.width + col] =
          image.pixels[static_cast<size_t>(row / factor) * image.width + col / factor];
  return big;
}

namespace {

// Rows already in the file's pixel format, so the libpng part below holds no C++ objects across
// its setjmp.
struct Rows {
  std::vector<png_byte> bytes;
  size_t stride = 0;
};

// `rows` must hold `height` rows of `stride` bytes, already packed for `colourType` and
// `bitDepth`. A failure after the open leaves an incomplete file behind.
bool Write(const char* path, int width, int height, int colourType, int bitDepth, const Rows& rows,
           const png_color* palette, int paletteSize) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // An error in any libpng call below jumps back here, so this one branch cleans up for all of
  // them. Testing `info` first keeps png_jmpbuf away from a null `png`.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before png_write_info, which writes it out ahead of the pixel data.
  if (palette) png_set_PLTE(png, info, palette, paletteSize);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png,
                  const_cast<png_bytep>(rows.bytes.data() + static_cast<size_t>(y) * rows.stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only at this close, so a full disk can show up here first.
  return std::fclose(file) == 0;
}

bool Report(bool written, const std::string& path) {
  if (!written) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return written;
}

}  // namespace

bool WritePalettePng(const std::string& path, const IndexedImage& image) {
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    // The cast keeps the low byte: 0xAABBCC gives red 0xAA, green 0xBB, blue 0xCC.
    palette[i].red = static_cast<png_byte>(kVgaPalette[i] >> 16);
    palette[i].green = static_cast<png_byte>(kVgaPalette[i] >> 8);
    palette[i].blue = static_cast<png_byte>(kVgaPalette[i]);
  }
  // Two pixels a byte, the left one in the high nibble.
  Rows rows;
  // Rounded up for odd widths: 5 pixels take 3 bytes, and the last low nibble stays 0.
  rows.stride = static_cast<size_t>(image.width + 1) / 2;
  // The zero fill matters, because the pixels are ORed in below.
  rows.bytes.assign(rows.stride * image.height, 0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // Without the mask a right-hand pixel above 15 would spill into its left neighbour's nibble.
      const uint8_t index = image.pixels[static_cast<size_t>(y) * image.width + x] & 15;
      // Indices 3 and 10 side by side become the byte 0x3A.
      rows.bytes[y * rows.stride + x / 2] |= (x % 2 == 0) ? index << 4 : index;
    }
  return Report(
      Write(path.c_str(), image.width, image.height, PNG_COLOR_TYPE_PALETTE, 4, rows, palette, 16),
      path);
}

bool WriteRgbaPng(const std::string& path, const IndexedImage& image, int transparent) {
  Rows rows;
  rows.stride = static_cast<size_t>(image.width) * 4;
  rows.bytes.resize(rows.stride * image.height);
  // The buffer is sized from width and height but filled by pixel count, so `pixels` must hold no
  // more than width x height entries.
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const uint8_t index = image.pixels[i] & 15;
    const uint32_t rgb = kVgaPalette[index];
    rows.bytes[4 * i] = static_cast<png_byte>(rgb >> 16);
    rows.bytes[4 * i + 1] = static_cast<png_byte>(rgb >> 8);
    rows.bytes[4 * i + 2] = static_cast<png_byte>(rgb);
    // The index is 0 to 15 here, so a `transparent` of -1 matches nothing and every pixel stays
    // opaque.
    rows.bytes[4 * i + 3] = index == transparent ? 0 : 255;
  }
  return Report(
      Write(path.c_str(), image.width, image.height, PNG_COLOR_TYPE_RGBA, 8, rows, nullptr, 0),
      path);
}

bool ReadVgaPng(const std::string& path, IndexedImage& image, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = path + ": " + png.message;
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  // Three bytes a pixel; the row stride of 0 passed below means rows without padding, so pixel i
  // starts at byte 3 * i.
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    error = path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  // From here on the caller's image is overwritten: a foreign colour further down leaves it with
  // the new size and only part of its pixels filled.
  image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const uint32_t colour =
        (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | uint32_t{rgb[3 * i + 2]};
    // Only an exact match counts, and 16 means that none was found.
    int index = 0;
    while (index < 16 && kVgaPalette[index] != colour) ++index;
    if (index == 16) {
      error = path + ": pixel " + std::to_string(i % image.width) + "," +
              std::to_string(i / image.width) + " is not a VGA colour";
      return false;
    }
    image.pixels[i] = static_cast<uint8_t>(index);
  }
  return true;
}
