// SPDX-License-Identifier: GPL-2.0-or-later
// PrintScreen's file: which folder it goes to, that it never overwrites nor follows a link
// planted at its name, and that a folder it cannot write into gives a reason, not a file.
#include "platform/sdl/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/screen.h"

namespace fs = std::filesystem;

namespace {

// Checks the choice of a pictures folder, the writing of the PNG and the message about it, using
// real folders on disk. Tests that touch the disk work inside a TempDir, which removes itself
// afterwards. Frame and When supply fixed input, so the file name and the pixels are known
// beforehand. Where the process itself must be restricted, SaveInChild forks, applies the
// restriction and sends the outcome back as one string. A result's text is the path after a
// success and the reason after a failure, and the tests compare it exactly.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "trajekton-shot-XXXXXX").string();
    // mkdtemp replaces the X's inside the buffer itself, so pattern holds the real name only after
    // the call. If it fails, path_ stays empty.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // The owner's rights come back first, so that a test which took them away cannot hinder the
    // removal. The error_code overloads keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::tm When() {
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 must appear as 2026 and 12 in the
  // file name. The one-digit hour, minute and second check the zero padding: 9, 5, 7 become
  // 090507.
  when.tm_year = 126;
  when.tm_mon = 11;
  when.tm_mday = 24;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 7;
  return when;
}
constexpr char kFirstName[] = "trajekton-20261224-090507.png";
constexpr char kSecondName[] = "trajekton-20261224-090507-2.png";

std::vector<uint8_t> Frame() {
  // One byte a pixel, holding a colour number. The two corners differ from the fill and from each
  // other, so a flipped or shifted picture shows when they are read back.
  std::vector<uint8_t> frame(static_cast<size_t>(kScreenWidth) * kScreenHeight, 1);
  frame[0] = 14;                // yellow top-left
  frame[frame.size() - 1] = 4;  // red bottom-right
  return frame;
}

TEST(ChoosePicturesFolder, TakesTheFirstHintThatIsADirectory) {
  TempDir root;
  fs::create_directories(root.path() / "xdg");
  fs::create_directories(root.path() / "env");
  fs::create_directories(root.path() / "home/Pictures");
  fs::create_directories(root.path() / "bare-home");
  std::ofstream(root.path() / "a-file") << "x";
  struct Case {
    const char* what;
    PicturesFolderHints hints;
    std::string expected;
  };
  // The hints stand in order of preference. A first hint that is the home folder itself is passed
  // over, even when written with a slash: bare-home/ exists, yet the answer is "." because it has
  // no Pictures inside.
  const Case cases[] = {
      {"xdg-user-dir first", {root / "xdg", root / "env", root / "home"}, root / "xdg"},
      {"no xdg-user-dir", {"", root / "env", root / "home"}, root / "env"},
      {"xdg-user-dir names what is gone",
       {root / "gone", root / "env", root / "home"},
       root / "env"},
      {"a file is no folder",
       {root / "a-file", root / "a-file", root / "home"},
       root / "home/Pictures"},
      {"only ~/Pictures", {"", "", root / "home"}, root / "home/Pictures"},
      {"xdg-user-dir without a pictures folder answers home",
       {root / "home", "", root / "home"},
       root / "home/Pictures"},
      {"the same with a slash", {root / "bare-home/", "", root / "bare-home"}, "."},
      {"a home without Pictures", {"", "", root / "bare-home"}, "."},
      {"nothing at all", {"", "", ""}, "."},
  };
  for (const Case& c : cases) EXPECT_EQ(ChoosePicturesFolder(c.hints), c.expected) << c.what;
}

TEST(SaveScreenshotIn, WritesTheFrameAsAPngNamedAfterItsTime) {
  TempDir dir;
  const std::vector<uint8_t> frame = Frame();
  const ScreenshotResult result = SaveScreenshotIn(dir.path().string(), frame.data(), When());
  ASSERT_TRUE(result.saved) << result.text;
  EXPECT_EQ(result.text, dir / kFirstName);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, result.text.c_str()));
  // Set after the header is read and before the pixels are, this makes libpng convert whatever the
  // file stores to three bytes a pixel. PNG_IMAGE_SIZE depends on it, so the buffer is sized
  // afterwards.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(image.width, static_cast<png_uint_32>(kScreenWidth));
  ASSERT_EQ(image.height, static_cast<png_uint_32>(kScreenHeight));
  const auto at = [&](size_t pixel) {
    // Pixel 1, for example, takes bytes 3, 4 and 5. The size checks above keep the last pixel's
    // index inside rgb.
    return uint32_t{rgb[3 * pixel]} << 16 | uint32_t{rgb[3 * pixel + 1]} << 8 | rgb[3 * pixel + 2];
  };
  EXPECT_EQ(at(0), 0xFFFF55u);
  EXPECT_EQ(at(1), 0x0000AAu);
  EXPECT_EQ(at(frame.size() - 1), 0xAA0000u);
}

TEST(SaveScreenshotIn, NeverOverwritesNorWritesThroughALinkAtItsName) {
  struct Case {
    const char* what;
    bool link;         // a symbolic link at the first name, else a file
    bool linkTargets;  // the link's target exists
  };
  for (const Case& c : {Case{"a file", false, false}, Case{"a link to a file", true, true},
                        Case{"a dangling link", true, false}}) {
    TempDir dir;
    TempDir elsewhere;
    const fs::path victim = elsewhere.path() / "victim";
    if (c.linkTargets) std::ofstream(victim) << "precious";
    if (c.link) {
      fs::create_symlink(victim, dir.path() / kFirstName);
    } else {
      std::ofstream(dir.path() / kFirstName) << "precious";
    }
    const std::vector<uint8_t> frame = Frame();
    const ScreenshotResult result = SaveScreenshotIn(dir.path().string(), frame.data(), When());
    ASSERT_TRUE(result.saved) << c.what << ": " << result.text;
    // The first name is taken in all three cases, by a file or by a link, so the save has to move
    // on to the name ending in -2.
    EXPECT_EQ(result.text, dir / kSecondName) << c.what;
    EXPECT_EQ(ReadFile(result.text).substr(1, 3), "PNG") << c.what;
    if (c.link) {
      EXPECT_TRUE(fs::is_symlink(dir.path() / kFirstName)) << c.what;
      // With a dangling link the victim must still not exist: opening the link for writing would
      // have created it in the other folder.
      EXPECT_EQ(fs::exists(victim), c.linkTargets) << c.what << ": the link was followed";
      if (c.linkTargets) {
        EXPECT_EQ(ReadFile(victim), "precious") << c.what;
      }
    } else {
      EXPECT_EQ(ReadFile(dir.path() / kFirstName), "precious") << c.what;
    }
  }
}

// SaveScreenshotIn(folder) in a child process that `limit` first restricts: "saved PATH" or
// "failed REASON".
std::string SaveInChild(const fs::path& folder, void (*limit)()) {
  const std::vector<uint8_t> frame = Frame();
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "no pipe";
  // Limits and a changed user cannot simply be taken back, so they are applied in a child and the
  // test process keeps its own.
  const pid_t child = fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    close(pipeFds[0]);
    limit();
    const ScreenshotResult result = SaveScreenshotIn(folder.string(), frame.data(), When());
    const std::string report = (result.saved ? "saved " : "failed ") + result.text;
    if (write(pipeFds[1], report.data(), report.size()) < 0) _exit(4);
    // _exit skips the exit handlers and leaves alone the output buffers copied from the parent,
    // which would otherwise be printed twice.
    _exit(0);
  }
  // The parent must close its own writing end, or read would never report the end of the data and
  // the loop below would wait forever.
  close(pipeFds[1]);
  std::string report;
  char buffer[512];
  ssize_t n = 0;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) report.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child that exits with 3 or 4, or dies from a signal, adds its raw wait status to the report,
  // so the caller's exact comparison fails and shows why. On Linux exit code 3 reads as 768.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    report += " (child status " + std::to_string(status) + ")";
  return report;
}

TEST(SaveScreenshotIn, AFolderThatCannotBeWrittenGivesTheReasonAndNoFile) {
  TempDir parent;
  const fs::path locked = parent.path() / "read-only";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  // mkdtemp leaves the folder open to its owner alone. Without the right to pass through it,
  // another user could not even reach the locked folder, and its missing write permission would go
  // untested.
  fs::permissions(parent.path(), fs::perms::others_exec | fs::perms::group_exec,
                  fs::perm_options::add);
  // Root writes into any folder; the attempt is made as an ordinary user.
  const std::string report = SaveInChild(locked, [] {
    // The group goes first, because after setuid the process no longer has the right to change it.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
  });
  EXPECT_EQ(report,
            "failed cannot create " + (locked / kFirstName).string() + ": Permission denied");
  EXPECT_TRUE(fs::is_empty(locked));
}

// A full disk, as far as the program can tell: writing stops part of the way through the file.
TEST(SaveScreenshotIn, AFileThatCannotBeWrittenToTheEndIsRemovedWithTheReason) {
  TempDir dir;
  const std::string report = SaveInChild(dir.path(), [] {
    signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
    // The file can still be created, but nothing past byte 100 is accepted, so the failure comes
    // once the name already exists. The limit concerns regular files and not the pipe, so the
    // report still gets through.
    const rlimit small{100, 100};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
  });
  EXPECT_EQ(report, "failed cannot write " + dir / kFirstName + ": File too large");
  EXPECT_TRUE(fs::is_empty(dir.path())) << "the half-written file stayed";
}

TEST(SaveScreenshotIn, AMissingFolderGivesTheReason) {
  TempDir dir;
  const std::vector<uint8_t> frame = Frame();
  const ScreenshotResult result = SaveScreenshotIn(dir / "gone", frame.data(), When());
  EXPECT_FALSE(result.saved);
  EXPECT_EQ(result.text, "cannot open " + dir / "gone" + ": No such file or directory");
}

TEST(AnnounceScreenshot, SaysWhereTheFileWentOrWhyNot) {
  struct Case {
    bool saved;
    const char* text;
    std::string expected;
  };
  const Case cases[] = {
      {true, "/home/u/Pictures/a.png", "screenshot saved as /home/u/Pictures/a.png"},
      {false, "cannot create x: No space left on device",
       "screenshot not saved: cannot create x: No space left on device"},
  };
  for (const Case& c : cases) {
    ScreenshotResult result;
    result.saved = c.saved;
    result.text = c.text;
    // Capturing has to begin before the call. The returned text lacks the program's prefix and the
    // line end, which only stderr gets.
    testing::internal::CaptureStderr();
    EXPECT_EQ(AnnounceScreenshot(result), c.expected);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "trajekton: " + c.expected + "\n");
  }
}

}  // namespace
