// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/executable_folder.h"

#include <unistd.h>

#include <array>
#include <string_view>

// Reads the link /proc/self/exe, whose text readlink leaves unterminated, so the returned length
// bounds the path before it is cut at its last slash.
std::string ExecutableFolder() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return "";
  const std::string_view whole(path.data(), static_cast<size_t>(length));
  return std::string(whole.substr(0, whole.rfind('/')));
}
