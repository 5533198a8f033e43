// SPDX-License-Identifier: GPL-2.0-or-later
// The catalogues' generator as the build runs it: on a copy of po/ with one fault each, it fails
// and names the file, the entry and what is wrong; on po/ as it is, it writes every language's
// table, desktop action and page words.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "shell_command.h"

namespace fs = std::filesystem;

namespace {

// Runs the generator through the shell and judges it by its exit status, its printed text and the
// files it leaves. A test builds a PoCopy, may edit the catalogues in it, then calls Generate and
// reads the results back through Out. Edits must come before Generate, which is given only paths
// and so sees what is on disk. Each test has a folder of its own, so a fault planted in one cannot
// reach another. Most faults are rows of data run through one parameterised test.
std::string ReadFile(const fs::path& path) {
  // Binary mode keeps the bytes as they are, which the searches for exact line breaks and UTF-8
  // text rely on. A file that cannot be opened reads as an empty string, so a missing output shows
  // up as a failed search.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the
  // generator started afterwards finds the whole text. Existing content is replaced.
  std::ofstream(path, std::ios::binary) << text;
}

// A copy of po/ in a fresh folder, removed at the end.
class PoCopy {
 public:
  PoCopy() {
    std::string pattern = (fs::temp_directory_path() / "trajekton-po-XXXXXX").string();
    // mkdtemp writes the folder's real name over the six X's in place, which is why it gets the
    // string's own buffer and why `pattern` is the path afterwards.
    if (mkdtemp(pattern.data())) dir_ = pattern;
    // Without the recursive option, the files directly in the folder are copied but not the
    // contents of any folders below it.
    fs::copy(PO_DIR, dir_ / "po");
  }
  ~PoCopy() {
    // With an error code remove_all reports a failure instead of throwing one; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // A second object with the same dir_ would delete the folder while the first still uses it.
  PoCopy(const PoCopy&) = delete;
  PoCopy& operator=(const PoCopy&) = delete;

  fs::path Po(const std::string& file) const { return dir_ / "po" / file; }
  // Outputs lie beside po/, not in it, so they never mix with the catalogues the generator reads.
  fs::path Out(const std::string& file) const { return dir_ / file; }

  // Replaces the one occurrence of `from` in `file`; false when it is not there exactly once.
  bool Replace(const std::string& file, const std::string& from, const std::string& to) const {
    std::string text = ReadFile(Po(file));
    const size_t at = text.find(from);
    // The second search starts one character after the first hit, so overlapping occurrences count
    // too. Nothing is written unless the match is unique; otherwise the edit could land in another
    // entry than the one the test means.
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) return false;
    WriteFile(Po(file), text.replace(at, from.size(), to));
    return true;
  }

  ShellOutput Generate() const {
    // The order of the arguments matters: the catalogue folder, then the tables, the desktop
    // actions and the page words. The single quotes keep a temporary path with blanks in it as one
    // argument.
    return Shell(std::string(GEN_CATALOGUE) + " '" + (dir_ / "po").string() + "' '" +
                 Out("tables.cpp").string() + "' '" + Out("actions.desktop").string() + "' '" +
                 Out("words.js").string() + "'");
  }

 private:
  // Holds both the copied input and the generated output, so removing this one folder clears
  // everything.
  fs::path dir_;
};

TEST(CatalogueTool, WritesEveryLanguageOfPo) {
  const PoCopy po;
  const ShellOutput out = po.Generate();
  // Stops here on failure, since the searches below would only add noise about files that were not
  // written.
  ASSERT_EQ(out.status, 0) << out.text;
  const std::string tables = ReadFile(po.Out("tables.cpp"));
  // The codes are expected in alphabetical order, with the list's trailing comma and blank as the
  // generator writes them; a change of layout alone fails this too.
  EXPECT_NE(tables.find(R"(kCodes[] = {"cs", "de", "en", "sk", })"), std::string::npos) << tables;
  // KEYBCS2 in octal: á is 0xA0, so the Czech banner is Z\240sah.
  EXPECT_NE(tables.find(R"("Z\240sah",  // hit.banner)"), std::string::npos);
  const std::string actions = ReadFile(po.Out("actions.desktop"));
  EXPECT_NE(actions.find("[Desktop Action lang-de]\nName=Auf Deutsch spielen\n"
                         "Exec=trajekton --lang de\n"),
            std::string::npos)
      << actions;
  EXPECT_NE(actions.find("[Desktop Action lang-cs]"), std::string::npos);
  // The page's words: one object a language, the original's first, a dotted context one level
  // deeper, the text as UTF-8 in a JSON string.
  const std::string words = ReadFile(po.Out("words.js"));
  // Czech must open the object, although it also comes first by alphabet. The parts looked for
  // below are each searched in the whole text, so their order among themselves is not tested.
  EXPECT_TRUE(words.starts_with("{\n\"cs\":{\"languageName\":\"čeština\",")) << words;
  for (const char* part :
       {"\n\"de\":{\"languageName\":\"Deutsch\",", "\n\"en\":{", "\n\"sk\":{",
        "\"turn\":\"Na tahu: $\"", "\"menu\":{\"z\":\"začít\",\"g\":\"gravitace\",",
        "\"why\":{\"7\":", "\"leave\":\"Partie verlassen\""})
    EXPECT_NE(words.find(part), std::string::npos) << part << " not in:\n" << words;
}

// One edit and the complaint it must cause. `from` has to occur exactly once in `file`, and an
// empty `to` removes it.
struct Fault {
  // Also becomes the last part of the test's name, so it must be unique among the rows and made of
  // letters and digits.
  std::string name;
  std::string file;  // in po/
  std::string from;
  std::string to;
  std::vector<std::string> said;  // what the failure names, each somewhere in its output
};

// GoogleTest finds this by the argument's type and prints the short name for a parameter; without
// it the struct would be shown as raw bytes.
void PrintTo(const Fault& fault, std::ostream* os) {
  *os << fault.name;
}

class CatalogueFault : public ::testing::TestWithParam<Fault> {};

TEST_P(CatalogueFault, FailsTheBuildNamingIt) {
  const Fault& fault = GetParam();
  const PoCopy po;
  // A row whose `from` no longer fits the catalogue stops here. Going on would run the generator
  // on an unchanged copy and blame it for finding no fault.
  ASSERT_TRUE(po.Replace(fault.file, fault.from, fault.to)) << fault.from;
  const ShellOutput out = po.Generate();
  // Exactly 1, not just any failure: a shell that cannot find the program gives 127, which must
  // not pass for a fault found.
  EXPECT_EQ(out.status, 1) << out.text;
  // The parts may stand anywhere and in any order, so a row can pin the entry and the reason
  // without fixing the wording between them.
  for (const std::string& part : fault.said)
    EXPECT_NE(out.text.find(part), std::string::npos) << "\"" << part << "\" not in:\n" << out.text;
  // The folder began without this file, so finding it would mean that tables were written in spite
  // of the fault.
  EXPECT_FALSE(fs::exists(po.Out("tables.cpp")));
}

// The whole entry with its final line break. Replacing it with nothing makes the entry missing,
// which is reported differently from one left with an empty msgstr.
const std::string kBannerDe = "msgctxt \"hit.banner\"\nmsgid \"Hit\"\nmsgstr \"Treffer\"\n";

// Each row should break one rule and leave the others intact. "Enter   - fire" without its padding
// has 14 characters instead of 29, while "Eingabe - Feuer" keeps all 29 and so fails only for its
// changed key. Rows that add an entry repeat the msgctxt they replaced, so the old entry survives.
// One edit may cause two complaints: renaming online.watching leaves one unknown name and one
// missing entry. The capital </SCRIPT> shows that the search for it ignores case, and the \t
// reaches the file as an escape, yet is reported as U+0009.
INSTANTIATE_TEST_SUITE_P(
    Faults, CatalogueFault,
    ::testing::Values(
        Fault{"CharacterOutsideTheCodePage",
              "de.po",
              "msgstr \"Treffer\"",
              "msgstr \"Treffer €\"",
              {"de.po: hit.banner", "U+20AC \"€\"", "KEYBCS2 code page cannot show"}},
        Fault{"ControlCharacter",
              "en.po",
              "msgstr \"Wait\"",
              "msgstr \"Wa\\tit\"",
              {"en.po: flight.wait", "U+0009 (a control character)"}},
        Fault{"MissingEntry", "de.po", kBannerDe, "", {"de.po: hit.banner is missing"}},
        Fault{"MissingPageWord",
              "de.po",
              "msgctxt \"page.angle\"\nmsgid \"angle\"\nmsgstr \"Winkel\"\n",
              "",
              {"de.po: page.angle is missing"}},
        Fault{"BlankPageWord",
              "sk.po",
              "msgstr \"výstrel\"",
              "msgstr \" \"",
              {"sk.po: page.fire is blank (a text of the page in sk)"}},
        Fault{"UntranslatedPageWord",
              "en.po",
              "msgstr \"Play again\"",
              "msgstr \"\"",
              {"en.po: page.again is not translated"}},
        Fault{"PageWordLosesItsPlaceholder",
              "cs.po",
              "msgstr \"Na tahu: $\"",
              "msgstr \"Na tahu\"",
              {"cs.po: page.turn has lost the $"}},
        Fault{"PageWordEndsTheScript",
              "de.po",
              "msgstr \"Feuer\"",
              "msgstr \"Feuer</SCRIPT>\"",
              {"de.po: page.fire holds </script"}},
        Fault{"TemplatePageWordWithoutName",
              "trajekton.pot",
              "msgctxt \"page.fire\"",
              "msgctxt \"page.\"",
              {"trajekton.pot: page. is no text of the game"}},
        Fault{"TemplatePageWordAndGroup",
              "trajekton.pot",
              "msgctxt \"page.fire\"",
              "msgctxt \"page.menu\"\nmsgid \"menu\"\nmsgstr \"\"\n\nmsgctxt \"page.fire\"",
              {"trajekton.pot: page.menu is a page word and a group of them (page.menu.g)"}},
        Fault{"MissingMetadata",
              "de.po",
              "msgid \"A hit\"\nmsgstr \"Ein Treffer\"\n",
              "",
              {"de.po: \"A hit\" is missing"}},
        Fault{
            "EntryTheTemplateLacks",
            "en.po",
            "msgctxt \"hit.banner\"",
            "msgctxt \"hit.banner.big\"\nmsgid \"Hit\"\nmsgstr \"Hit!\"\n\nmsgctxt \"hit.banner\"",
            {"en.po: hit.banner.big is not in the template"}},
        Fault{"TemplateEntryNoTextOfTheGame",
              "trajekton.pot",
              "msgctxt \"hit.banner\"",
              "msgctxt \"hit.banner.big\"\nmsgid \"Hit\"\nmsgstr \"\"\n\nmsgctxt \"hit.banner\"",
              {"trajekton.pot: hit.banner.big is no text of the game"}},
        Fault{"Untranslated",
              "sk.po",
              "msgstr \"Čakaj\"",
              "msgstr \"\"",
              {"sk.po: flight.wait is not translated"}},
        Fault{"Fuzzy",
              "sk.po",
              "msgctxt \"flight.wait\"",
              "#, fuzzy\nmsgctxt \"flight.wait\"",
              {"sk.po: flight.wait is marked fuzzy"}},
        Fault{"MsgidOutOfStep",
              "de.po",
              "msgctxt \"flight.wait\"\nmsgid \"Wait\"",
              "msgctxt \"flight.wait\"\nmsgid \"Please wait\"",
              {"de.po: flight.wait: its msgid is not the template's \"Wait\""}},
        Fault{"HeaderNamesAnotherLanguage",
              "sk.po",
              "\"Language: sk\\n\"",
              "\"Language: cs\\n\"",
              {"sk.po: its header's Language is \"cs\", not \"sk\""}},
        Fault{"PastTheScreensEdge",
              "en.po",
              "msgstr \"Wait\"",
              "msgstr \"Wait a moment\"",
              {"en.po: flight.wait: \"Wait a moment\"", "past the edge of the 640x480 screen"}},
        Fault{"WideStrokedWord",
              "de.po",
              "msgstr \"Treffer\"",
              "msgstr \"Volltreffer, Volltreffer!\"",
              {"de.po: hit.banner", "past the edge"}},
        Fault{"MenuLineWithItsValuePastTheEdge",
              "en.po",
              "msgstr \"&Gravity: \"",
              "msgstr \"&Gravity, the pull that brings every shell back down to the ground at "
              "last: \"",
              {"en.po: menu.gravity", "999.0\" covers", "past the edge"}},
        Fault{"LongSwitchWord",
              "en.po",
              "msgstr \"fades\"",
              "msgstr \"fades away as the shell flies on, point by point, as in the old days\"",
              {"en.po: menu.trace: \"Shell trace: fades away", "past the edge"}},
        Fault{"HudLabelIntoItsValue",
              "en.po",
              "msgstr \"Gravity:\"",
              "msgstr \"Gravitation:\"",
              {"en.po: hud.gravity \"Gravitation:\"", "touches the gravity and its unit"}},
        Fault{"AddressLabelIntoItsAddress",
              "de.po",
              "msgstr \"E-Mail:\"",
              "msgstr \"E-Mail an:\"",
              {"de.po: info.email.label \"E-Mail an:\"", "touches info.email"}},
        Fault{"KeyLetterUnmarked",
              "en.po",
              "msgstr \"Start (&Z)\"",
              "msgstr \"&Start\"",
              {"en.po: menu.start: \"&Start\" must mark its key letter Z"}},
        Fault{"TwoKeyMarks",
              "de.po",
              "msgstr \"&Zum Kampf\"",
              "msgstr \"&Zum &Kampf\"",
              {"de.po: menu.start", "must mark its key letter Z"}},
        Fault{"KeyMarkOutsideTheMenu",
              "en.po",
              "msgstr \"Fuel:\"",
              "msgstr \"&Fuel:\"",
              {"en.po: hud.fuel: \"&Fuel:\" has a &"}},
        Fault{"LegendLineNotPadded",
              "en.po",
              "msgstr \"Enter   - fire               \"",
              "msgstr \"Enter   - fire\"",
              {"en.po: info.keys.fire: \"Enter   - fire\" has 14 characters", "all have 29"}},
        Fault{"LegendKeysChanged",
              "de.po",
              "msgstr \"Enter   - Feuer              \"",
              "msgstr \"Eingabe - Feuer              \"",
              {"de.po: info.keys.fire", "must begin with \"Enter   - \": the keys stay"}},
        // Online play's words: each {n} of the English kept, each entry one of the list, its
        // English the one online play says.
        Fault{"OnlineWordLosesAFill",
              "de.po",
              "msgstr \"Spieler {1} bei {2}\"",
              "msgstr \"Spieler {1} bei\"",
              {"de.po: online.player-at", "has other {n} than \"player {1} at {2}\""}},
        Fault{"OnlineWordNoneOfTheList",
              "trajekton.pot",
              "msgctxt \"online.watching\"",
              "msgctxt \"online.looking\"",
              {"online.looking is none of online play's words", "online.watching is missing"}},
        Fault{"OnlineWordsEnglishNotOnlinePlays",
              "trajekton.pot",
              "msgid \"watching {1}\"",
              "msgid \"looking at {1}\"",
              {"online.watching: its msgid is not \"watching {1}\""}}),
    [](const ::testing::TestParamInfo<Fault>& info) { return info.param.name; });

TEST(CatalogueTool, NeedsTheOriginalsCatalogue) {
  const PoCopy po;
  // The other languages and the template stay, so the failure comes from this one file being
  // absent.
  fs::remove(po.Po("cs.po"));
  const ShellOutput out = po.Generate();
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.text.find("there is no cs.po, the catalogue of the original's texts"),
            std::string::npos)
      << out.text;
}

// Adding a catalogue to the folder is enough to add a language: nothing else in the copy is
// edited, and all three outputs must carry it.
TEST(CatalogueTool, ALanguageIsOneFile) {
  const PoCopy po;
  std::string copy = ReadFile(po.Po("en.po"));
  const std::string from = "\"Language: en\\n\"";
  // The header has to agree with the new file name, or the generator would refuse it as in
  // HeaderNamesAnotherLanguage. If the line is not found, replace throws and the test fails.
  copy.replace(copy.find(from), from.size(), "\"Language: fr\\n\"");
  WriteFile(po.Po("fr.po"), copy);
  const ShellOutput out = po.Generate();
  ASSERT_EQ(out.status, 0) << out.text;
  // The new code must be sorted in between "en" and "sk", not appended.
  EXPECT_NE(ReadFile(po.Out("tables.cpp")).find(R"({"cs", "de", "en", "fr", "sk", })"),
            std::string::npos);
  EXPECT_NE(ReadFile(po.Out("actions.desktop")).find("Exec=trajekton --lang fr"),
            std::string::npos);
  // The name is still "English" because the text was copied unchanged, which shows that the words
  // come from the file and only the key from its language code.
  EXPECT_NE(ReadFile(po.Out("words.js")).find("\n\"fr\":{\"languageName\":\"English\","),
            std::string::npos);
}

TEST(CatalogueTool, UnreadablePoFile) {
  const PoCopy po;
  // The open quote is added at the end, so the entries before it remain well formed. The old text
  // is read in full before WriteFile empties the file.
  WriteFile(po.Po("sk.po"), ReadFile(po.Po("sk.po")) + "\nmsgid \"unterminated\n");
  const ShellOutput out = po.Generate();
  EXPECT_EQ(out.status, 1);
  // Only the file's name is required; the wording of the syntax error is left open.
  EXPECT_NE(out.text.find("sk.po"), std::string::npos) << out.text;
}

}  // namespace
