// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a recording from its file, as --replay does; the recorder creates its file itself.
#pragma once

#include <string>

#include "recording/recording.h"

// The recording at `path`; false with `error` set to one line naming the file (and the line where
// it goes wrong) when it cannot be read or is not a whole recording.
bool LoadRecording(const std::string& path, Recording& recording, std::string& error);
