// SPDX-License-Identifier: GPL-2.0-or-later
#include "raw_web_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace e2e {

// Speaks the client side of WebSocket over one blocking IPv4 socket, building and parsing the
// frames itself. Connect comes first, then Handshake, and only then frames. Handshake and
// NextMessage share pending_, so frames that arrive in the same read as the upgrade answer are
// kept for later. Receive and ClosedWithin both read through NextMessage, which sets closed_ once
// the peer ends the connection.
RawWebSocket::~RawWebSocket() {
  if (fd_ >= 0) close(fd_);
}

bool RawWebSocket::Connect(int port, const std::string& from, int receiveBufferBytes) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  // Set before connect, because TCP settles its window scaling while the connection is being made.
  if (receiveBufferBytes > 0)
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
  if (!from.empty()) {
    sockaddr_in local{};
    // The port stays 0, so the system picks a free one and only the source address is fixed.
    local.sin_family = AF_INET;
    if (inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
      return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

void RawWebSocket::Reset() {
  if (fd_ < 0) return;
  // Lingering for zero seconds makes close drop unsent data and send a reset instead of an orderly
  // end.
  const linger abrupt{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
  close(fd_);
  // Keeps the destructor from closing the same number again, when it may already belong to another
  // descriptor.
  fd_ = -1;
  closed_ = true;
}

bool RawWebSocket::SendAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // The system may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, writing to
    // a closed connection would kill the whole test process with SIGPIPE.
    const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string RawWebSocket::Exchange(const std::string& request, std::chrono::milliseconds timeout) {
  if (!SendAll(request)) return {};
  std::string answer;
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Worked out anew each round, so the timeout bounds the whole exchange and not each read.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return answer;
    char buffer[65536];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return answer;
    answer.append(buffer, static_cast<size_t>(n));
  }
}

bool RawWebSocket::Handshake(const std::string& path, size_t cutAt, const std::string& headers) {
  const std::string request =
      "GET " + path +
      " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
      "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
      "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: trajekton\r\n" +
      headers + "\r\n";
  if (!SendAll(request.substr(0, cutAt))) return false;
  // A cut request gets no wait for an answer: false comes back at once and the socket stays open
  // with the request half sent.
  if (cutAt < request.size()) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (pending_.find("\r\n\r\n") == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
  }
  const bool upgraded = pending_.rfind("HTTP/1.1 101", 0) == 0;
  pending_.erase(0, pending_.find("\r\n\r\n") + 4);
  return upgraded;
}

bool RawWebSocket::Send(const std::string& payload, int opcode) {
  std::string frame;
  // The top bit marks a final fragment, so each message is one frame: text gives 0x81.
  frame += static_cast<char>(0x80 | opcode);
  const uint64_t length = payload.size();
  if (length < 126) {
    frame += static_cast<char>(0x80 | length);
  } else if (length < 65536) {
    // Lengths from 126 to 65535 follow in two bytes, high byte first: 300 goes out as 126, 1, 44,
    // with the mask bit on the 126.
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>(length >> 8);
    frame += static_cast<char>(length & 0xFF);
  } else {
    frame += static_cast<char>(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>(length >> shift);
  }
  const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
  frame.append(reinterpret_cast<const char*>(mask), 4);
  for (size_t i = 0; i < payload.size(); ++i)
    frame += static_cast<char>(payload[i] ^ static_cast<char>(mask[i % 4]));
  return SendAll(frame);
}

std::optional<std::string> RawWebSocket::NextMessage(std::chrono::steady_clock::time_point until) {
  for (;;) {
    // A whole unmasked frame from the server?
    if (pending_.size() >= 2) {
      // Without the cast, a signed char of 0x80 or more would widen to a negative number and spoil
      // the lengths.
      const auto b = [this](size_t i) { return static_cast<uint8_t>(pending_[i]); };
      uint64_t length = b(1) & 0x7F;
      size_t header = 2;
      if (length == 126 && pending_.size() >= 4) {
        length = uint64_t{b(2)} << 8 | b(3);
        header = 4;
      } else if (length == 127 && pending_.size() >= 10) {
        length = 0;
        for (size_t i = 2; i < 10; ++i) length = length << 8 | b(i);
        header = 10;
      }
      // A marker of 126 or 127 whose length bytes have not all come leaves header at 2, so the
      // frame waits for more data.
      if ((b(1) & 0x7F) < 126 || header > 2) {
        if (pending_.size() >= header + length) {
          const int opcode = b(0) & 0x0F;
          std::string payload = pending_.substr(header, length);
          pending_.erase(0, header + length);
          if (opcode == 8) {
            closed_ = true;
            closing_ = payload;
            return std::nullopt;
          }
          if (opcode == 9) {  // ping: answered as the protocol asks
            Send(payload, 10);
            continue;
          }
          if (opcode == 1) return payload;
          // Binary and pong frames are dropped, and the next buffered frame is tried before any
          // polling.
          continue;
        }
      }
    }
    // Checked after parsing, so whole frames already buffered are still handed out.
    if (closed_) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buffer[65536];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    // Zero is an orderly end and a negative result an error such as a reset; both count as closed.
    if (n <= 0) {
      closed_ = true;
      return std::nullopt;
    }
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

std::vector<std::string> RawWebSocket::Receive(std::chrono::milliseconds timeout, size_t count) {
  // One deadline covers all messages, so steady traffic cannot stretch the wait.
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::vector<std::string> messages;
  while (messages.size() < count) {
    auto message = NextMessage(until);
    if (!message) break;
    // The link's own keep-alive is no message of the game's.
    if (*message == "ping") {
      SendText("pong");
      continue;
    }
    messages.push_back(std::move(*message));
  }
  return messages;
}

// Text messages read here are lost to a later Receive, and a "ping" line among them gets no
// "pong".
bool RawWebSocket::ClosedWithin(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!closed_ && std::chrono::steady_clock::now() < until) NextMessage(until);
  return closed_;
}

}  // namespace e2e
