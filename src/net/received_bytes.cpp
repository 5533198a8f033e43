// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/received_bytes.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

// Asks for TCP_INFO; a kernel whose shorter struct ends before the byte count gives 0, just as a
// failed call does.
uint64_t ReceivedBytes(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
    return 0;
  return info.tcpi_bytes_received;
}
