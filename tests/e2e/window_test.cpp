// SPDX-License-Identifier: GPL-2.0-or-later
// The game as a player meets it: its window on an X server, keys typed on the keyboard, what the
// window shows, the files it writes and how it ends.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include "game_window.h"

namespace e2e {
namespace {

// Pixels unlike the corner of their scale x scale block, and non-black pixels around the picture.
struct Unsharp {
  int blurred = 0;
  int litBorder = 0;
  bool Clean() const { return blurred == 0 && litBorder == 0; }
};

Unsharp UnsharpPixels(const Image& shown, const Placement& p) {
  int blurred = 0;
  int litBorder = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const int gx = x - p.x;
      const int gy = y - p.y;
      if (gx < 0 || gy < 0 || gx >= kGameWidth * p.scale || gy >= kGameHeight * p.scale) {
        litBorder += shown.At(x, y) != kBlack;
        continue;
      }
      const int cornerX = p.x + gx / p.scale * p.scale;
      const int cornerY = p.y + gy / p.scale * p.scale;
      blurred += shown.At(x, y) != shown.At(cornerX, cornerY);
    }
  }
  return {blurred, litBorder};
}

// Every game pixel fills a whole scale x scale block, and all around the picture is black.
void ExpectCrispAndCentred(const Image& shown, const Placement& p) {
  const Unsharp unsharp = UnsharpPixels(shown, p);
  EXPECT_EQ(unsharp.blurred, 0) << "pixels unlike their block at scale " << p.scale;
  EXPECT_EQ(unsharp.litBorder, 0) << "non-black pixels outside the picture";
}

TEST_F(GameWindow, LogoThenTitleAboutThreeSecondsLater) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  EXPECT_EQ(client_->Title(window_), "Trajekton");
  ASSERT_TRUE(WaitForScreen(ShowsLogo, 3000ms)) << "the magenta QVAR never showed";
  // How soon it shows is the benchmark's to say (the machine may be busy); here only that it does.
  const long logoMs = ElapsedMs(game_->started());
  const auto logoShown = Clock::now();
  RecordProperty("start_to_logo_ms", static_cast<int>(logoMs));
  const Image logo = Game();
  EXPECT_TRUE(ShowsAround(logo, kDarkGrey, 320, 180, 100)) << "\"production\" below the logo";
  EXPECT_EQ(Find(logo, kRed).count, 0);

  ASSERT_TRUE(WaitForScreen(ShowsTitle, 6000ms)) << "the red Trajekton never showed";
  const long logoLastedMs = ElapsedMs(logoShown);
  EXPECT_GT(logoLastedMs, 2700);
  EXPECT_LT(logoLastedMs, 3700);
  RecordProperty("logo_shown_ms", static_cast<int>(logoLastedMs));
  const Image title = Game();
  EXPECT_EQ(Find(title, kMagenta).count, 0) << "the logo was cleared";
  EXPECT_TRUE(ShowsAround(title, kBlue, 320, 195, 20)) << "\"aneb\"";
  EXPECT_TRUE(ShowsAround(title, kLightBlue, 320, 220, 200)) << "the line below";
  EXPECT_TRUE(game_->Running());
}

TEST_F(GameWindow, CtrlBreakEndsWith255) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_TRUE(WaitForScreen(ShowsLogo, 3000ms));
  client_->Key(XK_Pause, {XK_Control_L});
  EXPECT_EQ(game_->WaitExit(2000ms), kExitBreak);
  EXPECT_EQ(game_->Stdout(), "");
  EXPECT_EQ(game_->Stderr(), "");
}

// Waiting in the menu the program has no deadline at all: a signal must still end it at once.
TEST_F(GameWindow, SigtermEndsAWaitingMenuWith255Promptly) {
  ASSERT_NO_FATAL_FAILURE(LaunchToMenu());
  const auto sent = Clock::now();
  kill(game_->pid(), SIGTERM);
  EXPECT_EQ(game_->WaitExit(1000ms), kExitBreak);
  const long tookMs = ElapsedMs(sent);
  EXPECT_LT(tookMs, 500 + kExitAllowanceMs);
  RecordProperty("sigterm_to_exit_ms", static_cast<int>(tookMs));
  EXPECT_EQ(game_->Stderr(), "");
}

TEST_F(GameWindow, SigintDuringTheLogoEndsWith255) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_TRUE(WaitForScreen(ShowsLogo, 3000ms));
  kill(game_->pid(), SIGINT);
  EXPECT_EQ(game_->WaitExit(1000ms), kExitBreak);
}

TEST_F(GameWindow, ClosingTheWindowEndsWith0) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_TRUE(WaitForScreen(ShowsLogo, 3000ms));
  client_->Close(window_);
  EXPECT_EQ(game_->WaitExit(2000ms), 0);
  EXPECT_EQ(game_->Stderr(), "");
}

TEST_F(GameWindow, PrintScreenSavesWhatTheWindowShows) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_TRUE(WaitForScreen(ShowsTitle, 8000ms));
  client_->Key(XK_Print);
  ASSERT_TRUE(WaitFor([&] { return !Screenshots().empty(); }, 3000ms)) << "no PNG appeared";
  const Image shown = Game();
  const std::vector<std::string> pngs = Screenshots();
  ASSERT_EQ(pngs.size(), 1u);
  EXPECT_TRUE(std::regex_match(pngs[0], std::regex(R"(trajekton-\d{8}-\d{6}\.png)"))) << pngs[0];

  // The file is complete once the game wrote it; give it the moment that takes.
  std::optional<Image> png;
  WaitFor([&] { return (png = ReadPng(dir_.path() + "/" + pngs[0])).has_value(); }, 2000ms);
  ASSERT_TRUE(png.has_value()) << "not a readable PNG";
  ASSERT_EQ(png->width, kGameWidth);
  ASSERT_EQ(png->height, kGameHeight);
  int differing = 0;
  int outsidePalette = 0;
  for (size_t i = 0; i < png->pixels.size(); ++i) {
    differing += png->pixels[i] != shown.pixels[i];
    outsidePalette +=
        std::find(std::begin(kPalette), std::end(kPalette), png->pixels[i]) == std::end(kPalette);
  }
  EXPECT_EQ(differing, 0) << "pixels unlike the window's";
  EXPECT_EQ(outsidePalette, 0);
  EXPECT_TRUE(ShowsTitle(*png));
  EXPECT_TRUE(game_->Running());
  EXPECT_TRUE(
      WaitFor([&] { return game_->Stderr() == "trajekton: screenshot saved as " + pngs[0] + "\n"; },
              1000ms))
      << game_->Stderr();
}

TEST_F(GameWindow, PrintScreenSavesIntoThePicturesFolderAndSaysSoInTheTitleForAWhile) {
  const std::string pictures = dir_.path() + "/Pictures";
  ASSERT_EQ(mkdir(pictures.c_str(), 0755), 0);
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_TRUE(WaitForScreen(ShowsLogo, 3000ms));
  const std::string usualTitle = client_->Title(window_);
  client_->Key(XK_Print);
  std::string saved;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto& entry : std::filesystem::directory_iterator(pictures))
          saved = entry.path().string();
        return !saved.empty();
      },
      3000ms))
      << "nothing in " << pictures;
  const std::string note = "screenshot saved as " + saved;
  // The word of it follows the file.
  EXPECT_TRUE(WaitFor([&] { return game_->Stderr() == "trajekton: " + note + "\n"; }, 1000ms))
      << game_->Stderr();
  EXPECT_TRUE(WaitFor([&] { return client_->Title(window_) == usualTitle + " - " + note; }, 1000ms))
      << client_->Title(window_);
  // Then the usual title again, two seconds after the key.
  EXPECT_TRUE(WaitFor([&] { return client_->Title(window_) == usualTitle; }, 5000ms))
      << client_->Title(window_);
  EXPECT_EQ(usualTitle, "Trajekton");
  EXPECT_TRUE(Screenshots().empty()) << "a copy in the current directory too";
}

// A match changes the picture a few pixels at a time (the shell, its trace, the explosion, the
// values), and the window is updated only where it changed. After a shot the window must still
// show exactly the game's framebuffer, which PrintScreen saves.
TEST_F(GameWindow, AfterAShotTheWindowStillShowsTheFramebuffer) {
  ASSERT_NO_FATAL_FAILURE(LaunchToMenu());
  client_->Key(XK_z);       // start a match
  client_->Key(XK_Return);  // and fire at once: the key waits through the opening blink
  // The flight, the explosion and the hand-over take a few seconds; then the picture rests.
  usleep(3000000);
  Image previous = Game();
  ASSERT_TRUE(WaitFor(
      [&] {
        usleep(400000);
        Image now = Game();
        const bool still = now.pixels == previous.pixels;
        previous = std::move(now);
        return still;
      },
      15000ms))
      << "the picture never came to rest";
  EXPECT_GT(Find(previous, 0x00AA00).count, 500) << "the green ground line of the match";
  client_->Key(XK_Print);
  ASSERT_TRUE(WaitFor([&] { return !Screenshots().empty(); }, 3000ms));
  std::optional<Image> png;
  WaitFor([&] { return (png = ReadPng(dir_.path() + "/" + Screenshots()[0])).has_value(); },
          2000ms);
  ASSERT_TRUE(png.has_value());
  const Image shown = Game();
  int differing = 0;
  for (size_t i = 0; i < shown.pixels.size(); ++i) differing += png->pixels[i] != shown.pixels[i];
  EXPECT_EQ(differing, 0);
  ExpectCrispAndCentred(client_->Capture(window_), PlacementFor(1280, 960));
}

TEST_F(GameWindow, ScreenshotsNeverOverwrite) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_TRUE(WaitForScreen(ShowsLogo, 3000ms));
  // Files already holding the names of this second and the next few.
  std::vector<std::string> taken;
  const std::time_t now = std::time(nullptr);
  for (int s = 0; s < 4; ++s) {
    const std::time_t t = now + s;
    std::tm local{};
    localtime_r(&t, &local);
    char name[64];
    std::strftime(name, sizeof name, "trajekton-%Y%m%d-%H%M%S.png", &local);
    std::ofstream(dir_.path() + "/" + name) << "keep";
    taken.push_back(name);
  }
  client_->Key(XK_Print);
  ASSERT_TRUE(WaitFor([&] { return Screenshots().size() == taken.size() + 1; }, 3000ms));
  client_->Key(XK_Print);
  ASSERT_TRUE(WaitFor([&] { return Screenshots().size() == taken.size() + 2; }, 3000ms));
  for (const std::string& name : taken) {
    std::ifstream in(dir_.path() + "/" + name);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "keep") << name << " was overwritten";
  }
  int numbered = 0;
  for (const std::string& f : Screenshots()) {
    if (std::regex_match(f, std::regex(R"(trajekton-\d{8}-\d{6}-[23]\.png)"))) ++numbered;
  }
  EXPECT_EQ(numbered, 2) << "both new files took a free numbered name";
}

class ResizedWindow : public GameWindow {
 protected:
  std::string ScreenSize() const override { return "1600x1200x24"; }
};

TEST_F(ResizedWindow, ShowsTheLargestWholeScaleCentredOnBlack) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_TRUE(WaitForScreen(ShowsLogo, 3000ms));
  const std::pair<int, int> sizes[] = {{1000, 700}, {1500, 1100}, {700, 1000}, {1600, 1200}};
  for (const auto& [w, h] : sizes) {
    client_->Resize(window_, w, h);
    ASSERT_TRUE(WaitFor(
        [&] {
          const auto size = client_->Size(window_);
          if (size.first != w || size.second != h) return false;
          // The logo, or the title once the logo's time is up (a slow build gets that far).
          const Image game = Game();
          return ShowsLogo(game) || ShowsTitle(game);
        },
        3000ms))
        << "no picture at " << w << "x" << h;
    // The window shows what it held before the resize until the game has painted it anew, which a
    // busy machine may take a while to do.
    Image shown;
    WaitFor(
        [&] {
          shown = client_->Capture(window_);
          return UnsharpPixels(shown, PlacementFor(w, h)).Clean();
        },
        3000ms);
    ExpectCrispAndCentred(shown, PlacementFor(w, h));
  }
}

class StartingSize : public OnScreen {};

TEST_P(StartingSize, OpensAtTheLargestWholeScaleThatFits) {
  const ScreenCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Launch());
  EXPECT_EQ(client_->Size(window_), std::make_pair(c.width, c.height));
  ASSERT_TRUE(WaitForScreen(ShowsLogo, 3000ms));
  ExpectCrispAndCentred(client_->Capture(window_), PlacementFor(c.width, c.height));
}

INSTANTIATE_TEST_SUITE_P(Screens, StartingSize,
                         ::testing::Values(ScreenCase{"800x600x24", 640, 480},
                                           ScreenCase{"1280x1024x24", 1280, 960},
                                           ScreenCase{"1920x1080x24", 1280, 960},
                                           ScreenCase{"2600x2000x24", 2560, 1920}),
                         ScreenCaseName);

class Fullscreen : public GameWindow {
 protected:
  bool ManagesWindows() const override { return true; }
};

TEST_F(Fullscreen, F11AndAltEnterToggleAndReturnToTheFormerSize) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  XClient& client = *client_;
  const Window window = window_;
  ASSERT_TRUE(WaitForScreen(ShowsLogo, 3000ms));
  const std::pair<int, int> windowed = {1000, 700};
  client.Resize(window, windowed.first, windowed.second);
  ASSERT_TRUE(WaitFor([&] { return client.Size(window) == windowed; }, 3000ms));

  const auto screen = client.ScreenSize();
  struct Toggle {
    unsigned long keysym;
    std::vector<unsigned long> modifiers;
    const char* name;
  };
  const Toggle toggles[] = {{XK_F11, {}, "F11"}, {XK_Return, {XK_Alt_L}, "Alt+Enter"}};
  for (const Toggle& t : toggles) {
    client.Key(t.keysym, t.modifiers);
    EXPECT_TRUE(WaitFor(
        [&] { return client.Size(window) == screen && ShowsLogo(client.CaptureGame(window)); },
        3000ms))
        << t.name << " did not fill the screen";
    client.Key(t.keysym, t.modifiers);
    EXPECT_TRUE(WaitFor([&] { return client.Size(window) == windowed; }, 3000ms))
        << t.name << " did not return to " << windowed.first << "x" << windowed.second;
  }
  EXPECT_TRUE(game_->Running()) << "ended with " << game_->WaitExit(0ms).value_or(-1) << ": "
                                << game_->Stderr();
}

// Keys typed while the logo and title show wait in the keyboard buffer for the menu: "k" there
// is its quit key.
TEST_F(GameWindow, KeyTypedDuringTheLogoReachesTheMenu) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_TRUE(WaitForScreen(ShowsLogo, 3000ms));
  client_->Key(XK_k);
  ASSERT_TRUE(WaitForScreen(ShowsTitle, 6000ms));
  EXPECT_TRUE(game_->Running()) << "the key was read before the menu";
  EXPECT_EQ(game_->WaitExit(8000ms), 0);
}

// Alt+K and Ctrl+K are keystrokes of their own (0, 37 and 11), never a typed "k" as well.
TEST_F(GameWindow, AltAndCtrlLettersDoNotTypeTheLetter) {
  ASSERT_NO_FATAL_FAILURE(LaunchToMenu());
  client_->Key(XK_k, {XK_Alt_L});
  client_->Key(XK_k, {XK_Control_L});
  EXPECT_FALSE(game_->WaitExit(700ms).has_value()) << "a combination typed the quit key";
  EXPECT_TRUE(ShowsMenu(Game()));
  client_->Key(XK_k, {XK_Shift_L});  // "K" quits as well
  EXPECT_EQ(game_->WaitExit(2000ms), 0);
}

// Held keys repeat: holding "3" drives the tank on pixel after pixel, not just one step.
TEST_F(GameWindow, HeldKeyRepeats) {
  constexpr uint32_t kBrown = 0xAA5500;  // the first player's tank
  ASSERT_NO_FATAL_FAILURE(LaunchToMenu());
  client_->Key(XK_z);
  Blob before;
  ASSERT_TRUE(WaitFor(
      [&] {
        before = Find(Game(), kBrown);
        return before.count > 10;
      },
      5000ms));
  usleep(2000000);  // past the opening blink, into aiming
  before = Find(Game(), kBrown);
  client_->Hold(XK_3, 1500ms);
  Blob after;
  ASSERT_TRUE(WaitFor(
      [&] {
        after = Find(Game(), kBrown);
        return after.x - before.x > 5;
      },
      2000ms))
      << "the tank moved " << after.x - before.x << " pixels";
  EXPECT_TRUE(game_->Running());
}

// Kept from the old program: an extended key's scan code acts as the menu hotkey of the same
// code, so Left (0, 75 "K") quits. The keypad's 4 is Left with Num Lock off and a "4" with it on.
TEST_F(GameWindow, KeypadFollowsNumLockAndLeftActsAsK) {
  ASSERT_NO_FATAL_FAILURE(LaunchToMenu());
  const unsigned keypad4 = client_->KeycodeOf(XK_KP_Left);
  ASSERT_NE(keypad4, 0u);
  if (!client_->NumLockOn()) client_->Key(XK_Num_Lock);
  ASSERT_TRUE(client_->NumLockOn());
  client_->RawKey(keypad4);
  EXPECT_FALSE(game_->WaitExit(700ms).has_value()) << "keypad 4 with Num Lock on was not a 4";
  client_->Key(XK_Num_Lock);
  ASSERT_FALSE(client_->NumLockOn());
  client_->RawKey(keypad4);
  EXPECT_EQ(game_->WaitExit(2000ms), 0) << "keypad 4 with Num Lock off was not Left";
}

TEST_F(GameWindow, LeftArrowActsAsTheQuitKey) {
  ASSERT_NO_FATAL_FAILURE(LaunchToMenu());
  client_->Key(XK_Left);
  EXPECT_EQ(game_->WaitExit(2000ms), 0);
}

// An X authority file with one MIT-MAGIC-COOKIE-1 for any display, so the server refuses every
// client that does not bring it.
std::string WriteAuthority(const std::string& dir) {
  const std::string path = dir + "/server-auth";
  std::ofstream out(path, std::ios::binary);
  auto field = [&](const std::string& bytes) {
    out.put(static_cast<char>(bytes.size() >> 8));
    out.put(static_cast<char>(bytes.size() & 0xFF));
    out << bytes;
  };
  out.put('\xFF');  // FamilyWild
  out.put('\xFF');
  field("");
  field("");
  field("MIT-MAGIC-COOKIE-1");
  field("0123456789abcdef");
  return path;
}

struct NoDisplayCase {
  const char* name;
  Env env;  // "@unused" stands for a display number no server has; "@refusing" for one that
            // refuses the client
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) {
  *os << c.name;
}

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, ExitsWith1AndPrintsNothing) {
  TempDir dir;
  std::unique_ptr<XServer> refusing;
  Env env = GetParam().env;
  for (auto& [name, value] : env) {
    if (value == "@unused") value = UnusedDisplay();
    if (value == "@refusing") {
      refusing = std::make_unique<XServer>(
          "640x480x24", std::vector<std::string>{"-auth", WriteAuthority(dir.path())});
      ASSERT_TRUE(refusing->ok());
      value = refusing->display();
    }
  }
  env.emplace_back("HOME", dir.path());  // no ~/.Xauthority to fall back on
  GameProcess game(dir.path(), env);
  EXPECT_EQ(game.WaitExit(10000ms), 1);
  EXPECT_EQ(game.Stdout(), "");
  EXPECT_EQ(game.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoDisplay,
    ::testing::Values(NoDisplayCase{"NoDisplayVariables", {}},
                      NoDisplayCase{"NoServerOnDisplay", {{"DISPLAY", "@unused"}}},
                      NoDisplayCase{"ServerRefuses", {{"DISPLAY", "@refusing"}}},
                      NoDisplayCase{"NoWaylandCompositor",
                                    {{"WAYLAND_DISPLAY", "wayland-trajekton-none"},
                                     {"XDG_RUNTIME_DIR", "/tmp"}}},
                      NoDisplayCase{"OffscreenDriverAskedFor", {{"SDL_VIDEODRIVER", "offscreen"}}},
                      NoDisplayCase{"DummyDriverWithDeadDisplay",
                                    {{"SDL_VIDEODRIVER", "dummy"}, {"DISPLAY", "@unused"}}}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
