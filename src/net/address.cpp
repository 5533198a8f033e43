// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/address.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Parses and writes the addresses an online game listens on and connects to, makes and checks room
// codes, and reduces a peer's address to a key for limits. ParseEndpoint and ParseWebSocketUrl
// both go through HostAndPort, which splits host from port and leaves the halves to Address and
// Port; the URL parser then hands what follows the host to RoomCodeIn. UrlText and LinkText put
// the parts together again. Malformed input is answered with nullopt or an empty string, and
// nothing here keeps state between calls.
constexpr std::string_view kRoomAlphabet = "abcdefghijkmnpqrstuvwxyz23456789";

// from_chars stops at the first character that is no digit, so the end must be the text's end:
// "80x" gives 80 and is still refused. At most 5 characters are taken, so "000080" is refused too.
// `lowest` is 0 where any free port may be asked for, 1 where one is connected to.
std::optional<int> Port(std::string_view text, int lowest) {
  int port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || text.size() > 5 || error != std::errc{} || end != text.data() + text.size() ||
      port < lowest || port > 65535)
    return std::nullopt;
  return port;
}

// The numbers of an address written out with std::to_chars rather than inet_ntop, which formats
// through snprintf and would bring printf, floating point and all, into the browser page for the
// one option (--trust-proxy) that checks an address there.
void AppendNumber(std::string& text, unsigned number, int base) {
  // Room enough for both callers, so the error goes unread: a byte takes at most 3 decimal digits,
  // a 16-bit group 4 hexadecimal ones.
  std::array<char, 8> digits{};
  const auto [end, error] =
      std::to_chars(digits.data(), digits.data() + digits.size(), number, base);
  text.append(digits.data(), end);
}

std::string Dotted(const in_addr& v4) {
  // An in_addr holds its bytes in network order, so copied as they lie in memory they are in the
  // order they are written.
  std::array<uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &v4, bytes.size());
  std::string text;
  for (const uint8_t byte : bytes) {
    if (!text.empty()) text += '.';
    AppendNumber(text, byte, 10);
  }
  return text;
}

// The /64 as inet_ntop shows an address whose last four groups are zero: the leading groups in
// lowercase hexadecimal without leading zeros, then "::" for the run of zero groups at the end,
// which is the longest run and so the one written short.
std::string Slash64(const in6_addr& v6) {
  std::array<unsigned, 4> groups{};
  for (size_t i = 0; i < groups.size(); ++i)
    groups[i] = static_cast<unsigned>(v6.s6_addr[2 * i] << 8 | v6.s6_addr[2 * i + 1]);
  // Only zero groups at the end are cut: 2001:db8:0:0 shows two groups and gives "2001:db8::/64",
  // while 2001:0:1:0 keeps its inner zero as "2001:0:1::/64".
  size_t shown = groups.size();
  while (shown > 0 && groups[shown - 1] == 0) --shown;
  std::string text;
  for (size_t i = 0; i < shown; ++i) {
    AppendNumber(text, groups[i], 16);
    text += ':';
  }
  // Each shown group brought the first colon of the "::" with it; with no group shown it has to be
  // added, for "::/64".
  if (shown == 0) text += ':';
  return text + ":/64";
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool NameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

bool Ipv6Character(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' ||
         c == '.';
}

// "[ADDRESS]" or "NAME" before the port's colon; the address without brackets, or nullopt.
std::optional<std::string> Address(std::string_view text) {
  // Only the kind of characters and the length are checked here, not whether they form an address.
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
    if (text.empty() || text.size() > 45) return std::nullopt;
    for (const char c : text)
      if (!Ipv6Character(c)) return std::nullopt;
    return std::string(text);
  }
  // A name may hold no colon, so an IPv6 address is accepted in brackets only: "::1:7000" splits
  // into "::1" and 7000, and "::1" fails here.
  if (text.empty() || text.size() > 253 || text.front() == '-' || text.front() == '.')
    return std::nullopt;
  for (const char c : text)
    if (!NameCharacter(c)) return std::nullopt;
  return std::string(text);
}

// "HOST:PORT" or "PORT" (when `bare` allows it), the port at least `lowest`.
std::optional<Endpoint> HostAndPort(std::string_view text, bool bare, int lowest, int defaultPort) {
  const size_t colon = text.rfind(':');
  const size_t bracket = text.rfind(']');
  // A colon inside the brackets belongs to the address: in "[::1]" the last colon stands before
  // the "]", so there is no port; in "[::1]:7000" it stands after it.
  const bool hasPort =
      colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
  Endpoint endpoint;
  if (!hasPort) {
    if (bare) {
      const auto port = Port(text, lowest);
      if (!port) return std::nullopt;
      endpoint.port = *port;
      return endpoint;
    }
    // A negative default means that the port cannot be left out.
    if (defaultPort < 0) return std::nullopt;
    const auto address = Address(text);
    if (!address) return std::nullopt;
    return Endpoint{*address, defaultPort};
  }
  // An empty host before the colon is refused: ":7000" is malformed, and "7000" alone is the way
  // to leave the address out.
  const auto address = Address(text.substr(0, colon));
  const auto port = Port(text.substr(colon + 1), lowest);
  if (!address || !port) return std::nullopt;
  return Endpoint{*address, *port};
}

}  // namespace

std::optional<Endpoint> ParseEndpoint(std::string_view text) {
  // With `bare` set, a text without a colon is read as a port, so the default is not reached and
  // "localhost" alone is malformed.
  return HostAndPort(text, true, 0, -1);
}

std::optional<WebSocketUrl> ParseWebSocketUrl(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  struct Scheme {
    std::string_view name;
    bool secure;
  };
  std::optional<bool> secure;
  // No prefix here begins another, since "://" follows each name, so their order does not matter.
  for (const Scheme scheme : {Scheme{"ws://", false}, Scheme{"http://", false},
                              Scheme{"wss://", true}, Scheme{"https://", true}}) {
    if (!text.starts_with(scheme.name)) continue;
    text.remove_prefix(scheme.name.size());
    secure = scheme.secure;
    break;
  }
  if (!secure) return std::nullopt;
  const size_t slash = text.find('/');
  // Without a slash the position is npos and substr takes the whole text.
  const auto where = HostAndPort(text.substr(0, slash), false, 1, *secure ? 443 : 80);
  if (!where) return std::nullopt;
  WebSocketUrl url{where->address, where->port, "", *secure};
  if (slash == std::string_view::npos) return url;
  std::string_view path = text.substr(slash);
  // The prefix goes except for its last slash, so "/watch/abc123" becomes "/abc123" and both links
  // are read alike below. A bare "/watch/" stays whole and fails as a room code.
  if (path.starts_with(kWatchPathPrefix) && path.size() > kWatchPathPrefix.size())
    path.remove_prefix(kWatchPathPrefix.size() - 1);
  const std::string_view room = path.substr(1);
  if (room.empty()) return url;
  url.room = RoomCodeIn(room);
  if (url.room.empty()) return std::nullopt;
  return url;
}

namespace {

std::string HostPortText(std::string_view scheme, const WebSocketUrl& url) {
  // A colon in the host can only come from an IPv6 address, which needs its brackets back or its
  // end would run into the port.
  const bool ipv6 = url.host.find(':') != std::string::npos;
  std::string text = std::string(scheme) + (url.secure ? "s" : "") + "://" +
                     (ipv6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port);
  if (!url.room.empty()) text += "/" + url.room;
  return text;
}

}  // namespace

std::string UrlText(const WebSocketUrl& url) {
  return HostPortText("ws", url);
}

std::string LinkText(const WebSocketUrl& url) {
  return HostPortText("http", url);
}

std::string NewRoomCode(std::string_view shard) {
  // Every character equally likely: the alphabet's size divides 256.
  static_assert(256 % kRoomAlphabet.size() == 0);
  std::array<uint8_t, kRoomCodeLength> bytes{};
  if (getentropy(bytes.data(), bytes.size()) != 0) {
    // Only where the system has no random source at all; a code nobody can guess is the point.
    std::abort();
  }
  std::string code(shard);
  if (!code.empty()) code += '-';
  // Each of the 32 characters stands for 8 of the 256 byte values: byte 37 leaves 5 and picks "f".
  for (const uint8_t byte : bytes) code += kRoomAlphabet[byte % kRoomAlphabet.size()];
  return code;
}

namespace {

bool LettersAndDigits(std::string_view text, size_t least, size_t most) {
  if (text.size() < least || text.size() > most) return false;
  for (const char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

bool IsShardName(std::string_view text) {
  return LettersAndDigits(text, 1, kMaxShardLength);
}

bool IsRoomCode(std::string_view text) {
  // The first hyphen divides; a second one lands in the code's part, where it is no letter or
  // digit, and an empty shard as in "-abc123" is too short.
  const size_t hyphen = text.find('-');
  if (hyphen == std::string_view::npos) return LettersAndDigits(text, 6, 32);
  return IsShardName(text.substr(0, hyphen)) && LettersAndDigits(text.substr(hyphen + 1), 6, 32);
}

std::string RoomCodeIn(std::string_view text) {
  std::string code(text);
  for (char& c : code)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return IsRoomCode(code) ? code : std::string();
}

std::string AddressKey(std::string_view numeric) {
  if (numeric.empty() || numeric.size() >= INET6_ADDRSTRLEN) return {};
  // inet_pton needs a terminated string, which a string_view does not promise.
  std::string text(numeric);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return text;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return {};
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    std::memcpy(&v4, v6.s6_addr + 12, sizeof v4);
    return Dotted(v4);
  }
  return Slash64(v6);
}
