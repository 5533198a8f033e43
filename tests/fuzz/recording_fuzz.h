// SPDX-License-Identifier: GPL-2.0-or-later
// The recording parser and the replayer fed arbitrary files.
#pragma once

#include <cstddef>
#include <cstdint>

// Parses `data` as a recording: a broken one must be refused with a line of its own and a reason;
// a well-formed one is replayed headless to its end (or a step budget), which must end in a
// verdict. Faults go to FuzzFailure. Returns -1 for inputs not worth keeping.
int FuzzRecording(const uint8_t* data, size_t size);
