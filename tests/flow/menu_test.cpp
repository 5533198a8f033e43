// SPDX-License-Identifier: GPL-2.0-or-later
// The settings menu and the information screen, driven by keys as a player types them.

#include <string>

#include "flow_support.h"
#include "platform/kamenicky.h"

namespace {

// Scan codes of extended keys, which arrive as 0 and then the code.
constexpr uint8_t kHome = 71, kPgUp = 73, kLeft = 75, kRight = 77, kDown = 80, kIns = 82, kDel = 83;

// The menu as it is on the screen when the program ends on "k".
class MenuRun : public ProgramRun {
 protected:
  // Returns the last screen of a run that must end in the menu: "k" goes after the given keys, so
  // these have to close any field they open, or it would land there. EXPECT is used because a
  // gtest ASSERT can't stand in a function that returns a value.
  Picture RunToQuit(const std::string& keys) {
    backend.Type(keys + "k");
    EXPECT_EQ(Run(), 0);
    return Snapshot();
  }
};

TEST_F(MenuRun, DrawsEightLinesWithLightRedHotkeys) {
  const Picture menu = RunToQuit("");
  struct Line {
    int y;
    const char* hotkey;
    const char* rest;
  };
  // Rows are 10 apart from 50 to 110, then 130, which leaves the gap at 120 checked below. The
  // hotkey sits at x = 50 and the rest one 8-pixel character further on, at 58.
  const Line lines[] = {{50, "Z", "acit"},
                        {60, "G", "ravitace: 9.8"},
                        {70, "P", "ohyb tanku umoznen"},
                        {80, "M", "nozstvi paliva: 50"},
                        {90, "S", "topa po strele mizi"},
                        {100, "R", "ychlost: 20"},
                        {110, "I", "nformace"},
                        {130, "K", "onec"}};
  for (const Line& line : lines) {
    EXPECT_TRUE(ShowsText(menu, 50, line.y, line.hotkey, 12)) << line.y;
    EXPECT_TRUE(ShowsText(menu, 58, line.y, line.rest, 4)) << line.y;
  }
  // Both menu colours are counted, since a stray hotkey would be in 12 and its text in 4.
  EXPECT_EQ(CountColour(menu, 4, 0, 115, 639, 125) + CountColour(menu, 12, 0, 115, 639, 125), 0)
      << "no line at y = 120";
}

// The settings as the menu leaves them in GameState.
struct Settings {
  bool movementAllowed;
  bool traceStays;
  double gravity;
  int fuel;
  int stepDelayMs;
};

// Reads the global game, so it has to follow the run it judges. Exact comparison of gravity holds
// because the value is either the untouched 9.81 or a typed whole number.
void ExpectSettings(const Settings& s) {
  EXPECT_EQ(game.movementAllowed, s.movementAllowed);
  EXPECT_EQ(game.traceStays, s.traceStays);
  EXPECT_EQ(game.gravity, s.gravity);
  EXPECT_EQ(game.fuel, s.fuel);
  EXPECT_EQ(game.stepDelayMs, s.stepDelayMs);
}

struct KeyCase {
  const char* name;
  std::string keys;
  Settings after;
};

TEST(MenuKeys, HotkeysInBothCasesAndTheirExtendedKeyTwins) {
  // Each row is the default {true, false, 9.81, 50, 20} with what its keys change. A field closes
  // on Enter or on its third digit, leading zeros included: "m042" gives 42 without Enter, and the
  // "k" added later reaches the menu. In "pM7\rp" the fuel stays 50 and the second "p" allows
  // movement again.
  const KeyCase cases[] = {
      {"p toggles movement", "p", {false, false, 9.81, 50, 20}},
      {"P twice leaves it", "PP", {true, false, 9.81, 50, 20}},
      {"s toggles the trace", "s", {true, true, 9.81, 50, 20}},
      {"S", "S", {true, true, 9.81, 50, 20}},
      {"g edits gravity", "g5\r", {true, false, 5.0, 50, 20}},
      {"G, three digits end the field", "G123", {true, false, 123.0, 50, 20}},
      {"m edits fuel", "m042", {true, false, 9.81, 42, 20}},
      {"M while movement is forbidden does nothing", "pM7\rp", {true, false, 9.81, 50, 20}},
      {"r edits the step delay", "r0\r", {true, false, 9.81, 50, 0}},
      {"R, 999", "R999", {true, false, 9.81, 50, 999}},
      {"unassigned keys only redraw", "x1\r ", {true, false, 9.81, 50, 20}},
  };
  // Every run has to start from the defaults: the first case leaves movement forbidden, yet "PP"
  // expects it allowed after two toggles.
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBackend b;
    b.Type(c.keys + "k");
    ASSERT_EQ(RunProgramOn(b), 0);
    ExpectSettings(c.after);
  }
}

// The scan codes used here equal the ASCII codes of the capital hotkeys: Down is 80, "P"; Del 83,
// "S"; Home 71, "G"; Right 77, "M"; Ins 82, "R". The menu can thus take the second byte of the
// pair as a letter.
TEST(MenuKeys, ExtendedKeysActAsTheHotkeyOfTheirScanCode) {
  struct ExtendedCase {
    const char* name;
    uint8_t scan;
    std::string then;  // keys after the extended one
    Settings after;
  };
  const ExtendedCase cases[] = {
      {"Down toggles movement", kDown, "", {false, false, 9.81, 50, 20}},
      {"Del toggles the trace", kDel, "", {true, true, 9.81, 50, 20}},
      {"Home opens gravity", kHome, "7\r", {true, false, 7.0, 50, 20}},
      {"Right opens fuel", kRight, "12\r", {true, false, 9.81, 12, 20}},
      {"Ins opens the step delay", kIns, "5\r", {true, false, 9.81, 50, 5}},
  };
  for (const ExtendedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBackend b;
    b.AddExtended(c.scan);
    b.Type(c.then + "k");
    ASSERT_EQ(RunProgramOn(b), 0);
    ExpectSettings(c.after);
  }
  // Left (75, "K") ends the program from the menu.
  ScriptedBackend left;
  left.AddExtended(kLeft);
  EXPECT_EQ(RunProgramOn(left), 0);
  // The byte after the 0 is what remains as the last key, and 75 is also "K".
  EXPECT_EQ(game.lastKey, 75);
}

TEST_F(MenuRun, QuitKeyInEitherCaseAndTheStartKeyInEither) {
  backend.Type("K");
  EXPECT_EQ(Run(), 0);
  const MatchScreen match;
  // The first "k" leaves the match for the menu, the second ends the program.
  for (const char* keys : {"zkk", "Zkk"}) {
    ScriptedBackend b;
    int matches = 0;
    // Looks at every wait, because the match is no longer on the screen once the run has ended.
    b.onWait = [&] { matches += match.FightColour(Snapshot()) > 0; };
    b.Type(keys);
    EXPECT_EQ(RunProgramOn(b), 0);
    EXPECT_GT(matches, 0) << keys;
  }
}

TEST_F(MenuRun, GreyFuelLineWhileMovementIsForbidden) {
  const Picture menu = RunToQuit("p");
  // The whole line is one colour here, so it is matched from x = 50 with its first letter
  // included.
  EXPECT_TRUE(ShowsText(menu, 50, 80, "Mnozstvi paliva: 50", 8));
  // The box is the 8 by 8 cell of that first letter: text at y = 80 covers rows 76 to 83.
  EXPECT_EQ(CountColour(menu, 12, 50, 76, 57, 83), 0) << "no highlighted letter";
  EXPECT_TRUE(ShowsText(menu, 58, 70, "ohyb tanku zakazan", 4));
}

TEST_F(MenuRun, TypedGravityShowsAsAWholeNumberWithOneDecimal) {
  const Picture menu = RunToQuit("g5\r");
  EXPECT_TRUE(ShowsText(menu, 58, 60, "ravitace: 5.0", 4));
}

TEST_F(MenuRun, EnterAloneInAFieldReportsPositionOne) {
  RunToQuit("r\r");
  // An empty field fails to convert at its first character; the delay becomes 0 and the program
  // goes on to the "k".
  EXPECT_EQ(backend.console, "Error at positon: 1\r\n");
  EXPECT_EQ(game.stepDelayMs, 0);
}

TEST_F(MenuRun, FieldEditErasesTheValueAndDrawsDigitsWhereItStood) {
  // While the gravity field waits for its second digit: "9.8" erased, "4" in white at x = 138.
  backend.Type("g4");
  Picture editing;
  backend.onWait = [&] {
    // The last key stays "g" while the field reads its digits. The field starts at 58 + 10 * 8 =
    // 138, after the ten characters of "ravitace: "; only the first matching picture is kept.
    if (game.lastKey == 'g' && editing.empty() && CountColour(Snapshot(), 15, 138, 56, 145, 63) > 0)
      editing = Snapshot();
  };
  // No Enter follows the "4", so the script runs out with the field still open.
  ASSERT_EQ(Run(), kExitScriptEnded);
  ASSERT_FALSE(editing.empty());
  EXPECT_TRUE(ShowsText(editing, 58, 60, "ravitace: ", 4));
  EXPECT_TRUE(ShowsText(editing, 138, 60, "4", 15));
  // The old "9.8" reached x = 161; the box starts at 146, just right of the new digit.
  EXPECT_EQ(CountColour(editing, 4, 146, 56, 170, 63), 0) << "the rest of the old value is gone";
}

TEST_F(MenuRun, KeysTypedAheadAreTakenInOrder) {
  // The two "p" cancel out, "s" turns the trace on, and "g" opens the field that reads 12.
  backend.Type("ppsgx12\r", kMenuShown - Ms(1500));  // all typed during the title
  backend.Type("k", kMenuShown - Ms(1400));
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(game.gravity, 12.0) << "x is ignored by the field";
  EXPECT_TRUE(game.movementAllowed);
  EXPECT_TRUE(game.traceStays);
  EXPECT_EQ(game.lastKey, 'k');
}

// The information screen.

TEST_F(MenuRun, InfoScreenShowsTheKeyMapBlockAndLeavesTheClosingKeyForTheMenu) {
  backend.Type("i");
  Picture info;
  backend.onWait = [&] {
    // Takes the first wait with yellow text in the lower block, before the "p" closes the screen.
    if (game.lastKey == 'i' && info.empty() && CountColour(Snapshot(), 14, 0, 200, 639, 280) > 0)
      info = Snapshot();
  };
  backend.Type("p");  // closes the screen, then toggles movement in the menu
  backend.Type("k");
  ASSERT_EQ(Run(), 0);
  EXPECT_FALSE(game.movementAllowed);
  ASSERT_FALSE(info.empty());
  // Centred 29-character lines: the key map from x = 204, the header from x = 179.
  EXPECT_TRUE(ShowsText(info, 204, 25, "1, 3    - dopredu, dozdu     ", 15));
  EXPECT_TRUE(ShowsText(info, 204, 75, "K       - konec              ", 15));
  EXPECT_TRUE(ShowsText(info, 179, 15, "Ovladani je na Keypadu:      ", 15));
  // Centred on 640 pixels: 32 characters are 256 wide, so the line starts at (640 - 256) / 2 =
  // 192.
  EXPECT_TRUE(ShowsText(info, 192, 200, "Programator, grafika, betatester", 1));
  EXPECT_TRUE(ShowsText(info, 288, 210, "Pelikvar", 14));
  EXPECT_TRUE(ShowsText(info, 212, 230, "Kontakt", 5));
  EXPECT_TRUE(ShowsText(info, 240, 250, "FidoNet:", 5));
  EXPECT_TRUE(ShowsText(info, 228, 450, Kam("∙■[ Zmackni cokoliv ]■∙"), 7));
}

TEST(InfoScreenKeys, TheClosingKeyBecomesTheMenusNextCommand) {
  struct InfoCase {
    const char* name;
    std::string keys;  // after "i"
    int exitCode;
    bool matchStarted;
    bool movementAllowed;
  };
  // The closing key isn't swallowed: in "ipk" the "i" shows the screen again, "p" closes it and
  // forbids movement, and "k" quits.
  const InfoCase cases[] = {
      {"z starts a match", "zkk", 0, true, true},
      {"k ends the program", "k", 0, false, true},
      {"K ends the program", "K", 0, false, true},
      {"i shows it again", "ipk", 0, false, false},
      {"a digit only redraws the menu", "5k", 0, false, true},
      {"g opens the gravity field", "g3\rk", 0, false, true},
  };
  const MatchScreen match;
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBackend b;
    bool matchStarted = false;
    b.onWait = [&] { matchStarted |= match.FightColour(Snapshot()) > 0; };
    b.Type("i" + c.keys);
    EXPECT_EQ(RunProgramOn(b), c.exitCode);
    EXPECT_EQ(matchStarted, c.matchStarted);
    EXPECT_EQ(game.movementAllowed, c.movementAllowed);
  }
  // The table doesn't compare gravity, so this run proves that "g" really opened the field and 3
  // was stored.
  ScriptedBackend gravity;
  gravity.Type("ig3\rk");
  ASSERT_EQ(RunProgramOn(gravity), 0);
  EXPECT_EQ(game.gravity, 3.0);
  // The Left arrow on the information screen ends the program through the menu.
  ScriptedBackend left;
  left.Type("i");
  // Both bytes of the pair must survive the closing, or the menu would not see the 75 that ends
  // the program.
  left.AddExtended(kLeft);
  EXPECT_EQ(RunProgramOn(left), 0);
  // Page Up opens it like "I".
  ScriptedBackend pgUp;
  bool shown = false;
  pgUp.onWait = [&] { shown |= CountColour(Snapshot(), 14, 0, 205, 639, 215) > 0; };
  pgUp.AddExtended(kPgUp);
  pgUp.Type("k");
  EXPECT_EQ(RunProgramOn(pgUp), 0);
  EXPECT_TRUE(shown);
}

TEST(InfoScreenKeys, AKeyTypedAheadClosesTheScreenAsSoonAsItIsDrawn) {
  ScriptedBackend b;
  b.Type("ip", kMenuShown);  // both at once: "p" is waiting when the screen has been drawn
  b.Type("k", kMenuShown + Ms(1));
  // -1 stands for "not seen yet", so the check against kMenuShown also fails if the screen never
  // showed at a wait.
  TimeNs infoShownAt = -1;
  b.onWait = [&] {
    if (infoShownAt < 0 && CountColour(Snapshot(), 14, 0, 205, 639, 215) > 0) infoShownAt = b.Now();
  };
  ASSERT_EQ(RunProgramOn(b), 0);
  EXPECT_GE(infoShownAt, kMenuShown);
  // The waiting "p" did both jobs: it closed the screen and then toggled movement in the menu.
  EXPECT_FALSE(game.movementAllowed);
}

}  // namespace
