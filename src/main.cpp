// The executable: reads the command line, then runs the program on the desktop's window.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "game/program.h"
#include "platform/sdl/sdl_backend.h"

namespace {

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int UsageError(const std::string& line) {
  Print(stderr, "trajekton: " + line + "\n" + std::string(kHelpHint) + "\n");
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine line = ParseCommandLine(args);
  if (!line.error.empty()) return UsageError(line.error);
  const Options& options = line.options;
  if (options.help) {
    Print(stdout, UsageText());
    return 0;
  }
  if (options.version) {
    Print(stdout, VersionText());
    return 0;
  }
  const auto backend = MakeSdlBackend({.fullscreen = options.fullscreen, .scale = options.scale});
  return RunProgram(*backend);
}
