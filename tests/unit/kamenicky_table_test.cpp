// SPDX-License-Identifier: GPL-2.0-or-later
// The code page table compiled into the program, against the reference table of the KEYBCS2
// code page kept as data beside the tests (byte, Unicode code point, name).

#include "platform/kamenicky_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(KamenickyTable, EveryByteMatchesTheReferenceTable) {
  std::ifstream in(KAMENICKY_TSV);
  ASSERT_TRUE(in) << "cannot read " << KAMENICKY_TSV;
  std::string line;
  int rows = 0;
  bool seen[256] = {};
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("byte", 0) == 0) continue;
    std::istringstream fields(line);
    std::string byteText, unicodeText;
    ASSERT_TRUE(fields >> byteText >> unicodeText) << line;
    ASSERT_EQ(unicodeText.rfind("U+", 0), 0u) << line;
    const int byte = std::stoi(byteText, nullptr, 16);
    const auto codePoint = static_cast<char32_t>(std::stoul(unicodeText.substr(2), nullptr, 16));
    ASSERT_TRUE(byte >= 0 && byte < 256) << line;
    EXPECT_FALSE(seen[byte]) << "byte listed twice: " << line;
    seen[byte] = true;
    EXPECT_EQ(kKeybcs2ToUnicode[byte], codePoint) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 256) << "the reference table lists every byte once";
}

}  // namespace
