// SPDX-License-Identifier: GPL-2.0-or-later
// Every text the game shows and where it stands: the one list that the screens draw from, that
// names the entries of the language catalogues (po/*.po, by their msgctxt) and that the
// catalogues' generator (tools/gen_catalogue.cpp) and the tests check each translation against.
// A text's place is its font, size, justification and anchor, the moments it is on the screen,
// and what else its line carries; a translation must fit it without touching any other text.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/duel.h"
#include "platform/graphics_constants.h"
#include "platform/kamenicky.h"
#include "platform/screen.h"

enum class TextId : uint8_t {
  kLogoName,
  kLogoProduction,
  kTitleName,
  kTitleOr,
  kTitleSubtitle,
  kMenuStart,
  kMenuGravity,
  kMenuMovement,
  kMenuMovementOn,
  kMenuMovementOff,
  kMenuFuel,
  kMenuTrace,
  kMenuTraceOn,
  kMenuTraceOff,
  kMenuDelay,
  kMenuInfo,
  kMenuQuit,
  kInfoHeader,
  kInfoDrive,
  kInfoAngle,
  kInfoTenth,
  kInfoWhole,
  kInfoFire,
  kInfoLeave,
  kInfoPressAnyKey,
  kInfoCredits,
  kInfoAuthor,
  kInfoContact,
  kInfoEmailLabel,
  kInfoFidoNetLabel,
  kInfoPechNetLabel,
  kInfoSysOpLabel,
  kInfoEmail,
  kInfoFidoNet,
  kInfoPechNet,
  kInfoBoard,
  kHudAngle,
  kHudSpeed,
  kHudFuel,
  kHudGravity,
  kMatchFight,
  kFlightWait,
  kHitBanner,
};
inline constexpr size_t kTextCount = static_cast<size_t>(TextId::kHitBanner) + 1;

// The moments of the game a text is on the screen; two texts shown at a common moment must not
// touch.
enum Moment : uint8_t {
  kAtLogo = 1 << 0,
  kAtTitle = 1 << 1,
  kInMenu = 1 << 2,
  kOnInfoScreen = 1 << 3,
  kAtMatchStart = 1 << 4,  // "Fight" blinking
  kWhileAiming = 1 << 5,
  kInFlight = 1 << 6,
  kAtHit = 1 << 7,  // the banner
};
inline constexpr uint8_t kDuringMatch = kAtMatchStart | kWhileAiming | kInFlight | kAtHit;

// The menu marks a line's key letter in its catalogue text by this character in front of it.
inline constexpr char kKeyMark = '&';
// The text as the screen shows it: without the menu's key mark.
inline std::string WithoutKeyMark(std::string_view text) {
  std::string shown(text);
  std::erase(shown, kKeyMark);
  return shown;
}

// Each line of the information screen's key legend, its header too, is this many characters
// long, so that centred they line up as one block.
inline constexpr size_t kLegendLength = 29;

// What a place asks of its text beyond fitting.
enum class TextRule : uint8_t {
  kPlain,       // no key mark
  kMenuKey,     // exactly one key mark, in front of the line's key letter (either case)
  kLegendLine,  // kLegendLength characters; its first characters (the keys) are `fixedStart`
  kSwitchWord,  // a state word drawn right after the label `follows`
};

struct TextPlace {
  std::string_view name;  // the entry's msgctxt in the catalogues
  uint8_t shown = 0;      // Moment bits
  int font = kDefaultFont;
  int charSize = 1;
  int horizontal = kLeftText;  // vertically every text is centred on y
  int x = 0;
  int y = 0;
  TextRule rule = TextRule::kPlain;
  char key = 0;                 // kMenuKey: the letter the menu acts on
  std::string_view fixedStart;  // kLegendLine: the keys and the dash, as the original has them
  // The widest value the screen draws right after the text on its line (a menu setting).
  std::string_view widestValue;
  TextId follows = TextId::kLogoName;  // kSwitchWord: its label
};

namespace text_places_detail {

inline constexpr int kMenuX = 50;

constexpr TextPlace At(std::string_view name, uint8_t shown, int horizontal, int x, int y) {
  TextPlace place;
  place.name = name;
  place.shown = shown;
  place.horizontal = horizontal;
  place.x = x;
  place.y = y;
  return place;
}
constexpr TextPlace Stroked(std::string_view name, uint8_t shown, int font, int charSize, int y) {
  TextPlace place = At(name, shown, kCenterText, 320, y);
  place.font = font;
  place.charSize = charSize;
  return place;
}
constexpr TextPlace MenuLine(std::string_view name, int y, char key,
                             std::string_view widestValue = {}) {
  TextPlace place = At(name, kInMenu, kLeftText, kMenuX, y);
  place.rule = TextRule::kMenuKey;
  place.key = key;
  place.widestValue = widestValue;
  return place;
}
constexpr TextPlace SwitchWord(std::string_view name, TextId label) {
  TextPlace place = At(name, kInMenu, kLeftText, 0, 0);
  place.rule = TextRule::kSwitchWord;
  place.follows = label;
  return place;
}
constexpr TextPlace Legend(std::string_view name, int x, int y, std::string_view keys) {
  TextPlace place = At(name, kOnInfoScreen, kCenterText, x, y);
  place.rule = TextRule::kLegendLine;
  place.fixedStart = keys;
  return place;
}
constexpr TextPlace Centred(std::string_view name, uint8_t shown, int x, int y) {
  return At(name, shown, kCenterText, x, y);
}
constexpr TextPlace Left(std::string_view name, uint8_t shown, int x, int y) {
  return At(name, shown, kLeftText, x, y);
}

}  // namespace text_places_detail

// Indexed by TextId.
inline constexpr std::array<TextPlace, kTextCount> kTextPlaces = [] {
  using namespace text_places_detail;
  return std::array<TextPlace, kTextCount>{
      Stroked("logo.name", kAtLogo, kTriplexFont, 9, 100),
      Stroked("logo.production", kAtLogo, kTriplexFont, 3, 180),
      Stroked("title.name", kAtTitle, kSansSerifFont, 8, 120),
      Stroked("title.or", kAtTitle, kSmallFont, 4, 195),
      Stroked("title.subtitle", kAtTitle, kSmallFont, 6, 220),
      MenuLine("menu.start", 50, 'Z'),
      MenuLine("menu.gravity", 60, 'G', "999.0"),
      MenuLine("menu.movement", 70, 'P'),
      SwitchWord("menu.movement.on", TextId::kMenuMovement),
      SwitchWord("menu.movement.off", TextId::kMenuMovement),
      MenuLine("menu.fuel", 80, 'M', "999"),
      MenuLine("menu.trace", 90, 'S'),
      SwitchWord("menu.trace.on", TextId::kMenuTrace),
      SwitchWord("menu.trace.off", TextId::kMenuTrace),
      MenuLine("menu.delay", 100, 'R', "999"),
      MenuLine("menu.info", 110, 'I'),
      MenuLine("menu.quit", 130, 'K'),
      // The header stands 25 pixels left of the legend's block.
      Legend("info.header", 295, 15, {}),
      Legend("info.keys.drive", 320, 25, "1, 3    - "),
      Legend("info.keys.angle", 320, 35, "2, 8    - "),
      Legend("info.keys.tenth", 320, 45, "4, 6    - "),
      Legend("info.keys.whole", 320, 55, "7, 9    - "),
      Legend("info.keys.fire", 320, 65, "Enter   - "),
      Legend("info.keys.leave", 320, 75, "K       - "),
      Centred("info.press-any-key", kOnInfoScreen, 320, 450),
      Centred("info.credits", kOnInfoScreen, 320, 200),
      Centred("info.author", kOnInfoScreen, 320, 210),
      Centred("info.contact", kOnInfoScreen, 240, 230),
      Left("info.email.label", kOnInfoScreen, 240, 240),
      Left("info.fidonet.label", kOnInfoScreen, 240, 250),
      Left("info.pechnet.label", kOnInfoScreen, 240, 260),
      Left("info.sysop.label", kOnInfoScreen, 240, 270),
      Left("info.email", kOnInfoScreen, 312, 240),
      Left("info.fidonet", kOnInfoScreen, 312, 250),
      Left("info.pechnet", kOnInfoScreen, 312, 260),
      Left("info.board", kOnInfoScreen, 312, 270),
      Left("hud.angle", kDuringMatch, kHudLabelColumnPx, 10),
      Left("hud.speed", kDuringMatch, kHudLabelColumnPx, 20),
      Left("hud.fuel", kDuringMatch, kHudLabelColumnPx, 30),
      Left("hud.gravity", kDuringMatch, kHudLabelColumnPx, 40),
      Stroked("match.fight", kAtMatchStart, kGothicFont, 9, 200),
      Left("flight.wait", kInFlight, 580, 10),
      Stroked("hit.banner", kAtHit, kGothicFont, 9, 240),
  };
}();

constexpr const TextPlace& PlaceOf(TextId id) {
  return kTextPlaces[static_cast<size_t>(id)];
}

// The head-up display's rows: each label, its value from kHudValueColumnPx on, and from
// kHudUnitColumn (in characters of the label's line) the unit, the same in every language.
inline constexpr int kHudUnitColumn = 15;
inline constexpr auto kHudAngleUnit = Kam("°  (0÷90°)");
inline constexpr auto kHudSpeedUnit = Kam("m/s");
inline constexpr auto kHudGravityUnit = Kam("m/s²");

// What the screens draw beside the catalogue's texts, which no text may touch either: an
// inclusive pixel box and the moments it is there.
struct ReservedArea {
  std::string_view what;
  uint8_t shown = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};

namespace text_places_detail {

constexpr int kCharPx = 8;
constexpr int kUnitX = kHudLabelColumnPx + kHudUnitColumn * kCharPx;

constexpr ReservedArea HudRow(std::string_view what, int y, int endX) {
  ReservedArea area;
  area.what = what;
  area.shown = kDuringMatch;
  area.left = kHudValueColumnPx;
  area.top = y - 4;
  area.right = endX - 1;
  area.bottom = y + 3;
  return area;
}

}  // namespace text_places_detail

inline constexpr std::array<ReservedArea, 5> kReservedAreas = [] {
  using namespace text_places_detail;
  return std::array<ReservedArea, 5>{
      // The values (five characters, as much as the boxes cleared after a shot) and the units.
      HudRow("the angle and its unit", 10,
             kUnitX + kCharPx * static_cast<int>(kHudAngleUnit.view().size())),
      HudRow("the speed and its unit", 20,
             kUnitX + kCharPx * static_cast<int>(kHudSpeedUnit.view().size())),
      HudRow("the fuel", 30, kUnitX),
      HudRow("the gravity and its unit", 40,
             kUnitX + kCharPx * static_cast<int>(kHudGravityUnit.view().size())),
      // The ground line and the tanks on it, up to the tip of a barrel pointing straight up.
      [] {
        ReservedArea area;
        area.what = "the tanks and the ground";
        area.shown = kDuringMatch;
        area.top = kPivotRow - static_cast<int>(kBarrelLengthPx);
        area.right = kScreenWidth - 1;
        area.bottom = kGroundRow;
        return area;
      }(),
  };
}();
