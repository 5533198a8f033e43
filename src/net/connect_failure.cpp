// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/connect_failure.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace {

std::string NameFailure(int status) {
  switch (status) {
    case EAI_NONAME:
      return "no such name is known";
    case EAI_AGAIN:
    case EAI_FAIL:
      return "no name server answered";
    default:
      return gai_strerror(status);
  }
}

// What the system says of one attempt at `address`: an errno, 0 when it connected. A blocking
// connection with a time limit for its sending: one that takes longer ends as unfinished.
int Attempt(const addrinfo& address, int timeoutMs) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return errno;
  const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  int error = connect(fd, address.ai_addr, address.ai_addrlen) == 0 ? 0 : errno;
  if (error == EINPROGRESS || error == EAGAIN) error = ETIMEDOUT;
  close(fd);
  return error;
}

std::string AttemptFailure(int error) {
  switch (error) {
    case ECONNREFUSED:
      return "the connection was refused (nothing listens there)";
    case ETIMEDOUT:
      return "the connection timed out";
    case ENETUNREACH:
    case EHOSTUNREACH:
      return "the network has no route there";
    default:
      return "";
  }
}

}  // namespace

ConnectFailure WhyNoConnection(const std::string& host, int port, int timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (status != 0) return {true, NameFailure(status)};
  // The first address's reason that is one, as the library tries them in this order too.
  ConnectFailure failure;
  for (const addrinfo* a = found; a && failure.why.empty(); a = a->ai_next) {
    const int error = Attempt(*a, timeoutMs);
    if (error == 0) break;  // reached now: the library failed for another reason
    failure.why = AttemptFailure(error);
  }
  freeaddrinfo(found);
  return failure;
}
