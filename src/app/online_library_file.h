// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop program's network part (online_library.h), opened when an online option asks for
// it: from the program's own library folder, found from where the running executable is (the
// package's /usr/lib/<multiarch>/trajekton beside /usr/games, the install's lib/trajekton beside
// bin/, or the executable's own folder in the build tree), never from the current directory or
// the loader's search path.
#pragma once

#include <string>

#include "net/online_library.h"

// The library's table, opened once for the process (and never closed: its threads may outlive
// any one link); nullptr with `error` set, one line, when it is missing or cannot be loaded.
const OnlineLibrary* LoadOnlineLibrary(std::string& error);
