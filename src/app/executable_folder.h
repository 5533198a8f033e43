// SPDX-License-Identifier: GPL-2.0-or-later
// Where the running program's file is, from which it finds what it ships beside itself (its
// network library, the page it gives browsers), never from the current directory.
#pragma once

#include <string>

// The folder of the running executable, without a trailing slash; "" when the system cannot say.
std::string ExecutableFolder();
