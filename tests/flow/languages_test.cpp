// SPDX-License-Identifier: GPL-2.0-or-later
// The language changes the words and nothing else: the same keys play the same game in every
// language, setting for setting and shot for shot, with the tanks where they were.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "flow_support.h"
#include "game/texts.h"

namespace {

// What a player could read off the game at a wait, but the words: the settings, both players'
// values, the shell and the turn, and from the first match on the rows of the tanks and the
// ground (before it, the information screen has its last line there).
struct Moment {
  std::vector<int64_t> values;
  Picture field;
  bool operator==(const Moment&) const = default;
};

Moment Now() {
  const auto bits = [](double d) { return std::bit_cast<int64_t>(d); };
  Moment m;
  m.values = {bits(game.gravity), game.movementAllowed, game.traceStays, game.stepDelayMs,
              game.fuel,          game.activePlayer,    game.hit,        game.angle,
              bits(game.speed),   game.tankX,           game.shellX,     game.shellY,
              game.lastKey};
  for (int p = 1; p <= 2; ++p)
    m.values.insert(m.values.end(), {game.players[p].angle, bits(game.players[p].speed),
                                     game.players[p].tankX, game.players[p].fuel});
  if (game.blinkStep > 0) {
    const Picture screen = Snapshot();
    const int top = kPivotRow - static_cast<int>(kBarrelLengthPx);
    m.field.assign(screen.begin() + top * kScreenWidth, screen.end());
  }
  return m;
}

struct Played {
  std::vector<Moment> moments;  // one at every wait of the program
  int exitCode = 0;
};

// Settings changed in the menu (gravity, fuel, trace, pause), the information screen, then a
// match: player 1 drives left and fires long, player 2 drives right and fires short, player 1
// turns straight up and hits itself; back in the menu, K.
Played Play(std::string_view language) {
  ScriptedBackend backend;
  backend.Type("g7\rm99\rsr5\ri");
  backend.Type("z1111" + std::string(12, '9') + "\r");
  backend.Type("333" + std::string(8, '4') + std::string(3, '7') + "\r");
  backend.Type(std::string(45, '8') + "\rk");
  Played played;
  backend.onWait = [&] { played.moments.push_back(Now()); };
  played.exitCode = RunProgramOn(backend, language);
  return played;
}

TEST(Languages, TheSameKeysPlayTheSameGameInEveryLanguage) {
  const Played czech = Play(kOriginalLanguage);
  ASSERT_EQ(czech.exitCode, kExitQuit);
  ASSERT_TRUE(game.hit);
  ASSERT_EQ(game.gravity, 7.0);
  ASSERT_GT(czech.moments.size(), 100u);
  for (const std::string_view language : LanguageCodes()) {
    SCOPED_TRACE(language);
    const Played other = Play(language);
    EXPECT_EQ(other.exitCode, czech.exitCode);
    ASSERT_EQ(other.moments.size(), czech.moments.size());
    for (size_t i = 0; i < czech.moments.size(); ++i)
      ASSERT_TRUE(other.moments[i] == czech.moments[i]) << "at wait " << i;
  }
}

}  // namespace
