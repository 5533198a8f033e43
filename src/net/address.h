// SPDX-License-Identifier: GPL-2.0-or-later
// Where an online game listens and where it connects: `[ADDRESS:]PORT` for --host and --relay,
// `ws://HOST:PORT/ROOM` for --join and --watch (and `ws://RELAY:PORT` to host through a relay);
// and the room codes that name one game.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct Endpoint {
  std::string address;  // a name, an IPv4 address or an IPv6 one (without brackets); empty: all
  int port = 0;         // 0: any free port, which the listener then says
  bool operator==(const Endpoint&) const = default;
};

// "7000", "0.0.0.0:7000", "localhost:7000", "[::1]:7000"; nullopt when malformed.
std::optional<Endpoint> ParseEndpoint(std::string_view text);

struct WebSocketUrl {
  std::string host;  // a name, an IPv4 address, or an IPv6 one without its brackets
  int port = 80;
  std::string room;  // empty: none (a relay's address)
  bool operator==(const WebSocketUrl&) const = default;
};

// "ws://HOST[:PORT][/ROOM]"; nullopt when malformed or the room is not a room code.
std::optional<WebSocketUrl> ParseWebSocketUrl(std::string_view text);
// The URL again, as a guest would type it.
std::string UrlText(const WebSocketUrl& url);

// A fresh room code: kRoomCodeLength letters and digits from the system's random source, none of
// them easily mistaken for another (no l, 1, o, 0).
constexpr size_t kRoomCodeLength = 8;
std::string NewRoomCode();
// What a room code may be: 6 to 32 of the lowercase letters and digits.
bool IsRoomCode(std::string_view text);

// Whose connection it is, for limits per address: an IPv4 address as itself ("192.0.2.7", also
// when it comes mapped into IPv6), an IPv6 one as its /64 ("2001:db8:1:2::/64"), since one
// subscriber is given a whole /64 and may pick any address in it. "" when `numeric` is not a
// numeric address.
std::string AddressKey(std::string_view numeric);
