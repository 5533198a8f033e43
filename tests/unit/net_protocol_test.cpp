// SPDX-License-Identifier: GPL-2.0-or-later
// The lines of an online game's link and its addresses: what each parser takes, what it refuses,
// and that every line written is read back as what it says.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "net/address.h"
#include "net/protocol.h"

namespace {

// A bare number is a port with an empty host, and 0 is a legal port here, unlike in the links
// tested further down. With a host the port is compulsory, so "host:" and a bracketed IPv6 address
// on its own are both refused. Brackets are stripped from the host that is returned, and what
// stands inside them must be a real IPv6 address.
TEST(Endpoints, ThePortAloneOrWithAnAddress) {
  struct Case {
    std::string text;
    std::optional<Endpoint> expected;
  };
  const std::vector<Case> cases = {
      {"7000", Endpoint{"", 7000}},
      {"0", Endpoint{"", 0}},
      {"127.0.0.1:7000", Endpoint{"127.0.0.1", 7000}},
      {"localhost:65535", Endpoint{"localhost", 65535}},
      {"[::1]:7000", Endpoint{"::1", 7000}},
      {"", std::nullopt},
      {"65536", std::nullopt},
      {"-1", std::nullopt},
      {"host:", std::nullopt},
      {":7000", std::nullopt},
      {"a b:7000", std::nullopt},
      {"[::1]", std::nullopt},
      {"ws://host:7000", std::nullopt},
      {"[zz::1]:7000", std::nullopt},
  };
  // A refusal is an empty optional, so one comparison covers both the parsed values and the
  // refused texts.
  for (const Case& c : cases) EXPECT_EQ(ParseEndpoint(c.text), c.expected) << c.text;
}

// Limits per address count an IPv6 subscriber's whole /64 as one, and an IPv4 address the same
// whether it comes by itself or mapped into IPv6.
TEST(AddressKeys, IPv4ByItselfIPv6ByItsSlash64) {
  // An empty key is the answer for whatever is not exactly one numeric address: a name, a
  // comma-separated list, five dotted parts or nothing at all. IPv6 keys come out in one spelling,
  // with capitals lowered and leading zeros dropped, so group 0012 is written 12; otherwise one
  // subscriber could be counted under several keys.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"192.0.2.7", "192.0.2.7"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      {"::ffff:10.0.0.255", "10.0.0.255"},
      {"2001:DB8:ABCD:0012::1", "2001:db8:abcd:12::/64"},
      {"2001:0:0:0:1::", "2001::/64"},
      {"0:0:0:1::5", "0:0:0:1::/64"},
      {"0:0:1:ffff::", "0:0:1:ffff::/64"},
      {"", ""},
      {"example.org", ""},
      {"192.0.2.7, 10.0.0.1", ""},
      {"1.2.3.4.5", ""},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(AddressKey(text), key) << text;
}

// A /64 is written as the system writes the address with its last four groups zero, for every
// pattern of zero and non-zero groups before them: the run written "::" is the longest.
TEST(AddressKeys, Slash64AsTheSystemWritesIt) {
  // Bit g of the pattern makes group g non-zero, so 0 to 15 covers each mix of the first four
  // groups. Pattern 5 sets groups 0 and 2, which gives "a0:0:a2::" and the key "a0:0:a2::/64": the
  // lone zero group stays a 0 because the run at the end is longer.
  for (unsigned pattern = 0; pattern < 16; ++pattern) {
    in6_addr v6{};
    // The address is held in network byte order, two bytes to a group, so 2 * group + 1 is the
    // group's low byte. The groups get the values a0 to a3, so a group written in the wrong place
    // would show.
    for (int group = 0; group < 4; ++group)
      if (pattern & (1u << group)) v6.s6_addr[2 * group + 1] = static_cast<uint8_t>(0xa0 + group);
    // The expected text has to be taken while the last four groups are still zero. Once the final
    // byte is set below, the same call would write an address inside the /64 and not its start.
    std::array<char, INET6_ADDRSTRLEN> shown{};
    ASSERT_NE(inet_ntop(AF_INET6, &v6, shown.data(), shown.size()), nullptr);
    v6.s6_addr[15] = 1;  // an address in that /64 other than its first
    std::array<char, INET6_ADDRSTRLEN> full{};
    ASSERT_NE(inet_ntop(AF_INET6, &v6, full.data(), full.size()), nullptr);
    // The longest zero run of the full address need not be that of its /64. With pattern 8 the
    // full address has three zero groups on either side of a3, while the /64 has four after it, so
    // the key can't be made by cutting the input text.
    EXPECT_EQ(AddressKey(full.data()), std::string(shown.data()) + "/64") << full.data();
  }
}

// Without a port, ws and http mean 80 and https means 443; the last field is true for wss and
// https. "/watch/" before the code is accepted and left out of the result. A missing path or a
// lone "/" gives an empty room, but "/watch" without a code is refused.
TEST(WebSocketUrls, HostPortAndRoom) {
  struct Case {
    std::string text;
    std::optional<WebSocketUrl> expected;
  };
  const std::vector<Case> cases = {
      {"ws://example.org:7000/k3m9x2qa", WebSocketUrl{"example.org", 7000, "k3m9x2qa"}},
      {"ws://10.0.0.1:7000", WebSocketUrl{"10.0.0.1", 7000, ""}},
      {"ws://10.0.0.1:7000/", WebSocketUrl{"10.0.0.1", 7000, ""}},
      {"ws://relay.example.org/k3m9x2qa", WebSocketUrl{"relay.example.org", 80, "k3m9x2qa"}},
      {"ws://[::1]:7000/k3m9x2qa", WebSocketUrl{"::1", 7000, "k3m9x2qa"}},
      {"wss://example.org:7000/k3m9x2qa", WebSocketUrl{"example.org", 7000, "k3m9x2qa", true}},
      {"https://example.org/k3m9x2qa", WebSocketUrl{"example.org", 443, "k3m9x2qa", true}},
      {"https://example.org/watch/K3M9X2QA", WebSocketUrl{"example.org", 443, "k3m9x2qa", true}},
      {"wss:/example.org/k3m9x2qa", std::nullopt},
      {"ftp://example.org:7000/k3m9x2qa", std::nullopt},
      // The link a host prints, as a person pastes it: spaces around, capitals in the code.
      {"http://example.org:7000/k3m9x2qa", WebSocketUrl{"example.org", 7000, "k3m9x2qa"}},
      {"  http://example.org:7000/K3M9x2QA\r\n", WebSocketUrl{"example.org", 7000, "k3m9x2qa"}},
      {"http://example.org/watch/k3m9x2qa", WebSocketUrl{"example.org", 80, "k3m9x2qa"}},
      {"http://example.org:7000", WebSocketUrl{"example.org", 7000, ""}},
      {"http://example.org:7000/watch/", std::nullopt},
      {"http://example.org:7000/watch", std::nullopt},
      {"http://exam ple.org:7000/k3m9x2qa", std::nullopt},
      {"http://example.org:7000/k3m9 x2qa", std::nullopt},
      {"ws://example.org:0/k3m9x2qa", std::nullopt},
      {"ws://example.org:7000/short", std::nullopt},
      {"ws://example.org:7000/UPPERCASE", WebSocketUrl{"example.org", 7000, "uppercase"}},
      {"ws://example.org:7000/k3m9-x2qa", std::nullopt},
      {"ws://example.org:7000/k3m9x2qa/more", std::nullopt},
      // A code of a relay among several: its shard's name, a hyphen, the code.
      {"  https://example.org/EU1-K3M9x2QA\n",
       WebSocketUrl{"example.org", 443, "eu1-k3m9x2qa", true}},
      {"https://example.org/watch/eu1-k3m9x2qa",
       WebSocketUrl{"example.org", 443, "eu1-k3m9x2qa", true}},
      {"ws://example.org:7000/eu1-", std::nullopt},
      {"ws://example.org:7000/-k3m9x2qa", std::nullopt},
      {"ws://:7000/k3m9x2qa", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseWebSocketUrl(c.text), c.expected) << c.text;
  // The writers put the brackets back around an IPv6 host and write the port even when it is the
  // scheme's default. The last field selects between ws and wss in one, and between http and https
  // in the other.
  EXPECT_EQ(UrlText({"::1", 7000, "k3m9x2qa"}), "ws://[::1]:7000/k3m9x2qa");
  EXPECT_EQ(UrlText({"example.org", 80, ""}), "ws://example.org:80");
  EXPECT_EQ(LinkText({"::1", 7000, "k3m9x2qa"}), "http://[::1]:7000/k3m9x2qa");
  EXPECT_EQ(LinkText({"10.0.0.1", 7000, ""}), "http://10.0.0.1:7000");
  EXPECT_EQ(LinkText({"example.org", 443, "k3m9x2qa", true}), "https://example.org:443/k3m9x2qa");
  EXPECT_EQ(UrlText({"example.org", 443, "k3m9x2qa", true}), "wss://example.org:443/k3m9x2qa");
}

TEST(RoomCodes, FreshCodesAreRoomCodesAndDiffer) {
  // The set drops repeats, so its final size shows whether two codes were alike.
  std::set<std::string> codes;
  for (int i = 0; i < 200; ++i) {
    const std::string code = NewRoomCode();
    EXPECT_EQ(code.size(), kRoomCodeLength);
    EXPECT_TRUE(IsRoomCode(code)) << code;
    // Leaving these four out of 26 letters and 10 digits leaves the 32 symbols counted below.
    // Among 200 codes there are 19900 pairs, so a chance repeat comes about once in 55 million
    // runs.
    EXPECT_EQ(code.find_first_of("lo01"), std::string::npos) << code;
    codes.insert(code);
  }
  // 32^8 codes: two alike among 200 would be a broken random source.
  EXPECT_EQ(codes.size(), 200u);
}

// A relay's shard begins its codes: "eu1-" and the code's own letters, which stay unguessable.
TEST(RoomCodes, AShardsCodesBeginWithItsName) {
  const std::string code = NewRoomCode("eu1");
  EXPECT_EQ(code.rfind("eu1-", 0), 0u) << code;
  // The 4 is the length of "eu1-": the shard's name comes on top of the code's usual length and
  // takes nothing from it.
  EXPECT_EQ(code.size(), 4 + kRoomCodeLength);
  EXPECT_TRUE(IsRoomCode(code)) << code;
  EXPECT_EQ(RoomCodeIn(" EU1-" + code.substr(4)), "");  // spaces are the link's to leave out
  EXPECT_EQ(RoomCodeIn("EU1-" + code.substr(4)), code);
}

// A code needs at least six characters, and may have one shard name of 1 to 16 characters before a
// single hyphen. Capitals are refused here, though RoomCodeIn and the link parser lower them, so
// text from a person has to pass through one of those first.
TEST(RoomCodes, WhatACodeAndAShardsNameMayBe) {
  const std::pair<const char*, bool> codes[] = {
      {"k3m9x2qa", true},
      {"k3m9x2", true},
      {"k3m9x", false},
      {"a-k3m9x2qa", true},
      {"0123456789abcdef-k3m9x2qa", true},
      {"0123456789abcdefg-k3m9x2qa", false},
      {"-k3m9x2qa", false},
      {"eu1-", false},
      {"eu1-k3m9x", false},
      {"eu1--k3m9x2qa", false},
      {"a-b-k3m9x2qa", false},
      {"eu_1-k3m9x2qa", false},
      {"EU1-k3m9x2qa", false},
      {"eu1-k3m9x2qa-", false},
  };
  for (const auto& [text, good] : codes) EXPECT_EQ(IsRoomCode(text), good) << text;
  // The length limit is the same 16 as inside a code. A hyphen can't be part of the name, since it
  // marks where the name ends.
  const std::pair<const char*, bool> shards[] = {
      {"a", true},
      {"eu1", true},
      {"0123456789abcdef", true},
      {"0123456789abcdefg", false},
      {"", false},
      {"EU1", false},
      {"eu-1", false},
      {"eu 1", false},
  };
  for (const auto& [text, good] : shards) EXPECT_EQ(IsShardName(text), good) << text;
}

TEST(GuestLines, WhatAGuestMaySay) {
  const auto hello = ParseGuestLine("hello 1.0.0 k3m9x2qa watcher");
  // The assertion ends the test on an empty optional, before the lines below read through it.
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->kind, GuestLine::Kind::kHello);
  EXPECT_EQ(hello->hello.version, "1.0.0");
  EXPECT_EQ(hello->hello.room, "k3m9x2qa");
  EXPECT_EQ(hello->hello.role, Role::kWatcher);
  const auto key = ParseGuestLine("key 7 0 75");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->kind, GuestLine::Kind::kKey);
  EXPECT_EQ(key->turn, 7u);
  // After the turn come the character and then the scan code, so "0 75" is a key with no
  // character, the one the left cursor key gives.
  EXPECT_EQ(key->key, (PcKey{0, 75}));
  const auto bye = ParseGuestLine("bye diverged");
  ASSERT_TRUE(bye);
  EXPECT_EQ(bye->why, "diverged");
  // Fields are parted by exactly one space, and none may be missing or left over. The numbers stop
  // at what they must fit: 256 is one past a byte, and 4294967296 one past a 32-bit turn. A reason
  // for leaving is a single word in small letters.
  for (const char* bad :
       {"", "hello", "hello 1.0.0 k3m9x2qa", "hello 1.0.0 k3m9x2qa host",
        "hello 1.0.0 short player", "hello  1.0.0 k3m9x2qa player", "key 7 0", "key 7 256 0",
        "key -1 0 0", "key 4294967296 0 0", "key 7 0 75 1", "key x 0 75", "bye", "bye Left",
        "bye left now", "welcome 2", "seed 5", "ping"})
    EXPECT_FALSE(ParseGuestLine(bad)) << bad;
}

TEST(HostLines, WelcomesRefusalsAndTheStream) {
  const auto welcome = ParseHostLine("welcome 2");
  ASSERT_TRUE(welcome);
  EXPECT_EQ(welcome->kind, HostLine::Kind::kWelcome);
  EXPECT_EQ(welcome->seat, 2);
  EXPECT_FALSE(welcome->waiting);
  EXPECT_EQ(ParseHostLine("welcome 0")->seat, 0);
  const auto waiting = ParseHostLine("welcome 0 waiting");
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->seat, 0);
  EXPECT_TRUE(waiting->waiting);
  const auto version = ParseHostLine("refused version 2.1.0");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->refusal, Refusal::kVersion);
  EXPECT_EQ(version->text, "2.1.0");
  EXPECT_EQ(ParseHostLine("refused full")->refusal, Refusal::kFull);
  EXPECT_EQ(ParseHostLine("refused watchers")->refusal, Refusal::kWatchers);
  EXPECT_EQ(ParseHostLine("refused room")->refusal, Refusal::kRoom);
  // Everything else is the recording's to judge.
  for (const char* stream : {"seed 5", "key 0 122 44 9", "program 1.0.0", "anything at all"})
    EXPECT_EQ(ParseHostLine(stream)->kind, HostLine::Kind::kStream) << stream;
  // A line that begins with one of the link's own words but is malformed is refused, and does not
  // fall through to the stream. Of the seats tried, only 0 and 2 are taken.
  for (const char* bad : {"welcome", "welcome 1", "welcome 3", "welcome 2 2", "welcome 2 idle",
                          "welcome 2 waiting now", "welcome waiting", "refused", "refused version",
                          "refused because", "bye", "bye 2"})
    EXPECT_FALSE(ParseHostLine(bad)) << bad;
}

TEST(RelayLines, EachWayWithTheGuestsNumber) {
  const auto from = ParseRelayLine("from 3 key 7 0 75");
  ASSERT_TRUE(from);
  EXPECT_EQ(from->kind, RelayLine::Kind::kFrom);
  EXPECT_EQ(from->guest, 3);
  // The relay's parser takes off only its own word and the guest's number; the rest stays as it
  // came, spaces included, for ParseGuestLine to read.
  EXPECT_EQ(from->text, "key 7 0 75");
  EXPECT_EQ(ParseRelayLine("join 12")->guest, 12);
  EXPECT_EQ(ParseRelayLine("left 12")->kind, RelayLine::Kind::kLeft);
  EXPECT_EQ(ParseRelayLine("room k3m9x2qa")->text, "k3m9x2qa");
  EXPECT_EQ(ParseRelayLine("full")->kind, RelayLine::Kind::kFull);
  // Guest numbers start at 1, so 0 is refused. "to" and "open" are good lines in the other
  // direction only, just as "from" is refused by ParseRelayedLine below.
  for (const char* bad : {"from 3", "from 0 x", "from -1 x", "join", "join 1 2", "left x",
                          "room short", "room", "to 3 x", "open"})
    EXPECT_FALSE(ParseRelayLine(bad)) << bad;
  const auto to = ParseRelayedLine("to 4 welcome 2");
  ASSERT_TRUE(to);
  EXPECT_EQ(to->kind, RelayedLine::Kind::kTo);
  EXPECT_EQ(to->guest, 4);
  EXPECT_EQ(to->text, "welcome 2");
  EXPECT_EQ(ParseRelayedLine("drop 4")->kind, RelayedLine::Kind::kDrop);
  EXPECT_EQ(ParseRelayedLine("open")->kind, RelayedLine::Kind::kOpen);
  for (const char* bad : {"to 4", "to x y", "drop", "drop 4 5", "open now", "from 1 x"})
    EXPECT_FALSE(ParseRelayedLine(bad)) << bad;
}

TEST(Lines, EveryLineWrittenReadsBackAsItsValues) {
  const auto hello = ParseGuestLine(HelloLine({"1.2.3", "k3m9x2qa", Role::kPlayer}));
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->hello.role, Role::kPlayer);
  // Both numbers are the largest that fit, one below the values refused in GuestLines.
  EXPECT_EQ(ParseGuestLine(GuestKeyLine(4294967295u, {255, 0}))->key, (PcKey{255, 0}));
  EXPECT_EQ(ParseGuestLine(ByeLine("left"))->why, "left");
  EXPECT_EQ(ParseHostLine(WelcomeLine(0, false))->seat, 0);
  EXPECT_TRUE(ParseHostLine(WelcomeLine(2, true))->waiting);
  // The version text is handed over for each refusal, but only kVersion depends on it: "refused
  // version" alone does not parse, while "refused full" does.
  for (const Refusal r : {Refusal::kVersion, Refusal::kRoom, Refusal::kFull, Refusal::kWatchers})
    EXPECT_EQ(ParseHostLine(RefusedLine(r, "1.0.0"))->refusal, r);
  EXPECT_EQ(ParseRelayLine(FromLine(9, "bye left"))->text, "bye left");
  EXPECT_EQ(ParseRelayLine(JoinLine(9))->guest, 9);
  EXPECT_EQ(ParseRelayLine(LeftLine(9))->guest, 9);
  EXPECT_EQ(ParseRelayLine(RoomLine("k3m9x2qa"))->text, "k3m9x2qa");
  EXPECT_EQ(ParseRelayedLine(ToLine(9, "seed 1"))->text, "seed 1");
  EXPECT_EQ(ParseRelayedLine(DropLine(9))->guest, 9);
}

}  // namespace
