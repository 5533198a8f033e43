// The executable: the program on the desktop's window.
#include "platform/sdl/sdl_backend.h"
#include "run_program_on.h"

int main() {
  const auto backend = MakeSdlBackend();
  return RunProgramOn(*backend);
}
