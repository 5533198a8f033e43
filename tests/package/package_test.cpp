// SPDX-License-Identifier: GPL-2.0-or-later
// The Debian package and the install tree as a user gets them: which files land where, what the
// package depends on, that lintian, AppStream, the desktop entry's validator and hardening-check
// accept it, that two builds of it are the same bytes, and that the installed game starts from a
// directory of its own under a real X server, with its icon and window class, and ends as it
// should.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell_command.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
const std::string kAppId = TRAJEKTON_APP_ID;
constexpr uint32_t kBrown = 0xAA5500;  // player 1's tank
constexpr uint32_t kGreen = 0x00AA00;  // ground line and barrel

using Output = ShellOutput;

std::string Quote(const fs::path& path) {
  std::string quoted = "'";
  for (const char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool HasProgram(const std::string& name) {
  return Shell("command -v " + name + " >/dev/null").status == 0;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "trajekton-package-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string IconPath(int size) {
  const std::string s = std::to_string(size);
  return "share/icons/hicolor/" + s + "x" + s + "/apps/" + kAppId + ".png";
}

// The network library, in the package's private library folder, relative to /usr.
const std::string kPackagedLibrary = TRAJEKTON_PACKAGE_LIBRARY_DIR "/libtrajekton-online.so";

std::vector<std::string> Split(const std::string& text, char separator);

// The languages of the game that have a man page of their own: all but English, the language
// data/trajekton.6 is written in, whose page is the one in man6/ itself.
std::vector<std::string> TranslatedManPageLanguages() {
  std::vector<std::string> languages = Split(TRAJEKTON_LANGUAGES, ',');
  std::erase(languages, "en");
  return languages;
}

std::string TranslatedManPage(const std::string& language) {
  return "share/man/" + language + "/man6/trajekton.6.gz";
}

// The files every install holds besides the binary, relative to the prefix.
std::set<std::string> DataFiles() {
  std::set<std::string> files = {"share/applications/" + kAppId + ".desktop",
                                 "share/metainfo/" + kAppId + ".metainfo.xml",
                                 "share/man/man6/trajekton.6.gz",
                                 "share/doc/trajekton/copyright",
                                 "share/doc/trajekton/changelog.gz",
                                 "share/doc/trajekton/examples/trajekton-relay.conf",
                                 "share/doc/trajekton/examples/trajekton-relays.conf"};
  for (const int size : kIconSizes) files.insert(IconPath(size));
  for (const std::string& language : TranslatedManPageLanguages())
    files.insert(TranslatedManPage(language));
  // The page browsers are given, from the browser build when there is one (make web; make
  // install and make package build it first).
  if (fs::exists(TRAJEKTON_WEB_PAGE)) files.insert("share/trajekton/trajekton.html");
  return files;
}

// A plain install keeps the binary in bin/; the package puts it in games/, as Debian's policy
// has it, with lintian's overrides.
std::set<std::string> InstalledFiles() {
  std::set<std::string> files = DataFiles();
  files.insert({"bin/trajekton", "lib/systemd/system/trajekton-relay.service",
                "lib/systemd/system/trajekton-relay@.service",
                TRAJEKTON_INSTALL_LIBRARY_DIR "/libtrajekton-online.so"});
  return files;
}
std::set<std::string> PackagedFiles() {
  std::set<std::string> files = DataFiles();
  files.insert({"games/trajekton", "share/lintian/overrides/trajekton",
                "lib/systemd/system/trajekton-relay.service",
                "lib/systemd/system/trajekton-relay@.service", kPackagedLibrary});
  return files;
}

// Regular files below `root`, relative to it.
std::set<std::string> FilesBelow(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  return files;
}

struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;  // R, G, B, A per pixel
  uint32_t Rgb(int x, int y) const {
    const uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  int Alpha(int x, int y) const { return bytes[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

bool ReadPng(const fs::path& path, Rgba& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.bytes.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out.bytes.data(), 0, nullptr) != 0;
}

std::string Gunzip(const fs::path& path) {
  std::string text;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return text;
  char buffer[4096];
  int n = 0;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  gzclose(file);
  return text;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The keys of the [Desktop Entry] group.
// The keys of one group of a desktop entry, by default its main one.
std::map<std::string, std::string> DesktopEntry(const std::string& text,
                                                const std::string& wanted = "[Desktop Entry]") {
  std::map<std::string, std::string> keys;
  std::istringstream in(text);
  std::string line, group;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      group = line;
      continue;
    }
    const size_t eq = line.find('=');
    if (group == wanted && eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

std::string Trim(const std::string& s) {
  const size_t begin = s.find_first_not_of(" \t\n");
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(" \t\n") - begin + 1);
}

// A Depends field: package name -> version constraint ("" when none), alternatives included.
std::map<std::string, std::string> ParseDepends(const std::string& field) {
  std::map<std::string, std::string> depends;
  for (const std::string& item : Split(field, ','))
    for (const std::string& alternative : Split(item, '|')) {
      const std::string a = Trim(alternative);
      const size_t paren = a.find('(');
      const std::string name = Trim(a.substr(0, paren));
      if (!name.empty()) depends[name] = paren == std::string::npos ? "" : Trim(a.substr(paren));
    }
  return depends;
}

// A child process, its output in a file.
struct Child {
  pid_t pid = -1;
  fs::path output;
};

// Environment of this process without the variables named in `drop`, plus `add`.
std::vector<std::string> Environment(const std::set<std::string>& drop,
                                     const std::vector<std::string>& add) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!drop.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  env.insert(env.end(), add.begin(), add.end());
  return env;
}

Child Spawn(const fs::path& program, const fs::path& cwd, const std::vector<std::string>& env,
            const fs::path& output, std::vector<std::string> args = {}) {
  Child child{-1, output};
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  child.pid = pid;
  return child;
}

// Waits up to `timeout` for the child; its exit status, 128 + signal when a signal ended it, or
// -1 when it is still running.
int WaitFor(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int raw = 0;
    const pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    if (done < 0 || std::chrono::steady_clock::now() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void KillAndReap(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A private X server; its display number comes back through -displayfd, so no number is guessed.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
             "1024x768x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (WaitFor(pid_, std::chrono::seconds(5)) < 0) KillAndReap(pid_);
    }
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// ---------------------------------------------------------------------------------------------
// The .deb, built once from this build tree with CPack into a directory of its own and unpacked.

class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    work_ = new TempDir;
    const fs::path build = TRAJEKTON_BUILD_DIR;
    const Output made = Shell(Quote(CPACK_COMMAND_PATH) + " -G DEB --config " +
                              Quote(build / "CPackConfig.cmake") + " -B " + Quote(work_->path()));
    log_ = made.text;
    for (const auto& entry : fs::directory_iterator(work_->path()))
      if (entry.path().extension() == ".deb") deb_ = entry.path();
    if (deb_.empty()) {
      // CPack names the logs of its failed steps; they go when the directory does.
      for (const auto& entry : fs::recursive_directory_iterator(work_->path()))
        if (entry.path().filename().string().ends_with("Output.log"))
          log_ += "\n" + entry.path().filename().string() + ":\n" + ReadFile(entry.path());
      return;
    }
    root_ = work_->path() / "root";
    const Output unpacked = Shell("dpkg-deb -x " + Quote(deb_) + " " + Quote(root_));
    if (unpacked.status != 0) log_ += unpacked.text;
  }
  static void TearDownTestSuite() {
    delete work_;
    work_ = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(deb_.empty()) << "cpack made no package:\n" << log_;
    ASSERT_TRUE(fs::exists(root_ / "usr/games/trajekton")) << log_;
  }
  static std::string Field(const std::string& name) {
    return Trim(Shell("dpkg-deb -f " + Quote(deb_) + " " + name).text);
  }

  static inline TempDir* work_ = nullptr;
  static inline fs::path deb_;
  static inline fs::path root_;
  static inline std::string log_;
};

TEST_F(PackageTest, FileNameIsWhatAptGetInstallIsGiven) {
  const std::string arch = Trim(Shell("dpkg --print-architecture").text);
  EXPECT_EQ(deb_.filename().string(), "trajekton_" TRAJEKTON_VERSION "_" + arch + ".deb");
  EXPECT_EQ(Field("Package"), "trajekton");
  EXPECT_EQ(Field("Version"), TRAJEKTON_VERSION);
  EXPECT_EQ(Field("Architecture"), arch);
  EXPECT_EQ(Field("Section"), "games");
}

TEST_F(PackageTest, HoldsExactlyTheGameUnderUsrOwnedByRoot) {
  const Output listing = Shell("dpkg-deb -c " + Quote(deb_));
  ASSERT_EQ(listing.status, 0) << listing.text;
  std::set<std::string> files;
  std::map<std::string, std::string> modes;
  std::istringstream in(listing.text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, path;
    fields >> mode >> owner >> size >> date >> time >> path;
    EXPECT_EQ(owner, "root/root") << line;
    if (mode.empty() || mode[0] == 'd') continue;
    ASSERT_EQ(path.rfind("./usr/", 0), 0u) << "outside /usr: " << line;
    files.insert(path.substr(6));
    modes[path.substr(6)] = mode;
  }
  EXPECT_EQ(files, PackagedFiles());
  EXPECT_EQ(modes["games/trajekton"], "-rwxr-xr-x");
  for (const std::string& file : PackagedFiles()) {
    if (file == "games/trajekton") continue;
    EXPECT_EQ(modes[file], "-rw-r--r--") << file;
  }
}

TEST_F(PackageTest, DependsOnTheRuntimeLibrariesWithMinimumVersionsAndNoDevPackage) {
  const std::string field = Field("Depends");
  const auto depends = ParseDepends(field);
  // Prefixes, since the library packages carry their soname version in the name.
  for (const char* wanted : {"libc6", "libstdc++6", "libsdl2-", "libpng16-"}) {
    const auto found = std::find_if(depends.begin(), depends.end(),
                                    [&](const auto& d) { return d.first.rfind(wanted, 0) == 0; });
    ASSERT_NE(found, depends.end()) << wanted << " missing from: " << field;
    // A minimum version is what dpkg-shlibdeps derives from the symbols used.
    EXPECT_EQ(found->second.rfind("(>= ", 0), 0u) << found->first << " in: " << field;
  }
  for (const auto& [name, constraint] : depends)
    EXPECT_EQ(name.find("-dev"), std::string::npos) << "a development package: " << field;
  // Opened by libwebsockets itself for the relay's loop, so named by hand.
  EXPECT_EQ(depends.count("libwebsockets-evlib-uv"), 1u) << field;
  // The online endings' message box needs the X server's core fonts.
  EXPECT_EQ(ParseDepends(Field("Recommends")).count("xfonts-base"), 1u) << Field("Recommends");
}

// The sonames `file` names as NEEDED, each checked to come from a package the package depends on.
std::set<std::string> NeededFromDependedOnPackages(
    const fs::path& file, const std::map<std::string, std::string>& depends) {
  const Output dynamic = Shell("objdump -p " + Quote(file));
  EXPECT_EQ(dynamic.status, 0) << dynamic.text;
  std::set<std::string> needed;
  std::istringstream in(dynamic.text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag, soname;
    fields >> tag >> soname;
    if (tag != "NEEDED") continue;
    needed.insert(soname);
    // "pkg:arch, other:arch: /path" per matching file.
    const Output owner = Shell("dpkg-query -S " + Quote("*/" + soname));
    EXPECT_EQ(owner.status, 0) << soname << ": " << owner.text;
    bool depended = false;
    std::istringstream owners(owner.text);
    std::string ownerLine;
    while (std::getline(owners, ownerLine)) {
      for (const std::string& entry : Split(ownerLine.substr(0, ownerLine.find(": ")), ',')) {
        const std::string package = Trim(entry.substr(0, entry.find(':')));
        depended = depended || depends.count(package) > 0;
      }
    }
    EXPECT_TRUE(depended) << file << ": " << soname << " belongs to: " << owner.text;
  }
  return needed;
}

bool NamesOneOf(const std::set<std::string>& sonames, std::initializer_list<const char*> prefixes) {
  return std::any_of(sonames.begin(), sonames.end(), [&](const std::string& soname) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const char* prefix) { return soname.rfind(prefix, 0) == 0; });
  });
}

TEST_F(PackageTest, EveryLibraryTheBinaryNeedsComesFromADependedOnPackage) {
  const auto depends = ParseDepends(Field("Depends"));
  const auto game = NeededFromDependedOnPackages(root_ / "usr/games/trajekton", depends);
  EXPECT_GE(game.size(), 4u);
  // The network part's libraries are its library's alone: a game at one keyboard loads none.
  const auto network = NeededFromDependedOnPackages(root_ / "usr" / kPackagedLibrary, depends);
  EXPECT_TRUE(NamesOneOf(network, {"libwebsockets.so"}));
  EXPECT_FALSE(NamesOneOf(game, {"libwebsockets.so", "libssl.so", "libcrypto.so", "libcap.so"}));
}

TEST_F(PackageTest, IconsAreOneTankOnItsGroundLineAtEverySize) {
  Rgba small;
  ASSERT_TRUE(ReadPng(root_ / "usr" / IconPath(32), small));
  ASSERT_EQ(small.width, 32);
  ASSERT_EQ(small.height, 32);

  int brown = 0, green = 0, groundRows = 0, transparent = 0;
  std::set<uint32_t> others;
  for (int y = 0; y < 32; ++y) {
    int greenInRow = 0;
    for (int x = 0; x < 32; ++x) {
      if (small.Alpha(x, y) == 0) {
        ++transparent;
        continue;
      }
      EXPECT_EQ(small.Alpha(x, y), 255);
      const uint32_t rgb = small.Rgb(x, y);
      brown += rgb == kBrown;
      green += rgb == kGreen;
      greenInRow += rgb == kGreen;
      if (rgb != kBrown && rgb != kGreen) others.insert(rgb);
    }
    groundRows += greenInRow == 32;
  }
  EXPECT_EQ(groundRows, 1) << "one full ground line";
  EXPECT_GE(brown, 11 * 5) << "at least the tank's body";
  EXPECT_GT(green, 32) << "the barrel besides the ground";
  EXPECT_TRUE(others.empty()) << "colours other than the tank's and the ground's";
  EXPECT_EQ(small.Alpha(0, 0), 0) << "the background is transparent";
  EXPECT_GT(transparent, 32 * 32 / 2);

  // The 24x24 square is the same drawing: the tank's rows above the ground line (the 32x32
  // square's row 27), shifted by the squares' offsets.
  Rgba tight;
  ASSERT_TRUE(ReadPng(root_ / "usr" / IconPath(24), tight));
  ASSERT_EQ(tight.width, 24);
  ASSERT_EQ(tight.height, 24);
  int wrong = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x)
      wrong += tight.Rgb(x, y) != small.Rgb(x + 4, y + 4) ||
               tight.Alpha(x, y) != small.Alpha(x + 4, y + 4);
  EXPECT_EQ(wrong, 0) << "24x24 against the 32x32 square";

  // Every other size: one of the two squares with each pixel as a sharp block, no smoothing, no
  // shift; 16 keeps every other pixel of the 32x32 square, its ground line among them.
  for (const int size : kIconSizes) {
    if (size == 32 || size == 24) continue;
    Rgba icon;
    ASSERT_TRUE(ReadPng(root_ / "usr" / IconPath(size), icon)) << size;
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    const Rgba& base = size % 32 == 0 || size == 16 ? small : tight;
    const auto from = [&](int v) { return size == 16 ? 2 * v + 1 : v * base.width / size; };
    int differing = 0, groundRows = 0;
    for (int y = 0; y < size; ++y) {
      int greenInRow = 0;
      for (int x = 0; x < size; ++x) {
        differing += icon.Rgb(x, y) != base.Rgb(from(x), from(y)) ||
                     icon.Alpha(x, y) != base.Alpha(from(x), from(y));
        greenInRow += icon.Alpha(x, y) == 255 && icon.Rgb(x, y) == kGreen;
      }
      groundRows += greenInRow == size;
    }
    EXPECT_EQ(differing, 0) << size;
    EXPECT_EQ(groundRows, std::max(1, size / base.width)) << "the ground line at " << size;
  }
}

TEST_F(PackageTest, ManPageDocumentsTheKeysAndExitStatus) {
  const fs::path page = root_ / "usr/share/man/man6/trajekton.6.gz";
  const std::string roff = Gunzip(page);
  ASSERT_FALSE(roff.empty());
  // Its comment lines first (its encoding, which groff's preconv reads whatever the locale, and
  // the licence), then the title.
  EXPECT_EQ(roff.rfind(".\\\" -*- coding: UTF-8 -*-\n"
                       ".\\\" SPDX-License-Identifier: GPL-2.0-or-later\n.TH TRAJEKTON 6 ",
                       0),
            0u);
  // whatis and apropos read the NAME line as it stands: plain ASCII, no escapes but "\-".
  const size_t name = roff.find(".SH NAME\n");
  ASSERT_NE(name, std::string::npos);
  const std::string nameLine = roff.substr(name + 9, roff.find('\n', name + 9) - name - 9);
  EXPECT_EQ(nameLine.rfind("trajekton \\- ", 0), 0u) << nameLine;
  EXPECT_EQ(nameLine.find('\\', 11), std::string::npos) << nameLine;
  EXPECT_TRUE(std::all_of(nameLine.begin(), nameLine.end(), [](char c) {
    return c >= ' ' && c <= '~';
  })) << nameLine;
  // The acknowledgement the Hershey fonts' licence asks for, where the fonts are named.
  for (const char* needle :
       {".SH COPYRIGHT\n", "GPL-2.0-or-later",
        "The Hershey Fonts were originally created by Dr. A. V. Hershey while working at the\n"
        "U. S. National Bureau of Standards.",
        "The format of the Font data in this distribution was originally created by James Hurt,\n"
        "Cognition, Inc., 900 Technology Park Drive, Billerica, MA 01821"})
    EXPECT_NE(roff.find(needle), std::string::npos) << needle;
  for (const char* needle :
       {".SH NAME\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH MENU KEYS\n", ".SH GAME KEYS\n",
        ".SH WINDOW KEYS\n", ".SH EXIT STATUS\n", ".SH FILES\n",
        // menu hotkeys
        "\n.B Z\n", "\n.B G\n", "\n.B P\n", "\n.B M\n", "\n.B S\n", "\n.B R\n", "\n.B I\n",
        "\n.B K\n", "\n.B Left\narrow quits",
        // aiming keys, in pairs
        "\n.BR 8 \" / \" 2\n", "\n.BR 6 \" / \" 4\n", "\n.BR 9 \" / \" 7\n", "\n.BR 1 \" / \" 3\n",
        "\n.B Enter\nFire.", "Num Lock",
        // window keys and exit codes
        "\n.BR Alt+Enter \", \" F11\n", "\n.B PrintScreen\n", "\n.B Ctrl+Break\n", "\n.B 0\n",
        "\n.B 1\n", "\n.B 255\n"})
    EXPECT_NE(roff.find(needle), std::string::npos) << needle;

  // The page as man shows it: no warnings from the formatter.
  if (HasProgram("groff")) {
    const Output formatted = Shell("gzip -dc " + Quote(page) + " | groff -man -ww -z");
    EXPECT_EQ(formatted.status, 0);
    EXPECT_EQ(formatted.text, "");
  }
}

// What a menu line of the game says in `language` before its value, as the menu shows it:
// po/LANG.po's text without the key letter's mark, a bracketed key letter or the colon.
std::string MenuWords(const std::string& language, const std::string& context) {
  const std::string po = ReadFile(fs::path(TRAJEKTON_SOURCE_DIR) / "po" / (language + ".po"));
  const size_t entry = po.find("msgctxt \"" + context + "\"\n");
  if (entry == std::string::npos) return "";
  const size_t text = po.find("msgstr \"", entry);
  if (text == std::string::npos) return "";
  std::string words = po.substr(text + 8, po.find('\n', text) - text - 9);
  std::erase(words, '&');
  words = std::regex_replace(words, std::regex(" ?\\([A-Z]\\)"), "");
  words = std::regex_replace(words, std::regex("[: ]+$"), "");
  return words;
}

TEST_F(PackageTest, ManPageInEveryLanguageRendersCleanlyAndNamesItsMenusKeys) {
  const auto languages = Split(TRAJEKTON_LANGUAGES, ',');
  ASSERT_GE(languages.size(), 4u);
  ASSERT_TRUE(HasProgram("groff"));
  const std::pair<const char*, const char*> keys[] = {
      {"Z", "menu.start"}, {"G", "menu.gravity"}, {"P", "menu.movement"}, {"M", "menu.fuel"},
      {"S", "menu.trace"}, {"R", "menu.delay"},   {"I", "menu.info"},     {"K", "menu.quit"}};
  for (const std::string& language : languages) {
    SCOPED_TRACE(language);
    const bool source = language == "en";
    const fs::path page =
        root_ / "usr" / (source ? "share/man/man6/trajekton.6.gz" : TranslatedManPage(language));
    ASSERT_TRUE(fs::exists(page));
    // As man shows it on a UTF-8 terminal: no warnings from the formatter.
    const Output checked = Shell("gzip -dc " + Quote(page) + " | groff -k -Tutf8 -man -ww -z");
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.text, "");
    // The text as read, on lines too long to break, its runs of blanks as one.
    const Output shown =
        Shell("gzip -dc " + Quote(page) + " | groff -k -Tutf8 -man -rLL=400n -P-cbou 2>/dev/null");
    ASSERT_EQ(shown.status, 0);
    const std::string text = std::regex_replace(shown.text, std::regex("\\s+"), " ");
    // A translation is not the English page: its language's own section of the menu's keys.
    // Each key comes with the words of its menu line in the page's language.
    EXPECT_EQ(text.find(" MENU KEYS ") == std::string::npos, !source);
    for (const auto& [key, context] : keys) {
      const std::string words = MenuWords(language, context);
      ASSERT_FALSE(words.empty()) << context;
      EXPECT_NE(text.find(std::string(" ") + key + " (" + words), std::string::npos)
          << key << " (" << words << " not in:\n"
          << text;
    }
  }
}

// The stanzas of a machine-readable copyright file, each as its fields' first lines.
std::vector<std::map<std::string, std::string>> Stanzas(const std::string& text) {
  std::vector<std::map<std::string, std::string>> stanzas(1);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) {
      if (!stanzas.back().empty()) stanzas.emplace_back();
      continue;
    }
    const size_t colon = line.find(':');
    if (line[0] != ' ' && line[0] != '\t' && colon != std::string::npos)
      stanzas.back()[line.substr(0, colon)] = Trim(line.substr(colon + 1));
  }
  if (stanzas.back().empty()) stanzas.pop_back();
  return stanzas;
}

// The text of a stand-alone License paragraph, continuation lines and all.
std::string LicenseText(const std::string& copyright, const std::string& name) {
  const size_t start = copyright.find("\nLicense: " + name + "\n");
  if (start == std::string::npos) return "";
  const size_t end = copyright.find("\n\n", start + 1);
  return copyright.substr(start + 1, end == std::string::npos ? end : end - start - 1);
}

TEST_F(PackageTest, CopyrightFileNamesTheGameAndBothEmbeddedFontsWithTheirTerms) {
  const std::string copyright = ReadFile(root_ / "usr/share/doc/trajekton/copyright");
  const auto stanzas = Stanzas(copyright);
  ASSERT_GE(stanzas.size(), 4u) << copyright;
  EXPECT_EQ(stanzas[0].at("Format"),
            "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
  std::map<std::string, std::string> licenses;  // Files -> License
  for (const auto& stanza : stanzas)
    if (stanza.count("Files")) licenses[stanza.at("Files")] = stanza.at("License");
  EXPECT_EQ(licenses["*"], "GPL-2+");
  EXPECT_EQ(licenses["usr/share/hershey-fonts/*.jhf"], "hershey-license");
  EXPECT_EQ(licenses["usr/share/consolefonts/Uni2-VGA8.psf.gz"], "public-domain");
  EXPECT_NE(copyright.find("/usr/share/common-licenses/GPL-2"), std::string::npos);
  // The Hershey fonts' terms word for word as their own package carries them.
  const std::string theirs = ReadFile("/usr/share/doc/hershey-fonts-data/copyright");
  ASSERT_FALSE(LicenseText(theirs, "hershey-license").empty());
  EXPECT_EQ(LicenseText(copyright, "hershey-license"), LicenseText(theirs, "hershey-license"));
  // The repository's COPYING is the licence's full text.
  const std::string copying = ReadFile(fs::path(TRAJEKTON_SOURCE_DIR) / "COPYING");
  EXPECT_EQ(copying, ReadFile("/usr/share/common-licenses/GPL-2"));
}

TEST_F(PackageTest, DesktopEntryStartsTheInstalledBinaryWithItsIcon) {
  const fs::path file = root_ / "usr/share/applications" / (kAppId + ".desktop");
  auto entry = DesktopEntry(ReadFile(file));
  EXPECT_EQ(entry["Type"], "Application");
  EXPECT_EQ(entry["Name"], "Trajekton");
  EXPECT_EQ(entry["Terminal"], "false");
  const auto categories = Split(entry["Categories"], ';');
  EXPECT_NE(std::find(categories.begin(), categories.end(), "Game"), categories.end());
  EXPECT_NE(std::find(categories.begin(), categories.end(), "StrategyGame"), categories.end());
  // The binary is found on PATH (Debian's has /usr/games), the icon in the theme, by these
  // names; the window class is what the running game's window has (checked below).
  EXPECT_TRUE(fs::exists(root_ / "usr/games" / entry["Exec"])) << entry["Exec"];
  EXPECT_EQ(entry["Icon"], kAppId);
  EXPECT_EQ(entry["StartupWMClass"], "trajekton");
  for (const int size : kIconSizes) EXPECT_TRUE(fs::exists(root_ / "usr" / IconPath(size))) << size;
  ASSERT_TRUE(HasProgram("desktop-file-validate"));
  const Output valid = Shell("desktop-file-validate " + Quote(file));
  EXPECT_EQ(valid.status, 0) << valid.text;
  EXPECT_EQ(valid.text, "");
}

// The relay's service runs the packaged binary as a relay, as no user in particular, and stays
// off until the administrator enables it (the package has no maintainer scripts to start it).
TEST_F(PackageTest, RelayServiceRunsThePackagedBinaryAndIsLeftToTheAdministrator) {
  const std::string unit = ReadFile(root_ / "usr/lib/systemd/system/trajekton-relay.service");
  std::smatch exec;
  ASSERT_TRUE(std::regex_search(unit, exec, std::regex(R"(\nExecStart=(\S+) --relay )"))) << unit;
  EXPECT_EQ(exec[1], "/usr/games/trajekton");
  // /etc/default/trajekton-relay's TLS= and PROXIES= go on its command line, as ORIGINS= does.
  EXPECT_NE(unit.find(" --relay ${ADDRESS} $ORIGINS $TLS $PROXIES\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("\nEnvironment=ADDRESS=7530 ORIGINS= TLS= PROXIES=\n"), std::string::npos)
      << unit;
  EXPECT_NE(unit.find("\nDynamicUser=yes\n"), std::string::npos);
  EXPECT_NE(unit.find("\nWantedBy=multi-user.target\n"), std::string::npos);
  // Several relays behind nginx: an instance each, its name the shard's, its settings its own
  // (two cannot share a port, so the file must be there); a name refused ends it without restarts.
  const std::string each = ReadFile(root_ / "usr/lib/systemd/system/trajekton-relay@.service");
  EXPECT_NE(each.find("\nExecStart=/usr/games/trajekton --relay ${ADDRESS} --shard %i $ORIGINS "
                      "$TLS $PROXIES\n"),
            std::string::npos)
      << each;
  EXPECT_NE(each.find("\nEnvironmentFile=/etc/default/trajekton-relay@%i\n"), std::string::npos)
      << each;
  EXPECT_NE(each.find("\nRestartPreventExitStatus=2\n"), std::string::npos) << each;
  EXPECT_NE(each.find("\nWantedBy=multi-user.target\n"), std::string::npos) << each;
  const Output control = Shell("dpkg-deb --ctrl-tarfile " + Quote(deb_) + " | tar -t");
  ASSERT_EQ(control.status, 0) << control.text;
  for (const char* script : {"postinst", "prerm", "postrm", "preinst"})
    EXPECT_EQ(control.text.find(script), std::string::npos) << control.text;
}

// The relay faces strangers: its units take away whatever a network service without files can do
// without, to systemd's rating of 2 or better (0 is the most shut in, 10 the least). The template's
// is rated as an instance of it.
TEST_F(PackageTest, RelayServiceIsShutInToASecurityRatingOfTwoOrBetter) {
  ASSERT_TRUE(HasProgram("systemd-analyze")) << "the check needs systemd-analyze (systemd)";
  const fs::path units = root_ / "usr/lib/systemd/system";
  const fs::path instance = work_->path() / "units/trajekton-relay@b.service";
  fs::create_directories(instance.parent_path());
  fs::copy_file(units / "trajekton-relay@.service", instance, fs::copy_options::overwrite_existing);
  for (const fs::path& unit : {units / "trajekton-relay.service", instance}) {
    SCOPED_TRACE(unit.filename().string());
    const Output rated = Shell("systemd-analyze security --offline=yes " + Quote(unit) + " 2>&1");
    ASSERT_EQ(rated.status, 0) << rated.text;
    std::smatch level;
    ASSERT_TRUE(std::regex_search(rated.text, level,
                                  std::regex(R"(Overall exposure level for \S+: (\d+\.\d+))")))
        << rated.text;
    EXPECT_LE(std::stod(level[1]), 2.0) << rated.text;
    const std::string text = ReadFile(unit);
    for (const char* line : {"\nLimitNOFILE=", "\nMemoryMax=", "\nTasksMax=",
                             "\nCapabilityBoundingSet=\n", "\nSystemCallFilter=@system-service\n"})
      EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

// Every language of po/: the desktop entry's description and actions translated, an action that
// starts the game in it, and the metainfo's summary and captions.
TEST_F(PackageTest, DesktopEntryAndMetainfoSpeakEveryLanguage) {
  const std::string desktop = ReadFile(root_ / "usr/share/applications" / (kAppId + ".desktop"));
  const std::string xml = ReadFile(root_ / "usr/share/metainfo" / (kAppId + ".metainfo.xml"));
  auto entry = DesktopEntry(desktop);
  const auto actions = Split(entry["Actions"], ';');
  const auto languages = Split(TRAJEKTON_LANGUAGES, ',');
  ASSERT_GE(languages.size(), 4u);
  for (const std::string& language : languages) {
    SCOPED_TRACE(language);
    EXPECT_FALSE(entry["GenericName[" + language + "]"].empty());
    EXPECT_FALSE(entry["Comment[" + language + "]"].empty());
    EXPECT_NE(std::find(actions.begin(), actions.end(), "lang-" + language), actions.end());
    auto play = DesktopEntry(desktop, "[Desktop Action lang-" + language + "]");
    EXPECT_EQ(play["Exec"], "trajekton --lang " + language);
    EXPECT_FALSE(play["Name"].empty());
    EXPECT_FALSE(
        DesktopEntry(desktop, "[Desktop Action computer]")["Name[" + language + "]"].empty());
    EXPECT_NE(xml.find("<summary xml:lang=\"" + language + "\">"), std::string::npos);
    EXPECT_NE(xml.find("<caption xml:lang=\"" + language + "\">"), std::string::npos);
  }
  EXPECT_EQ(DesktopEntry(desktop, "[Desktop Action lang-de]")["Name"], "Auf Deutsch spielen");
  EXPECT_EQ(DesktopEntry(desktop, "[Desktop Action lang-en]")["Name"], "Play in English");
}

TEST_F(PackageTest, MetainfoNamesTheDesktopEntryAndEveryReleaseAndPassesThePedanticValidator) {
  const fs::path file = root_ / "usr/share/metainfo" / (kAppId + ".metainfo.xml");
  const std::string xml = ReadFile(file);
  for (const std::string& needle :
       {"<id>" + kAppId + "</id>",
        "<launchable type=\"desktop-id\">" + kAppId + ".desktop</launchable>",
        std::string("<project_license>GPL-2.0-or-later</project_license>"),
        std::string("<summary xml:lang=\"cs\">"), std::string("<p xml:lang=\"cs\">"),
        std::string("<content_rating type=\"oars-1.1\">"),
        std::string("<requires>\n    <control>keyboard</control>"),
        std::string("<binary>trajekton</binary>")})
    EXPECT_NE(xml.find(needle), std::string::npos) << needle;
  // Every picture of docs/ is a screenshot.
  for (const auto& picture : fs::directory_iterator(fs::path(TRAJEKTON_SOURCE_DIR) / "docs")) {
    if (picture.path().extension() != ".png") continue;
    EXPECT_NE(xml.find("/" + picture.path().filename().string() + "</image>"), std::string::npos)
        << picture.path().filename();
  }
  // A release entry for each version of the changelog, the package's own first.
  const std::string changelog = Gunzip(root_ / "usr/share/doc/trajekton/changelog.gz");
  EXPECT_EQ(changelog.rfind("trajekton (" TRAJEKTON_VERSION ") ", 0), 0u) << changelog;
  std::istringstream lines(changelog);
  std::string line;
  int versions = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("trajekton (", 0) != 0) continue;
    ++versions;
    const std::string version = line.substr(11, line.find(')') - 11);
    EXPECT_NE(xml.find("<release version=\"" + version + "\""), std::string::npos) << version;
  }
  EXPECT_GE(versions, 1);

  ASSERT_TRUE(HasProgram("appstreamcli"));
  const Output valid = Shell("appstreamcli validate --pedantic --no-net " + Quote(file));
  EXPECT_EQ(valid.status, 0) << valid.text;
  // Infos and pedantic remarks do not fail the validator; only the one explained here may stay.
  std::istringstream remarks(valid.text);
  while (std::getline(remarks, line)) {
    if (line.size() < 2 || line[1] != ':') continue;
    // A game played at the keyboard alone cannot be played without one: it is required, not
    // merely recommended, whatever the validator's hint says.
    if (line.find("relation-control-in-requires") != std::string::npos) continue;
    ADD_FAILURE() << line << "\n" << valid.text;
  }
}

TEST_F(PackageTest, LintianFindsNothingBeyondTheExplainedOverrides) {
  ASSERT_TRUE(HasProgram("lintian"));
  const Output lint = Shell("lintian --display-info --pedantic --show-overrides " + Quote(deb_));
  std::istringstream lines(lint.text);
  std::string line;
  int overridden = 0;
  std::string reason;
  while (std::getline(lines, line)) {
    if (line.size() < 3 || line[1] != ':' || line[2] != ' ') continue;  // its own notices
    switch (line[0]) {
      case 'N':  // the comment of the override below
        reason += line.substr(3);
        break;
      case 'O':
        ++overridden;
        EXPECT_FALSE(Trim(reason).empty()) << "an override without its reason: " << line;
        reason.clear();
        break;
      default:  // E, W, I, P, X: every tag lintian reports
        ADD_FAILURE() << line << "\n" << lint.text;
    }
  }
  EXPECT_EQ(lint.status, 0) << lint.text;
  // The overrides are the kept spelling of the console message, in the binary and its manual,
  // the relay's service without an init script, and the page taken for documentation.
  EXPECT_EQ(overridden, fs::exists(TRAJEKTON_WEB_PAGE) ? 4 : 3) << lint.text;
}

TEST_F(PackageTest, InstalledBinaryAndItsLibraryHaveTheDistributionsHardening) {
  ASSERT_TRUE(HasProgram("hardening-check"));
  // Control-flow protection is compiled in, but the linker marks a program with it only when
  // every object has it, the C library's start files included; Debian 12's have not.
  const bool startFilesHaveCet =
      Shell("readelf -n \"$(" CXX_COMPILER_PATH " -print-file-name=Scrt1.o)\"").text.find("IBT") !=
      std::string::npos;
  for (const std::string& file : {std::string("games/trajekton"), kPackagedLibrary}) {
    SCOPED_TRACE(file);
    const bool library = file == kPackagedLibrary;
    const fs::path path = root_ / "usr" / file;
    // The library's calls of the functions FORTIFY checks all copy sizes known only at run time,
    // so none becomes a checked one and hardening-check, finding no checked call, says no; that
    // it is compiled with the checks is read from its build instead.
    const Output check =
        Shell(std::string("hardening-check ") + (startFilesHaveCet ? "" : "--nocfprotection ") +
              (library ? "--nofortify " : "") + Quote(path));
    EXPECT_EQ(check.status, 0) << check.text;
    if (library) {
      EXPECT_NE(
          ReadFile(fs::path(TRAJEKTON_BUILD_DIR) / "CMakeFiles/trajekton-online.dir/flags.make")
              .find("-D_FORTIFY_SOURCE=2"),
          std::string::npos);
    }
    // A shared library is position-independent by nature; hardening-check says so in its words.
    const char* pie = library
                          ? "Position Independent Executable: no, regular shared library (ignored)"
                          : "Position Independent Executable: yes";
    const char* fortify = library ? "Stack protected: yes" : "Fortify Source functions: yes";
    for (const char* feature : {pie, "Stack protected: yes", fortify, "Read-only relocations: yes",
                                "Immediate binding: yes"})
      EXPECT_NE(check.text.find(feature), std::string::npos) << feature << "\n" << check.text;
    // Nothing of the compiler's version strings is left in it.
    const Output sections = Shell("readelf -S -W " + Quote(path));
    EXPECT_EQ(sections.text.find(" .comment "), std::string::npos) << sections.text;
  }
}

TEST_F(PackageTest, TwoBuildsAreTheSameBytesStampedWithTheLastChange) {
  // A second package from the same tree, staged afresh a few seconds after the first.
  TempDir again;
  const fs::path build = TRAJEKTON_BUILD_DIR;
  const Output made = Shell(Quote(CPACK_COMMAND_PATH) + " -G DEB --config " +
                            Quote(build / "CPackConfig.cmake") + " -B " + Quote(again.path()));
  const fs::path second = again.path() / deb_.filename();
  ASSERT_TRUE(fs::exists(second)) << made.text;
  EXPECT_TRUE(ReadFile(second) == ReadFile(deb_)) << "the two packages differ";

  // Every member's time is the source tree's last change, not the build's.
  const std::string epoch = Trim(Shell(Quote(SOURCE_DATE_EPOCH_SCRIPT)).text);
  ASSERT_FALSE(epoch.empty());
  const Output listing = Shell("dpkg-deb --fsys-tarfile " + Quote(deb_) +
                               " | tar -t -v --full-time --utc -f - | awk '{print $4\" \"$5}' | "
                               "sort -u");
  const Output expected = Shell("date -u -d @" + epoch + " '+%Y-%m-%d %H:%M:%S'");
  EXPECT_EQ(listing.text, expected.text);
}

TEST_F(PackageTest, InstalledGameStartsFromAnyDirectoryAndEndsWith255OnSigterm) {
  ASSERT_TRUE(HasProgram("Xvfb")) << "the check needs Xvfb";
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  TempDir cwd;
  const fs::path output = work_->path() / "game-output.txt";
  const Child game = Spawn(
      root_ / "usr/games/trajekton", cwd.path(),
      Environment({"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, {"DISPLAY=" + x.display()}),
      output);
  ASSERT_GT(game.pid, 0);
  // Still showing its logo a moment later: it found everything it needs.
  const int early = WaitFor(game.pid, std::chrono::milliseconds(1500));
  if (early >= 0) FAIL() << "the game ended by itself with " << early << ": " << ReadFile(output);

  // Its window, as a task bar sees it: the class the desktop entry names and the icon's picture,
  // pixel for pixel as ARGB numbers.
  const Output windows =
      Shell("for id in $(xwininfo -display " + x.display() +
            " -root -children | grep -o '^ *0x[0-9a-f]*'); do xprop -display " + x.display() +
            " -id $id -f _NET_WM_ICON 32c ' = $0+\\n' WM_CLASS _NET_WM_ICON; done");
  EXPECT_NE(windows.text.find("WM_CLASS(STRING) = \"trajekton\", \"trajekton\"\n"),
            std::string::npos)
      << windows.text;
  Rgba icon;
  ASSERT_TRUE(ReadPng(root_ / "usr" / IconPath(32), icon));
  std::string expected = "_NET_WM_ICON(CARDINAL) = 32, 32";
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint32_t argb = icon.Alpha(x, y) == 0 ? 0 : 0xFF000000u | icon.Rgb(x, y);
      expected += ", " + std::to_string(argb);
    }
  EXPECT_NE(windows.text.find(expected + "\n"), std::string::npos) << windows.text;

  kill(game.pid, SIGTERM);
  const int status = WaitFor(game.pid, std::chrono::seconds(5));
  if (status < 0) KillAndReap(game.pid);
  EXPECT_EQ(status, 255);
  EXPECT_EQ(ReadFile(output), "");
  EXPECT_TRUE(fs::is_empty(cwd.path())) << "it wrote into the current directory";
}

TEST_F(PackageTest, InstalledRelayLoadsTheNetworkLibraryFromThePackagesFolder) {
  TempDir cwd;
  const fs::path output = work_->path() / "relay-output.txt";
  const Child relay = Spawn(root_ / "usr/games/trajekton", cwd.path(), Environment({}, {}), output,
                            {"--relay", "127.0.0.1:0"});
  ASSERT_GT(relay.pid, 0);
  const auto listening = [&] {
    return ReadFile(output).find("http://127.0.0.1:") != std::string::npos;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!listening() && WaitFor(relay.pid, std::chrono::milliseconds(20)) < 0 &&
         std::chrono::steady_clock::now() < end) {
  }
  const std::string maps = ReadFile("/proc/" + std::to_string(relay.pid) + "/maps");
  kill(relay.pid, SIGTERM);
  const int status = WaitFor(relay.pid, std::chrono::seconds(10));
  if (status < 0) KillAndReap(relay.pid);
  ASSERT_TRUE(listening()) << ReadFile(output);
  EXPECT_NE(maps.find((root_ / "usr" / kPackagedLibrary).lexically_normal().string()),
            std::string::npos)
      << maps;
  EXPECT_EQ(status, 0) << ReadFile(output);
}

TEST_F(PackageTest, InstalledGameWithoutADisplayEndsWith1AndSaysNothing) {
  TempDir cwd;
  const fs::path output = work_->path() / "no-display-output.txt";
  const Child game =
      Spawn(root_ / "usr/games/trajekton", cwd.path(),
            Environment({"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, {}), output);
  ASSERT_GT(game.pid, 0);
  const int status = WaitFor(game.pid, std::chrono::seconds(10));
  if (status < 0) KillAndReap(game.pid);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(ReadFile(output), "");
}

// ---------------------------------------------------------------------------------------------
// `cmake --install` into a prefix of one's own, as `make install PREFIX=...` does.

TEST(InstallTest, PutsEveryFileWhereTheGnuDirectoriesSayAndUninstallTakesThemAllAway) {
  TempDir prefix;
  const Output installed = Shell(Quote(CMAKE_COMMAND_PATH) + " --install " +
                                 Quote(TRAJEKTON_BUILD_DIR) + " --prefix " + Quote(prefix.path()));
  ASSERT_EQ(installed.status, 0) << installed.text;
  EXPECT_EQ(FilesBelow(prefix.path()), InstalledFiles());
  const auto perms = fs::status(prefix.path() / "bin/trajekton").permissions();
  EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none);
  // The desktop entry's Exec is found on the PATH of such an install too.
  const auto entry =
      DesktopEntry(ReadFile(prefix.path() / "share/applications" / (kAppId + ".desktop")));
  EXPECT_TRUE(fs::exists(prefix.path() / "bin" / entry.at("Exec"))) << entry.at("Exec");
  // The same icon as the package's, and the man page as it is in the source.
  Rgba icon;
  ASSERT_TRUE(ReadPng(prefix.path() / IconPath(256), icon));
  EXPECT_EQ(icon.width, 256);
  EXPECT_EQ(Gunzip(prefix.path() / "share/man/man6/trajekton.6.gz"),
            ReadFile(fs::path(TRAJEKTON_SOURCE_DIR) / "data/trajekton.6"));
  if (fs::exists(TRAJEKTON_WEB_PAGE)) {
    EXPECT_EQ(ReadFile(prefix.path() / "share/trajekton/trajekton.html"),
              ReadFile(TRAJEKTON_WEB_PAGE));
  }

  // A file of the user's own beside the game's stays; the game's go, every one.
  std::ofstream(prefix.path() / "bin/other-program") << "#!/bin/sh\n";
  const Output removed = Shell(Quote(CMAKE_COMMAND_PATH) + " --build " +
                               Quote(TRAJEKTON_BUILD_DIR) + " --target uninstall");
  ASSERT_EQ(removed.status, 0) << removed.text;
  EXPECT_EQ(FilesBelow(prefix.path()), std::set<std::string>{"bin/other-program"});
}

}  // namespace
