// SPDX-License-Identifier: GPL-2.0-or-later
// Why a connection could not be made, found on loopback alone (a name that has no address is the
// e2e tests', in a network namespace of their own, where no name server can be asked).
#include "net/connect_failure.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback port bound and not listening: a connection to it is refused.
struct ClosedPort {
  ClosedPort() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port = ntohs(address.sin_port);
  }
  ~ClosedPort() { close(fd); }
  int fd = -1;
  int port = 0;
};

// A loopback port that listens: it can be reached.
struct OpenPort : ClosedPort {
  OpenPort() { ok = port != 0 && listen(fd, 1) == 0; }
  bool ok = false;
};

TEST(ConnectFailure, ARefusedPortIsSaidSoAndAReachableOneGivesNoReason) {
  const ClosedPort closed;
  ASSERT_NE(closed.port, 0);
  const ConnectFailure refused = WhyNoConnection("127.0.0.1", closed.port, 5000);
  EXPECT_FALSE(refused.noAddress);
  EXPECT_EQ(refused.why, "the connection was refused (nothing listens there)");

  const OpenPort open;
  ASSERT_TRUE(open.ok);
  const ConnectFailure reached = WhyNoConnection("127.0.0.1", open.port, 5000);
  EXPECT_FALSE(reached.noAddress);
  EXPECT_EQ(reached.why, "");
}

}  // namespace
