// SPDX-License-Identifier: GPL-2.0-or-later
// Where an online game listens and where it connects: `[ADDRESS:]PORT` for --host and --relay,
// the link `http://HOST:PORT/ROOM` (or `ws://HOST:PORT/ROOM`) for --join and --watch (and
// `http://RELAY:PORT` to host through a relay); and the room codes that name one game.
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
  std::string room;     // empty: none (a relay's address)
  bool secure = false;  // over TLS: wss://, the link https://
  bool operator==(const WebSocketUrl&) const = default;
};

// "http://HOST[:PORT][/ROOM]", the same with "ws://", or the watcher's link
// "http://HOST[:PORT]/watch/ROOM"; over TLS "https://" or "wss://" (the port 443 unless given).
// nullopt when malformed or the room is not a room code. A link is often pasted: spaces around
// it are left out, and the room's letters may be capitals.
std::optional<WebSocketUrl> ParseWebSocketUrl(std::string_view text);
// The socket's URL, "ws://HOST:PORT/ROOM" ("wss://" over TLS).
std::string UrlText(const WebSocketUrl& url);
// The link to send, which a browser opens as a program joins it: "http://HOST:PORT/ROOM"
// ("https://" over TLS).
std::string LinkText(const WebSocketUrl& url);
// The path of the watcher's link to a room: "/watch/ROOM".
inline constexpr std::string_view kWatchPathPrefix = "/watch/";

// A fresh room code: kRoomCodeLength letters and digits from the system's random source, none of
// them easily mistaken for another (no l, 1, o, 0); after `shard` and a hyphen where the relay
// has a shard's name ("eu1-k3m9x2qa"), which tells nginx in front of several relays whose room
// it is.
constexpr size_t kRoomCodeLength = 8;
std::string NewRoomCode(std::string_view shard = {});
// A shard's name (--shard): 1 to kMaxShardLength of the lowercase letters and digits.
constexpr size_t kMaxShardLength = 16;
bool IsShardName(std::string_view text);
// What a room code may be: 6 to 32 of the lowercase letters and digits, after a shard's name and
// a hyphen or not.
bool IsRoomCode(std::string_view text);
// The room code `text` names, capitals made small (a code read out or typed); empty when it is
// none.
std::string RoomCodeIn(std::string_view text);

// Whose connection it is, for limits per address: an IPv4 address as itself ("192.0.2.7", also
// when it comes mapped into IPv6), an IPv6 one as its /64 ("2001:db8:1:2::/64"), since one
// subscriber is given a whole /64 and may pick any address in it. "" when `numeric` is not a
// numeric address.
std::string AddressKey(std::string_view numeric);
