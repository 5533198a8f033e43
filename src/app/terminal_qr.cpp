// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/terminal_qr.h"

#include <qrencode.h>

#include <memory>
#include <string>

namespace {

// Light modules around the code, as the standard asks.
constexpr int kQuietModules = 4;

}  // namespace

std::string TerminalQrCode(std::string_view text) {
  const std::string copy(text);
  // Medium error correction: a screen photographed at an angle still reads.
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(copy.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  if (!code) return {};
  const int width = code->width;
  const auto dark = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= width) return false;
    return (code->data[y * width + x] & 1) != 0;
  };
  std::string lines;
  // Black on white; each character is the module above (its upper half) and the one below.
  for (int y = -kQuietModules; y < width + kQuietModules; y += 2) {
    lines += "\x1b[30;47m";
    for (int x = -kQuietModules; x < width + kQuietModules; ++x) {
      const bool upper = dark(x, y);
      const bool lower = dark(x, y + 1);
      lines += upper && lower ? "\u2588" : upper ? "\u2580" : lower ? "\u2584" : " ";
    }
    lines += "\x1b[0m\n";
  }
  return lines;
}
