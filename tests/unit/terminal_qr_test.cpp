// SPDX-License-Identifier: GPL-2.0-or-later
// The link's QR code in the terminal, read back module by module: what a scanner needs to find
// it (the quiet zone, the three finder patterns), and nothing for what cannot be encoded.
#include "app/terminal_qr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The modules the code's lines draw, true for dark, quiet zone and all.
std::vector<std::vector<bool>> Modules(const std::string& lines) {
  const std::string start = "\x1b[30;47m";
  const std::string end = "\x1b[0m\n";
  std::vector<std::vector<bool>> rows;
  for (size_t at = 0; at < lines.size();) {
    EXPECT_EQ(lines.compare(at, start.size(), start), 0) << "a line without its colours";
    at += start.size();
    const size_t stop = lines.find(end, at);
    if (stop == std::string::npos) break;
    std::vector<bool> upper, lower;
    for (size_t i = at; i < stop;) {
      const std::string glyph = lines[i] == ' ' ? " " : lines.substr(i, 3);
      i += glyph.size();
      upper.push_back(glyph == "\u2588" || glyph == "\u2580");
      lower.push_back(glyph == "\u2588" || glyph == "\u2584");
      EXPECT_TRUE(glyph == " " || upper.back() || lower.back()) << "not a half block";
    }
    rows.push_back(upper);
    rows.push_back(lower);
    at = stop + end.size();
  }
  return rows;
}

// A finder pattern with its top left corner at (x, y): a dark 7x7 ring, a light ring, a dark 3x3.
bool FinderAt(const std::vector<std::vector<bool>>& m, int x, int y) {
  for (int dy = 0; dy < 7; ++dy)
    for (int dx = 0; dx < 7; ++dx) {
      const bool ring = dx == 0 || dy == 0 || dx == 6 || dy == 6;
      const bool centre = dx >= 2 && dx <= 4 && dy >= 2 && dy <= 4;
      if (m[y + dy][x + dx] != (ring || centre)) return false;
    }
  return true;
}

TEST(TerminalQrCode, HasItsQuietZoneAndThreeFinderPatterns) {
  const std::vector<std::string> links = {"http://192.168.1.20:7000/k3m9x2qa",
                                          "https://relay.example.org/watch/pq7tz2mh"};
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    const auto m = Modules(TerminalQrCode(link));
    ASSERT_GE(m.size(), 21u + 8u);
    const int side = static_cast<int>(m.front().size());
    const int code = side - 8;  // 4 light modules each side
    ASSERT_EQ((code - 17) % 4, 0) << "not the side of a QR version: " << code;
    for (int y = 0; y < static_cast<int>(m.size()); ++y) {
      ASSERT_EQ(static_cast<int>(m[y].size()), side);
      for (int x = 0; x < side; ++x) {
        if (x < 4 || y < 4 || x >= 4 + code || y >= 4 + code) {
          ASSERT_FALSE(m[y][x]) << "quiet zone dark at " << x << "," << y;
        }
      }
    }
    EXPECT_TRUE(FinderAt(m, 4, 4));
    EXPECT_TRUE(FinderAt(m, 4 + code - 7, 4));
    EXPECT_TRUE(FinderAt(m, 4, 4 + code - 7));
    EXPECT_FALSE(FinderAt(m, 4 + code - 7, 4 + code - 7)) << "a fourth corner";
  }
  EXPECT_NE(TerminalQrCode(links[0]), TerminalQrCode(links[1]));
}

TEST(TerminalQrCode, TooLongToEncodeGivesNothing) {
  EXPECT_EQ(TerminalQrCode(std::string(5000, 'x')), "");
}

}  // namespace
