// SPDX-License-Identifier: GPL-2.0-or-later
#include "key_stream.h"

#include <array>
#include <string_view>

namespace {

constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;

KeyToken Typed(std::string_view chars) {
  KeyToken token;
  for (const char c : chars) token.push_back({static_cast<uint8_t>(c), 0});
  return token;
}

KeyToken Extended(uint8_t scan) {
  return {{0, scan}};
}

// Keys without a character that a PC delivers (Alt+letters, function keys, the cursor block,
// Alt+digits), except the two whose scan codes read as "K" (Left, 75) and "k" (Alt+F4, 107) and
// F11, which the window keeps for itself. Several land on hotkeys: Home "G", PgUp "I", Right
// "M", Down "P", Ins "R", Del "S", Shift+F7 "Z", Alt+3 "z", Ctrl+F10 "g", Alt+F2 "i", Alt+F6 "m",
// Alt+F9 "p", Ctrl+Left "s"; Alt+B, Alt+N and Alt+M give "0", "1" and "2" to the aiming loop.
constexpr std::array<uint8_t, 94> kScanCodes = {
    15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  30,  31,  32,  33,  34,  35,  36,  37,
    38,  44,  45,  46,  47,  48,  49,  50,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  71,
    72,  73,  76,  77,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,
    94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 108, 109, 110, 111, 112, 113,
    115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132};

// Whole edits of the three menu fields (the extremes 0 and 999, an empty field, Backspace) and
// runs of aiming keys that carry speed and angle far in a few bytes.
constexpr std::string_view kMacros[] = {
    "g0\r",
    "g999",
    "g1\r",
    "g\r",
    "g20\r",
    "g9\b\b5\r",
    "G3\r",
    "m0\r",
    "m999",
    "m1\r",
    "M5\r",
    "m\r",
    "r0\r",
    "r999",
    "r1\r",
    "R\r",
    "r5\b\r",
    "z\r",
    "Z\r",
    "z8\r",
    "1111111111",
    "3333333333",
    "2222222222",
    "8888888888",
    "4444444444",
    "6666666666",
    "7777777777",
    "9999999999",
    "888888888888888888888888888888888888888888888",  // 45 degrees up: straight up from 45
};

// Byte value -> token; the values left after the vocabulary repeat the aiming keys and Enter, so
// that most of a random input plays.
const std::array<KeyToken, 256>& ByteTable() {
  static const std::array<KeyToken, 256> table = [] {
    std::array<KeyToken, 256> t;
    size_t next = 0;
    auto add = [&](KeyToken token) { t[next++] = std::move(token); };
    for (const char c : std::string_view("zZgGpPmMsSrRiI0123456789")) add(Typed({&c, 1}));
    add({{kEnter, 0}});
    add({{kBackspace, 0}});
    for (const char c : std::string_view(" axqn-.+$\n\t\x1b\x7f")) add(Typed({&c, 1}));
    for (const uint8_t c : {0xA0, 0xFE}) add({{c, 0}});  // KEYBCS2 "á" and the block character
    for (const uint8_t scan : kScanCodes) add(Extended(scan));
    for (const std::string_view macro : kMacros) add(Typed(macro));
    constexpr std::string_view kAimKeys = "12346789\r05";
    for (size_t i = 0; next < kQuitEscapeByte; ++i)
      add(Typed(kAimKeys.substr(i % kAimKeys.size(), 1)));
    t[kQuitEscapeByte] = {};  // never looked up: the escape is handled by the caller
    return t;
  }();
  return table;
}

const std::array<KeyToken, 4>& QuitTokens() {
  static const std::array<KeyToken, 4> quit = {Typed("k"), Typed("K"), Extended(75), Extended(107)};
  return quit;
}

}  // namespace

const KeyToken& TokenForByte(uint8_t byte) {
  return ByteTable()[byte];
}

const KeyToken& QuitToken(uint8_t selector) {
  return QuitTokens()[selector % 4];
}

std::vector<PcKey> KeysFromBytes(const uint8_t* data, size_t size) {
  std::vector<PcKey> keys;
  for (size_t i = 0; i < size; ++i) {
    const KeyToken* token = &TokenForByte(data[i]);
    if (data[i] == kQuitEscapeByte) {
      if (i + 1 == size) break;
      token = &QuitToken(data[++i]);
    }
    keys.insert(keys.end(), token->begin(), token->end());
  }
  return keys;
}

uint64_t SoakKeys::Draw() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

const KeyToken& SoakKeys::Next() {
  static const KeyToken kAim[] = {Typed("1"), Typed("2"), Typed("3"), Typed("4"), Typed("6"),
                                  Typed("7"), Typed("8"), Typed("9"), Typed("0"), Typed("5")};
  static const KeyToken kEnterKey = {{kEnter, 0}};
  static const KeyToken kStart[] = {Typed("z"), Typed("Z"), Extended(90), Extended(122)};
  static const KeyToken kToggles[] = {Typed("p"), Typed("P"),   Typed("s"),
                                      Typed("S"), Extended(80), Extended(83)};
  static const KeyToken kInfo[] = {Typed("i"), Typed("I"), Extended(73)};
  static const KeyToken kFieldKeys[] = {Typed("g"),   Typed("G"),   Typed("m"),
                                        Typed("M"),   Typed("r"),   Typed("R"),
                                        Extended(71), Extended(77), Extended(82)};

  // Parts per million of each kind of key.
  const uint64_t pick = Draw() % 1'000'000;
  if (pick < 2'000) return QuitToken(static_cast<uint8_t>(Draw()));
  if (pick < 700'000) return kAim[Draw() % std::size(kAim)];
  if (pick < 770'000) return kEnterKey;
  if (pick < 820'000) return kStart[Draw() % std::size(kStart)];
  if (pick < 840'000) return kToggles[Draw() % std::size(kToggles)];
  if (pick < 845'000) return kInfo[Draw() % std::size(kInfo)];
  if (pick < 865'000) {
    // A field edit: the hotkey, up to three random digits, sometimes a Backspace, then Enter
    // unless the field filled up and ended by itself.
    fieldEdit_ = kFieldKeys[Draw() % std::size(kFieldKeys)];
    const int digits = static_cast<int>(Draw() % 4);
    for (int d = 0; d < digits; ++d)
      fieldEdit_.push_back({static_cast<uint8_t>('0' + Draw() % 10), 0});
    if (Draw() % 8 == 0) fieldEdit_.push_back({kBackspace, 0});
    if (digits < 3) fieldEdit_.push_back({kEnter, 0});
    return fieldEdit_;
  }
  // Anything else of the vocabulary, quit keys excepted.
  return TokenForByte(static_cast<uint8_t>(Draw() % kQuitEscapeByte));
}
