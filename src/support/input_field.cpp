// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/input_field.h"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/text.h"

namespace {

constexpr int kFieldPositions = 128;  // positions 1..maxLen + 1 are used
constexpr int kCellWidthPx = 8;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void DrawCell(int16_t x, int16_t y, int position, uint8_t c) {
  const char text[1] = {static_cast<char>(c)};
  OutTextXY(x + kCellWidthPx * position, y, std::string_view(text, 1));
}

}  // namespace

std::string ReadFieldAt(int16_t x, int16_t y, int16_t maxLen, int colour, int eraseColour,
                        bool allowLetters) {
  // No caller passes anything else: a wrong length is a programming error, not input.
  if (maxLen < 1 || maxLen >= kFieldPositions)
    throw std::invalid_argument("ReadFieldAt: maxLen must lie in 1..127, got " +
                                std::to_string(maxLen));
  std::array<uint8_t, kFieldPositions + 1> field{};  // index 0 unused: positions count from 1
  int position = 1;
  for (;;) {
    // Each character is judged by itself, so a key without a character comes as a 0, which is
    // ignored, and then its scan code, which counts like a typed character.
    const uint8_t key = ReadKey();
    field[position] = key;
    if (IsDigit(key) || (allowLetters && IsLetter(key))) {
      SetColor(colour);
      DrawCell(x, y, position, key);
      ++position;
    } else if (key == kBackspace && position > 1) {
      // Drawing the character again in the background colour removes exactly its pixels.
      --position;
      SetColor(eraseColour);
      DrawCell(x, y, position, field[position]);
      SetColor(colour);
    }
    if (key == kEnter || position == maxLen + 1) break;
  }
  return std::string(reinterpret_cast<const char*>(&field[1]), position - 1);
}
