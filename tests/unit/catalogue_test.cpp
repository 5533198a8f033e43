// SPDX-License-Identifier: GPL-2.0-or-later
// The text catalogues compiled into the game: every entry of every language present, in the code
// page; the Czech one the old program's texts byte for byte; the menu's keys the same letters in
// every language. Whether they fit the screens: text_fit_test.cpp.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue_of.h"
#include "every_language.h"
#include "game/text_places.h"
#include "game/texts.h"
#include "headless_machine.h"
#include "platform/kamenicky.h"
#include "platform/text.h"

namespace {

// The fixture runs the check once for each entry of the language under test and traces the entry's
// name and text, so a failure says which one it was.
TEST_P(LanguageCatalogue, EveryEntryIsThereInTheCodePage) {
  ForEveryEntry([](const TextPlace&, std::string_view text, const auto&) {
    // The loop below makes no check at all on an empty text, so emptiness is tested on its own.
    EXPECT_FALSE(text.empty());
    for (const char c : text) {
      // Where plain char is signed, a code page byte such as 0x80 would be negative and fail both
      // ranges.
      const auto byte = static_cast<unsigned char>(c);
      // Printable ASCII or one of the code page's own characters; no control codes.
      EXPECT_TRUE((byte >= 0x20 && byte < 0x7F) || byte >= 0x80) << "byte " << int(byte);
    }
  });
}

// The expected key comes from the one table of places that all languages share, which holds a menu
// line to the same letter in each of them.
TEST_P(LanguageCatalogue, OnlyMenuLinesMarkTheirKeys) {
  ForEveryEntry([](const TextPlace& place, std::string_view text, const auto&) {
    const size_t mark = text.find(kKeyMark);
    if (place.rule != TextRule::kMenuKey) {
      EXPECT_EQ(mark, std::string_view::npos);
      return;
    }
    // A mark that ends the text has no letter after it. ASSERT leaves the lambda before the next
    // line indexes past the end; the fixture's loop still goes on to the next entry.
    ASSERT_LT(mark + 1, text.size());
    // Only the catalogue's letter is raised, so a text may write its key in either case while
    // place.key has to be a capital.
    EXPECT_EQ(std::toupper(static_cast<unsigned char>(text[mark + 1])), place.key);
    EXPECT_EQ(text.find(kKeyMark, mark + 1), std::string_view::npos);
  });
}

// The list is taken from LanguageCodes(), so a new catalogue is tested without a change here.
// GoogleTest accepts only letters, digits and underscores in these names, and no duplicates.
INSTANTIATE_TEST_SUITE_P(EveryLanguage, LanguageCatalogue, ::testing::ValuesIn(EveryLanguage()),
                         LanguageOfTest);

// Tests that name their languages themselves and so run once, without a parameter.
class Catalogues : public HeadlessMachineTest {};

TEST_F(Catalogues, TheOriginalsLanguageComesFirst) {
  const auto codes = LanguageCodes();
  ASSERT_GE(codes.size(), 4u);
  EXPECT_EQ(codes[0], "cs");
  for (const std::string_view code : {"de", "en", "sk"}) EXPECT_TRUE(IsLanguage(code)) << code;
  // The scope test below also uses this code as an unknown one, so a French catalogue would mean
  // changing both.
  EXPECT_FALSE(IsLanguage("fr"));
  EXPECT_FALSE(IsLanguage(""));
}

// The screens as the old program drew them: each text byte for byte, each menu line's key letter
// its first character.
TEST_F(Catalogues, CzechIsTheOldProgramsTexts) {
  // The comparison is exact, so spelling and trailing spaces count. The strings own their bytes
  // because the Kam temporaries end with the table's initialiser.
  const struct {
    TextId id;
    std::string shown;
  } kOriginal[] = {
      {TextId::kLogoName, "QVAR"},
      {TextId::kLogoProduction, "production"},
      {TextId::kTitleName, "Trajekton"},
      {TextId::kTitleOr, "aneb"},
      {TextId::kTitleSubtitle, Kam("Seminární práce z Plonkev").str()},
      {TextId::kMenuStart, "Zacit"},
      {TextId::kMenuGravity, "Gravitace: "},
      {TextId::kMenuMovement, "Pohyb tanku "},
      {TextId::kMenuMovementOn, "umoznen"},
      {TextId::kMenuMovementOff, "zakazan"},
      {TextId::kMenuFuel, "Mnozstvi paliva: "},
      {TextId::kMenuTrace, "Stopa po strele "},
      {TextId::kMenuTraceOn, "zustava"},
      {TextId::kMenuTraceOff, "mizi"},
      {TextId::kMenuDelay, "Rychlost: "},
      {TextId::kMenuInfo, "Informace"},
      {TextId::kMenuQuit, "Konec"},
      {TextId::kInfoHeader, "Ovladani je na Keypadu:      "},
      {TextId::kInfoDrive, "1, 3    - dopredu, dozdu     "},
      {TextId::kInfoAngle, "2, 8    - plus, minus uhel   "},
      {TextId::kInfoTenth, "4, 6    - plus, minus 0.1 m/s"},
      {TextId::kInfoWhole, "7, 9    - plus, minus 1 m/s  "},
      {TextId::kInfoFire, "Enter   - vystrel            "},
      {TextId::kInfoLeave, "K       - konec              "},
      {TextId::kInfoPressAnyKey, Kam("∙■[ Zmackni cokoliv ]■∙").str()},
      {TextId::kInfoCredits, "Programator, grafika, betatester"},
      {TextId::kInfoAuthor, "Pelikvar"},
      {TextId::kInfoContact, "Kontakt"},
      {TextId::kInfoEmailLabel, "Email:"},
      {TextId::kInfoFidoNetLabel, "FidoNet:"},
      {TextId::kInfoPechNetLabel, "PechNet:"},
      {TextId::kInfoSysOpLabel, "SysOp"},
      {TextId::kInfoEmail, "pelikvar@qvar.example"},
      {TextId::kInfoFidoNet, "2:421/77"},
      {TextId::kInfoPechNet, "92:800/12"},
      {TextId::kInfoBoard, Kam("Trajekt BBS ≈ 0612-345678").str()},
      {TextId::kHudAngle, "Uhel:"},
      {TextId::kHudSpeed, "Rychlost:"},
      {TextId::kHudFuel, "Paliva:"},
      {TextId::kHudGravity, "Tize:"},
      {TextId::kMatchFight, "Fight"},
      {TextId::kFlightWait, "Cekej"},
      {TextId::kHitBanner, Kam("Zásah").str()},
  };
  // A new TextId without a row stops the build. Only the number is compared, so each id must be
  // listed once.
  static_assert(std::size(kOriginal) == kTextCount);
  const auto czech = CatalogueOf("cs");
  for (const auto& [id, shown] : kOriginal) {
    // CatalogueOf stores each text at its id's value, so the rows may stand in any order.
    const std::string_view text = czech[static_cast<size_t>(id)];
    SCOPED_TRACE(PlaceOf(id).name);
    EXPECT_EQ(WithoutKeyMark(text), shown);
    if (PlaceOf(id).rule == TextRule::kMenuKey) {
      // For kMenuStart the catalogue holds the mark and then "Zacit": the mark is at 0, and the
      // text without it equals the row.
      EXPECT_EQ(text.find(kKeyMark), 0u);
    }
  }
  // The head-up display's units, the same in every language, complete its lines as they were.
  EXPECT_EQ(std::string("Uhel:          ") + kHudAngleUnit.str(),
            Kam("Uhel:          °  (0÷90°)").str());
  // Each label is padded to 15 columns, here 9 characters and 6 spaces, so the three units line
  // up.
  EXPECT_EQ(std::string("Rychlost:      ") + kHudSpeedUnit.str(), "Rychlost:      m/s");
  EXPECT_EQ(std::string("Tize:          ") + kHudGravityUnit.str(),
            Kam("Tize:          m/s²").str());
}

TEST_F(Catalogues, ALanguageHoldsWhileItsScopeLasts) {
  EXPECT_EQ(Text(TextId::kFlightWait), "Cekej");
  {
    // The scope needs a name: an unnamed temporary would end at the semicolon, before the text is
    // read.
    const LanguageScope english("en");
    EXPECT_EQ(Text(TextId::kFlightWait), "Wait");
    {
      const LanguageScope german("de");
      EXPECT_EQ(Text(TextId::kFlightWait), "Warte");
    }
    // The inner scope gives back the language it found, English, and not the default.
    EXPECT_EQ(Text(TextId::kFlightWait), "Wait");
    // An unknown code selects Czech even while English is in force. The two scopes then end in
    // reverse order, which leaves Czech again.
    const LanguageScope unknown("fr");
    EXPECT_EQ(Text(TextId::kFlightWait), "Cekej");
  }
  EXPECT_EQ(Text(TextId::kFlightWait), "Cekej");
}

}  // namespace
