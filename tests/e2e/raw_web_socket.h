// SPDX-License-Identifier: GPL-2.0-or-later
// A WebSocket client written out by hand, for playing a hostile peer: it sends whatever frames a
// test makes (binary ones, a megabyte in one message, control characters, a handshake cut off
// half-way) and tells whether and when the other side closed the connection.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class RawWebSocket {
 public:
  ~RawWebSocket();
  // A TCP connection to 127.0.0.1:`port`, from the loopback address `from` (any of 127.0.0.0/8:
  // another client, as far as the other side can tell); with `receiveBufferBytes`, the system's
  // buffer for what comes that small. False when there is none.
  bool Connect(int port, const std::string& from = "", int receiveBufferBytes = 0);
  // The upgrade request for `path` (all of it, or only its first `cutAt` bytes), with `headers`
  // ("Name: value\r\n" each) besides its own, and, when whole, the answer: true for "101
  // Switching Protocols".
  bool Handshake(const std::string& path, size_t cutAt = std::string::npos,
                 const std::string& headers = "");
  // Ends the connection with a reset, as a machine that vanished from the network does.
  void Reset();
  // Sends `request` as it is and returns everything that comes until the other side closes the
  // connection or `timeout` passes.
  std::string Exchange(const std::string& request, std::chrono::milliseconds timeout);
  // One frame, masked as a client's must be: opcode 1 text, 2 binary.
  bool Send(const std::string& payload, int opcode = 1);
  bool SendText(const std::string& line) { return Send(line, 1); }
  // The text messages that come within `timeout`, or until `count` of them have come.
  std::vector<std::string> Receive(std::chrono::milliseconds timeout, size_t count = 1000000);
  // Reads and drops what comes until the other side closes the connection (true) or `timeout`
  // passes (false).
  bool ClosedWithin(std::chrono::milliseconds timeout);
  // The other side's close frame's payload (its status in two bytes, then its reason); "" while
  // none has come.
  const std::string& closing() const { return closing_; }

 private:
  bool SendAll(const std::string& bytes);
  std::optional<std::string> NextMessage(std::chrono::steady_clock::time_point until);
  int fd_ = -1;
  std::string pending_;  // received and not yet taken apart
  bool closed_ = false;
  std::string closing_;
};

}  // namespace e2e
