// SPDX-License-Identifier: GPL-2.0-or-later
// Texts are byte strings in the KEYBCS2 (Kamenický) code page, one byte a character, as the
// game's screens measure and centre them. Literals are written readably in UTF-8 and converted
// here at compile time: Kam("Zásah") is five bytes. A character the code page lacks does not
// compile.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/kamenicky_table.h"

namespace kam_detail {

// The byte that stands for `codePoint`, or -1 when the code page has none. ASCII maps to itself;
// the control range is never a character of a text.
constexpr int ByteFor(char32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<int>(codePoint);
  for (int byte = 0x80; byte < 0x100; ++byte)
    if (kKeybcs2ToUnicode[byte] == codePoint) return byte;
  return -1;
}

// Decodes one UTF-8 sequence starting at `text[i]`; advances `i` past it.
constexpr char32_t DecodeUtf8(const char* text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  ++i;
  for (; extra > 0; --extra, ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return cp;
}

void CharacterMissingFromCodePage();  // never defined: calling it at compile time fails the build

}  // namespace kam_detail

// A converted literal: at most as many bytes as the UTF-8 source.
template <std::size_t N>
struct KamText {
  char bytes[N] = {};
  std::size_t length = 0;

  constexpr std::string_view view() const { return {bytes, length}; }
  constexpr operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
};

template <std::size_t N>
consteval KamText<N> Kam(const char (&utf8)[N]) {
  KamText<N> out;
  std::size_t i = 0;
  while (i + 1 < N && utf8[i] != '\0') {
    const int byte = kam_detail::ByteFor(kam_detail::DecodeUtf8(utf8, i));
    if (byte < 0) kam_detail::CharacterMissingFromCodePage();
    out.bytes[out.length++] = static_cast<char>(byte);
  }
  return out;
}
