// SPDX-License-Identifier: GPL-2.0-or-later
// The whole program from start-up on, driven by a key stream made from the input, on the
// headless backend with its virtual clock: long step delays and waits cost no time.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/run_program_on.h"
#include "fuzz_failure.h"
#include "key_stream.h"
#include "platform/backend/backend.h"
#include "run_checker.h"
#include "scripted_backend.h"

// Inputs of any length are taken: the work of a run is bounded by its flights, not its keys (a run
// whose flights have taken kRunStepBudget steps is ended there; every flight up to then has been
// checked step by step).

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptedBackend backend;
  for (const PcKey key : KeysFromBytes(data, size)) backend.AddKey(key);
  RunChecker checker(backend, FuzzFailure);
  bool budgetSpent = false;
  CheckEveryWait(backend, checker, budgetSpent);
  const int exitCode = RunProgramOn(backend);
  // A run ends when the menu's quit key is read or when the program waits for a key after the
  // last one; nothing else may end it.
  if (budgetSpent || checker.failed()) return 0;
  if (exitCode != 0 && exitCode != kExitScriptEnded)
    FuzzFailure("the program ended with exit code " + std::to_string(exitCode));
  return 0;
}
