// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sdl/screenshot.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/screen.h"

namespace {

constexpr int kMaxAttempts = 1000;

// libpng, opened at the first screenshot: a game that takes none never maps it, nor zlib beneath
// it. The functions of it used here; none when it cannot be opened.
static_assert(PNG_LIBPNG_VER_SONUM == 16, "the soname below is libpng 1.6's");
constexpr const char* kPngLibrary = "libpng16.so.16";
struct PngLibrary {
  decltype(&png_create_write_struct) createWriteStruct = nullptr;
  decltype(&png_create_info_struct) createInfoStruct = nullptr;
  decltype(&png_destroy_write_struct) destroyWriteStruct = nullptr;
  decltype(&png_set_longjmp_fn) setLongjmpFn = nullptr;
  decltype(&png_longjmp) longjmpTo = nullptr;
  decltype(&png_init_io) initIo = nullptr;
  decltype(&png_set_IHDR) setIhdr = nullptr;
  decltype(&png_write_info) writeInfo = nullptr;
  decltype(&png_write_row) writeRow = nullptr;
  decltype(&png_write_end) writeEnd = nullptr;
};

const PngLibrary* Png() {
  static const std::optional<PngLibrary> library = []() -> std::optional<PngLibrary> {
    void* handle = dlopen(kPngLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    PngLibrary l;
    const auto bind = [handle](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
      return function != nullptr;
    };
    if (bind(l.createWriteStruct, "png_create_write_struct") &&
        bind(l.createInfoStruct, "png_create_info_struct") &&
        bind(l.destroyWriteStruct, "png_destroy_write_struct") &&
        bind(l.setLongjmpFn, "png_set_longjmp_fn") && bind(l.longjmpTo, "png_longjmp") &&
        bind(l.initIo, "png_init_io") && bind(l.setIhdr, "png_set_IHDR") &&
        bind(l.writeInfo, "png_write_info") && bind(l.writeRow, "png_write_row") &&
        bind(l.writeEnd, "png_write_end"))
      return l;
    dlclose(handle);
    return std::nullopt;
  }();
  return library ? &*library : nullptr;
}

// libpng reports through these; the caller says what failed, so they only end the attempt.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) {
  Png()->longjmpTo(png, 1);
  std::abort();  // png_longjmp returns only without a jump buffer, which WritePng always sets
}
void OnPngWarning(png_structp, png_const_charp) {}

// The whole PNG; false on any failure. Kept free of objects with destructors between setjmp and
// the end, since libpng's errors return with longjmp.
bool WritePng(const PngLibrary& lib, FILE* file, const uint8_t* pixels, png_bytep row) {
  png_structp png = lib.createWriteStruct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = lib.createInfoStruct(png);
  if (!info) {
    lib.destroyWriteStruct(&png, nullptr);
    return false;
  }
  // What png_jmpbuf does, through the library opened here.
  if (setjmp(*lib.setLongjmpFn(png, longjmp, sizeof(jmp_buf)))) {
    lib.destroyWriteStruct(&png, &info);
    return false;
  }
  lib.initIo(png, file);
  lib.setIhdr(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
              PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib.writeInfo(png, info);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint32_t rgb = kVgaPalette[pixels[y * kScreenWidth + x] & 15];
      row[3 * x] = static_cast<png_byte>(rgb >> 16);
      row[3 * x + 1] = static_cast<png_byte>(rgb >> 8);
      row[3 * x + 2] = static_cast<png_byte>(rgb);
    }
    lib.writeRow(png, row);
  }
  lib.writeEnd(png, info);
  lib.destroyWriteStruct(&png, &info);
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The first line `xdg-user-dir PICTURES` prints; "" when it is not installed or fails.
std::string AskXdgUserDir() {
  FILE* pipe = popen("xdg-user-dir PICTURES 2>/dev/null", "r");
  if (!pipe) return "";
  std::string answer;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) answer += buffer;
  const int status = pclose(pipe);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  return answer.substr(0, answer.find('\n'));
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder == "." ? name : folder + "/" + name;
}

ScreenshotResult Failure(const std::string& what, int error) {
  return {false, what + ": " + std::strerror(error)};
}

}  // namespace

std::string ScreenshotName(const std::tm& when, int attempt) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
  std::string name = std::string("trajekton-") + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".png";
}

PicturesFolderHints CurrentPicturesFolderHints() {
  return {AskXdgUserDir(), Env("XDG_PICTURES_DIR"), Env("HOME")};
}

std::string ChoosePicturesFolder(const PicturesFolderHints& hints) {
  // xdg-user-dir answers the home folder itself when no pictures folder is set up: that says
  // nothing, and ~/Pictures (or the current directory) is the better place then.
  const bool saysHome = !hints.home.empty() &&
                        (hints.xdgUserDir == hints.home || hints.xdgUserDir == hints.home + "/");
  const std::string xdgUserDir = saysHome ? "" : hints.xdgUserDir;
  const std::string pictures = hints.home.empty() ? "" : hints.home + "/Pictures";
  for (const std::string* candidate : {&xdgUserDir, &hints.xdgPicturesDir, &pictures})
    if (IsDirectory(*candidate)) return *candidate;
  return ".";
}

ScreenshotResult SaveScreenshotIn(const std::string& folder, const uint8_t* pixels,
                                  const std::tm& when) {
  const PngLibrary* png = Png();
  if (!png) return {false, std::string("cannot write a PNG: ") + kPngLibrary + " is missing"};
  // The file is made inside the folder as it is opened here, so a folder swapped for a link in
  // the meantime cannot redirect it.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Failure("cannot open " + folder, errno);
  std::string name;
  int fd = -1;
  // O_EXCL makes taking the name and creating the file one step: no overwriting, even of a file
  // that appears between two attempts, and a link at the name (dangling or not) counts as taken;
  // O_NOFOLLOW refuses a link outright.
  for (int attempt = 1; attempt <= kMaxAttempts && fd < 0; ++attempt) {
    name = ScreenshotName(when, attempt);
    fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) {
      const int error = errno;
      close(dir);
      return Failure("cannot create " + InFolder(folder, name), error);
    }
  }
  if (fd < 0) {
    close(dir);
    return Failure("no free name for " + InFolder(folder, ScreenshotName(when, 1)), EEXIST);
  }
  const std::string path = InFolder(folder, name);
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    const int error = errno;
    close(fd);
    unlinkat(dir, name.c_str(), 0);
    close(dir);
    return Failure("cannot write " + path, error);
  }
  std::vector<png_byte> row(3 * kScreenWidth);
  // A full disk shows at the latest when the last buffer goes out, at the flush.
  const bool written = WritePng(*png, file, pixels, row.data()) && std::fflush(file) == 0;
  int error = written ? 0 : errno;
  const bool closed = std::fclose(file) == 0;
  if (!closed && error == 0) error = errno;
  if (!written || !closed) {
    unlinkat(dir, name.c_str(), 0);
    close(dir);
    return Failure("cannot write " + path, error != 0 ? error : EIO);
  }
  close(dir);
  return {true, path};
}

ScreenshotResult SaveScreenshot(const uint8_t* pixels) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return SaveScreenshotIn(ChoosePicturesFolder(CurrentPicturesFolderHints()), pixels, local);
}

std::string AnnounceScreenshot(const ScreenshotResult& result) {
  std::string note =
      result.saved ? "screenshot saved as " + result.text : "screenshot not saved: " + result.text;
  std::fprintf(stderr, "trajekton: %s\n", note.c_str());
  return note;
}

void WindowTitleNote::Show(SDL_Window* window, const std::string& note, TimeNs nowNs) {
  if (!window) return;
  if (!shown_) usualTitle_ = SDL_GetWindowTitle(window);
  SDL_SetWindowTitle(window, (usualTitle_ + " - " + note).c_str());
  shown_ = true;
  untilNs_ = nowNs + kShownNs;
}

void WindowTitleNote::SetUsualTitle(SDL_Window* window, const std::string& title) {
  usualTitle_ = title;
  if (!shown_ && window) SDL_SetWindowTitle(window, title.c_str());
}

void WindowTitleNote::RestoreWhenDue(SDL_Window* window, TimeNs nowNs) {
  if (!shown_ || nowNs < untilNs_) return;
  if (window) SDL_SetWindowTitle(window, usualTitle_.c_str());
  shown_ = false;
}
