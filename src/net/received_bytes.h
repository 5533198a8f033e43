// SPDX-License-Identifier: GPL-2.0-or-later
// What the system has received on a TCP socket so far, for counting what a peer sends below the
// WebSocket library (its control frames, which the library answers by itself and reports to
// nobody). In a file of its own: the kernel's header that has the count cannot go together with
// the C library's, which the event loop's header brings.
#pragma once

#include <cstdint>

// The bytes received on the TCP socket `fd`; 0 when the system does not say.
uint64_t ReceivedBytes(int fd);
