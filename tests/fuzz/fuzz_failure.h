// SPDX-License-Identifier: GPL-2.0-or-later
// How a whole-program run from fuzz input reports a broken rule. Each executable that runs the
// entry function defines it: the libFuzzer target stops with a crash, so the input is saved; the
// replay test records a failure under the name of the input file and goes on.
#pragma once

#include <string>

void FuzzFailure(const std::string& what);
