// The executable: the program on the desktop's window.
#include "game/program.h"
#include "platform/sdl/sdl_backend.h"

int main() {
  const auto backend = MakeSdlBackend();
  return RunProgram(*backend);
}
