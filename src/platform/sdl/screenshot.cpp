#include "platform/sdl/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/screen.h"

namespace {

constexpr int kMaxAttempts = 1000;

// libpng reports through these; the program writes nothing to the terminal, so they only end
// the attempt.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// The whole PNG; false on any failure. Kept free of objects with destructors between setjmp and
// the end, since libpng's errors return with longjmp.
bool WritePng(FILE* file, const uint8_t* pixels, png_bytep row) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint32_t rgb = kVgaPalette[pixels[y * kScreenWidth + x] & 15];
      row[3 * x] = static_cast<png_byte>(rgb >> 16);
      row[3 * x + 1] = static_cast<png_byte>(rgb >> 8);
      row[3 * x + 2] = static_cast<png_byte>(rgb);
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string ScreenshotName(const std::tm& when, int attempt) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
  std::string name = std::string("trajekton-") + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".png";
}

std::string SaveScreenshot(const uint8_t* pixels) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string name;
  int fd = -1;
  // O_EXCL makes taking the name and creating the file one step: no overwriting, even of a file
  // that appears between two attempts.
  for (int attempt = 1; attempt <= kMaxAttempts && fd < 0; ++attempt) {
    name = ScreenshotName(local, attempt);
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return {};
  }
  if (fd < 0) return {};
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(name.c_str());
    return {};
  }
  std::vector<png_byte> row(3 * kScreenWidth);
  const bool written = WritePng(file, pixels, row.data());
  if (std::fclose(file) != 0 || !written) {
    unlink(name.c_str());
    return {};
  }
  return name;
}
