// SPDX-License-Identifier: GPL-2.0-or-later
// Online play's lines, English as src/net/ says them, in the player's language: found by their
// English, with what fills them said in the language too when it is online play's own.
#include "app/online_wording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(OnlineWording, LinesAreSaidInTheLanguageWithTheirAddressesAndReasons) {
  struct Case {
    std::string language;
    std::string english;
    std::string said;
  };
  const std::string url = "http://192.0.2.7:7000/k3m9x2qa";
  const std::vector<Case> cases = {
      {"de", "hosting " + url + " - waiting for player 2",
       "Gastgeber von " + url + " - wartet auf Spieler 2"},
      // A state in a state.
      {"de", "hosting " + url + " - player 2 left, the computer plays player 2",
       "Gastgeber von " + url + " - Spieler 2 ist gegangen, der Computer spielt Spieler 2"},
      {"cs", "hosting " + url + " - player 2 left, your keyboard plays both",
       "hostuje " + url + " - hráč 2 odešel, tvoje klávesnice hraje za oba"},
      {"sk", "player 2 at " + url, "hráč 2 na " + url},
      {"de", "the connection to " + url + " was lost; rejoining (42 s left)",
       "die Verbindung zu " + url + " ist verloren; neu verbinden (noch 42 s)"},
      {"de", "the connection to " + url + " was lost",
       "die Verbindung zu " + url + " ist verloren"},
      // Reasons after one another, each said; one of the network's own stays as it is.
      {"de",
       "the game at " + url +
           " was lost (the connection was lost; it could not rejoin within 60 s); it stops here",
       "das Spiel bei " + url +
           " ist verloren (die Verbindung ist verloren; kein Wiederverbinden binnen 60 s); es "
           "endet hier"},
      {"cs", "the game at " + url + " was lost (the connection was lost; the room is gone)",
       "hra na " + url + " se ztratila (spojení se ztratilo; místnost už neexistuje)"},
      {"cs", "the game at " + url + " was lost (silent for 15 s)",
       "hra na " + url + " se ztratila (silent for 15 s)"},
      // An address with the words of the line's end in it is still the address.
      {"de", "http://h:1/no-such-room: no such room (is the code right?)",
       "http://h:1/no-such-room: diesen Raum gibt es nicht (stimmt der Code?)"},
      {"sk", url + ": the room has its player already (--watch " + url + " watches the game)",
       url + ": miestnosť už má svojho hráča (--watch " + url + " hru sleduje)"},
      {"de",
       "the host at " + url +
           " runs version 0.9.0, this program is version 1.0.0: both "
           "sides must run the same version",
       "der Gastgeber bei " + url +
           " hat Version 0.9.0, diese Seite Version 1.0.0: beide Seiten "
           "brauchen dieselbe Version"},
      {"cs", "cannot find the address of no-such-host.example (no such name is known)",
       "nelze najít adresu no-such-host.example (takové jméno není známo)"},
      {"de", "cannot connect to " + url + ": the connection was refused (nothing listens there)",
       "keine Verbindung zu " + url + ": die Verbindung wurde abgewiesen (dort lauscht nichts)"},
      {"sk", "the certificate of localhost:7443 is for another name, not localhost",
       "certifikát localhost:7443 patrí inému menu, nie localhost"},
      // No entry: English as it came.
      {"de", "trajekton made this up", "trajekton made this up"},
      {"de", "hosting " + url, "hosting " + url},
      // English is the lines themselves.
      {"en", "player 2 at " + url, "player 2 at " + url},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language + ": " + c.english);
    EXPECT_EQ(CatalogueWording(c.language).Say(c.english), c.said);
  }
}

// Every entry, filled as online play fills it, is found again by its English: no entry's words
// hide another's, in any language.
TEST(OnlineWording, EveryEntryIsFoundByItsEnglishInEveryLanguage) {
  const std::string fills[] = {"http://h:7/abcdefgh", "2", "1.0.0"};
  for (const char* language : {"cs", "de", "en", "sk"}) {
    const CatalogueWording words(language);
    for (size_t w = 0; w < kWordCount; ++w) {
      std::string english(kWordsInEnglish[w]);
      std::string expected(words.Entry(static_cast<Word>(w)));
      for (int n = 3; n >= 1; --n) {
        const std::string mark = "{" + std::to_string(n) + "}";
        for (size_t at; (at = english.find(mark)) != std::string::npos;)
          english.replace(at, mark.size(), fills[n - 1]);
        for (size_t at; (at = expected.find(mark)) != std::string::npos;)
          expected.replace(at, mark.size(), fills[n - 1]);
      }
      SCOPED_TRACE(std::string(language) + ": " + english);
      EXPECT_EQ(words.Say(english), expected);
      if (std::string(language) != "en") {
        EXPECT_NE(expected, english);
      }
    }
  }
}

TEST(OnlineWording, TheBoxsTitleIsInTheLanguage) {
  EXPECT_EQ(CatalogueWording("de").Entry(Word::kEndingTitle), "das Spiel ist zu Ende");
  EXPECT_EQ(CatalogueWording("cs").Entry(Word::kEndingTitle), "hra skončila");
  EXPECT_EQ(CatalogueWording("xx").Entry(Word::kEndingTitle), "the game has ended");
}

}  // namespace
