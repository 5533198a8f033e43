// SPDX-License-Identifier: GPL-2.0-or-later
// A shell command run to its end, for the tests that drive the build's own programs and tools.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct ShellOutput {
  int status = -1;  // exit status, -1 when the command did not exit normally
  std::string text;
};

// `command` through sh; its standard output and error together.
inline ShellOutput Shell(const std::string& command) {
  ShellOutput out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
  const int raw = pclose(pipe);
  out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}
