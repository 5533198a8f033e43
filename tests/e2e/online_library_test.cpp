// SPDX-License-Identifier: GPL-2.0-or-later
// The network part as a library of its own: a game at one keyboard never maps it nor what it
// links, an online option loads it from beside the build's binary, and a binary without it says
// so in one line and ends with its own code before anything else.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game_window.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kExitNoOnlineLibrary = 9;
// The libraries only the network part brings: its own, libwebsockets and OpenSSL's two.
constexpr std::array<const char*, 4> kNetworkLibraries = {
    "libtrajekton-online.so", "libwebsockets.so", "libssl.so", "libcrypto.so"};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Command(const std::string& line) {
  std::string out;
  if (FILE* pipe = popen(line.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
      out.append(buffer.data(), n);
    pclose(pipe);
  }
  return out;
}

// The shared objects mapped into `pid`, one path a line as /proc lists them.
std::string MappedFiles(pid_t pid) {
  return ReadFile("/proc/" + std::to_string(pid) + "/maps");
}

class OneKeyboard : public GameWindow {};

TEST_F(OneKeyboard, MapsNoNetworkLibrary) {
  Launch();
  ASSERT_TRUE(WaitForScreen(ShowsLogo, 15000ms)) << "the logo never showed";
  const std::string maps = MappedFiles(game_->pid());
  ASSERT_NE(maps.find("libSDL2"), std::string::npos) << maps;  // the listing is the game's
  for (const char* library : kNetworkLibraries)
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped";
}

TEST(OnlineLibrary, TheRelayLoadsItFromBesideTheBuildsBinary) {
  TempDir dir;
  GameProcess relay(dir.path(), Env{}, {"--relay", "127.0.0.1:0"});
  ASSERT_TRUE(WaitFor([&] { return relay.Stdout().find('\n') != std::string::npos; }, 10000ms))
      << relay.Stderr();
  EXPECT_EQ(relay.Stdout().rfind("http://127.0.0.1:", 0), 0u) << relay.Stdout();
  const std::string maps = MappedFiles(relay.pid());
  const std::string beside =
      (fs::path(GameBinary()).parent_path() / "libtrajekton-online.so").lexically_normal().string();
  EXPECT_NE(maps.find(beside), std::string::npos) << maps;
  EXPECT_NE(maps.find("libwebsockets.so"), std::string::npos) << maps;
  kill(relay.pid(), SIGTERM);
  EXPECT_EQ(relay.WaitExit(10000ms), 0) << relay.Stderr();
}

TEST(OnlineLibrary, TheProgramLinksNoNetworkLibraryAndTheLibraryDoes) {
  const std::string binary = GameBinary();
  const std::string library = (fs::path(binary).parent_path() / "libtrajekton-online.so").string();
  const std::string needed = Command("readelf -d '" + binary + "'");
  ASSERT_NE(needed.find("(NEEDED)"), std::string::npos) << needed;
  for (const char* name : {"libwebsockets", "libssl", "libcrypto", "libcap"})
    EXPECT_EQ(needed.find(name), std::string::npos) << name << "\n" << needed;
  // Nor through any library it links; libcap alone still comes, by SDL's sound libraries.
  const std::string all = Command("ldd '" + binary + "'");
  ASSERT_NE(all.find("libSDL2"), std::string::npos) << all;
  for (const char* name : {"libwebsockets", "libssl", "libcrypto"})
    EXPECT_EQ(all.find(name), std::string::npos) << name << "\n" << all;
  const std::string its = Command("readelf -d '" + library + "'");
  EXPECT_NE(its.find("[libwebsockets.so"), std::string::npos) << its;
  // It offers one entry and nothing else of its own.
  const std::string exported = Command("nm -D --defined-only '" + library + "'");
  EXPECT_NE(exported.find(" T trajekton_online_library\n"), std::string::npos) << exported;
  EXPECT_EQ(exported.find(" T _Z"), std::string::npos) << exported;
}

struct Missing {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const Missing& m, std::ostream* os) {
  *os << m.name;
}

class WithoutTheLibrary : public ::testing::TestWithParam<Missing> {};

// A binary copied where no library is: every online option ends before any window, with one
// line; a file of its name that is no library is named with why it would not load.
TEST_P(WithoutTheLibrary, EndsWith9AndOneLineBeforeAnything) {
  TempDir dir;
  const fs::path copy = fs::path(dir.path()) / "trajekton";
  fs::copy_file(GameBinary(), copy);
  // The copy in the binary's place for this test only.
  struct Restore {
    std::string original = GameBinary();
    ~Restore() { SetGameBinary(original); }
  } restore;
  SetGameBinary(copy.string());
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "a broken library" : "no library");
    if (broken) std::ofstream(fs::path(dir.path()) / "libtrajekton-online.so") << "not a library\n";
    GameProcess game(dir.path(), Env{}, GetParam().args);
    EXPECT_EQ(game.WaitExit(10000ms), kExitNoOnlineLibrary) << game.Stderr();
    const std::string err = game.Stderr();
    EXPECT_EQ(game.Stdout(), "");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("trajekton: online play ", 0), 0u) << err;
    EXPECT_NE(err.find(broken ? "cannot load its library" : "needs libtrajekton-online.so"),
              std::string::npos)
        << err;
    if (!broken) {
      EXPECT_NE(err.find(dir.path()), std::string::npos) << err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OnlineLibrary, WithoutTheLibrary,
                         ::testing::Values(Missing{"Relay", {"--relay", "127.0.0.1:0"}},
                                           Missing{"Host", {"--host", "127.0.0.1:0"}},
                                           Missing{"HostViaRelay", {"--host", "ws://127.0.0.1:9"}},
                                           Missing{"Join", {"--join", "ws://127.0.0.1:9/abcdefgh"}},
                                           Missing{"Watch",
                                                   {"--watch", "ws://127.0.0.1:9/abcdefgh"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
