// SPDX-License-Identifier: GPL-2.0-or-later
#include "cut_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace e2e {
namespace {

// Port 0 leaves the choice of a free port to the kernel, for the listener and for a chosen source
// address alike.
sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// What `from` has, sent on to `to`; false once either end has gone.
bool Pass(int from, int to) {
  char buffer[16384];
  // Without MSG_DONTWAIT a socket with nothing to read would block the forwarding thread; here it
  // counts as still open. A result of 0 is the peer's orderly close and ends the pair.
  const ssize_t n = recv(from, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  if (n <= 0) return false;
  ssize_t done = 0;
  while (done < n) {
    // A send may take only part: of 1000 bytes it may accept 600, and the next round sends the
    // other 400. MSG_NOSIGNAL turns a vanished receiver into an error instead of a SIGPIPE that
    // would end the test.
    const ssize_t sent = send(to, buffer + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += sent;
  }
  return true;
}

}  // namespace

// If any step fails, port() stays 0 and no thread starts. The thread comes last because Run() uses
// the listener at once.
CutLink::CutLink(int toPort, std::string from) : toPort_(toPort), from_(std::move(from)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

// The thread is joined first, so it can add no pair after Cut() and never polls a closed listener.
CutLink::~CutLink() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  Cut();
  if (listener_ >= 0) close(listener_);
}

int CutLink::Cut() {
  const std::lock_guard lock(mutex_);
  // Counts pairs, not sockets: one forwarded connection gives 1 though two descriptors are closed.
  const int count = static_cast<int>(pairs_.size());
  for (const auto& [a, b] : pairs_) {
    shutdown(a, SHUT_RDWR);
    shutdown(b, SHUT_RDWR);
    close(a);
    close(b);
  }
  pairs_.clear();
  return count;
}

void CutLink::Run() {
  while (!stopping_) {
    std::vector<pollfd> polled{{listener_, POLLIN, 0}};
    {
      // The lock covers only the copying, so Cut() need not wait for the poll.
      const std::lock_guard lock(mutex_);
      for (const auto& [a, b] : pairs_) {
        polled.push_back({a, POLLIN, 0});
        polled.push_back({b, POLLIN, 0});
      }
    }
    // Wakes at least every 50 ms to see a cut or the end.
    if (poll(polled.data(), polled.size(), 50) <= 0) continue;
    const std::lock_guard lock(mutex_);
    if (polled[0].revents & POLLIN) {
      const int in = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      const int out = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_in to = Loopback(toPort_);
      sockaddr_in source = Loopback(0);
      const bool bound =
          from_.empty() ||
          (inet_pton(AF_INET, from_.c_str(), &source.sin_addr) == 1 &&
           bind(out, reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0);
      if (in >= 0 && out >= 0 && bound &&
          connect(out, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        pairs_.push_back({in, out});
      } else {
        if (in >= 0) close(in);
        if (out >= 0) close(out);
      }
    }
    // Entry 0 is the listener. A pair accepted just above is not in `polled` and gets its turn in
    // the next round.
    for (size_t i = 1; i < polled.size(); ++i) {
      if (!(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const int fd = polled[i].fd;
      // A descriptor whose pair has gone since the poll, by Cut() or through its other end, finds
      // no match here and is skipped.
      for (auto it = pairs_.begin(); it != pairs_.end(); ++it) {
        if (it->first != fd && it->second != fd) continue;
        if (!Pass(fd, fd == it->first ? it->second : it->first)) {
          close(it->first);
          close(it->second);
          pairs_.erase(it);
        }
        break;
      }
    }
  }
}

}  // namespace e2e
