// SPDX-License-Identifier: GPL-2.0-or-later
// frame_plug INTERFACE: the Ethernet frames of a network interface as a VDE cable's byte stream
// on standard input and output (each frame its length in two bytes, big-endian, then the frame),
// for joining a kernel's interface (one end of a veth pair) to a vde_switch through
// `dpipe vde_plug SWITCH = frame_plug INTERFACE`, where no tap device may be made.
#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frame_plug INTERFACE\n");
    return 2;
  }
  const int packets = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
  sockaddr_ll where{};
  where.sll_family = AF_PACKET;
  where.sll_protocol = htons(ETH_P_ALL);
  where.sll_ifindex = static_cast<int>(if_nametoindex(argv[1]));
  if (packets < 0 || where.sll_ifindex == 0 ||
      bind(packets, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    std::perror("frame_plug");
    return 1;
  }
  std::string stream;  // from standard input, not yet whole frames
  unsigned char frame[65536 + 2];
  for (;;) {
    pollfd fds[2] = {{packets, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) return 1;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return 0;  // the interface went
    if (fds[0].revents & POLLIN) {
      sockaddr_ll from{};
      socklen_t length = sizeof from;
      const ssize_t n =
          recvfrom(packets, frame + 2, 65536, 0, reinterpret_cast<sockaddr*>(&from), &length);
      // What this plug sent itself comes back as outgoing: only what the interface received
      // goes on.
      if (n > 0 && from.sll_pkttype != PACKET_OUTGOING) {
        frame[0] = static_cast<unsigned char>(n >> 8);
        frame[1] = static_cast<unsigned char>(n & 0xFF);
        if (!WriteAll(STDOUT_FILENO, frame, static_cast<size_t>(n) + 2)) return 0;
      }
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buffer[65536];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) return 0;
      stream.append(buffer, static_cast<size_t>(n));
      while (stream.size() >= 2) {
        const size_t size =
            static_cast<unsigned char>(stream[0]) << 8 | static_cast<unsigned char>(stream[1]);
        if (stream.size() < size + 2) break;
        send(packets, stream.data() + 2, size, 0);
        stream.erase(0, size + 2);
      }
    }
  }
}
