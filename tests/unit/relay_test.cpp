// SPDX-License-Identifier: GPL-2.0-or-later
// The relay's rooms over a link in memory, and a host's side of them (RelayedLink): a room
// opened, its guests' lines forwarded each way with their numbers and nothing else, rooms that do
// not exist, and every rule breaker closed alone.

#include "net/relay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_link.h"
#include "net/protocol.h"
#include "net/relayed_link.h"

namespace {

struct RelayRun {
  explicit RelayRun(RelaySettings settings = {.maxRooms = 2, .maxGuestsPerRoom = 2})
      : relay(link, WithLog(std::move(settings))) {}
  RelaySettings WithLog(RelaySettings settings) {
    settings.log = [this](const std::string& l) { log.push_back(l); };
    return settings;
  }
  FakeLink link;
  std::vector<std::string> log;
  Relay relay;

  // A host at peer `host` with a room opened; its code.
  std::string OpenRoomAt(int host) {
    // The bare path marks a peer that may open a room; guests connect with the room's code as
    // their path.
    link.Open(host, "/");
    link.Hear(host, "open");
    // The relay handles what the link holds only here, so the answer can't be read earlier.
    relay.Absorb();
    const auto answer = ParseRelayLine(link.sent[host].back());
    EXPECT_TRUE(answer && answer->kind == RelayLine::Kind::kRoom) << link.sent[host].back();
    // ASSERT needs a function returning void, so a wrong answer is reported by the EXPECT above
    // and gives an empty code.
    return answer ? answer->text : "";
  }

  // Peers 2 and 3 asking for `first` and `second` and peer 4 saying its hello in `room`: the two
  // refused as no such room and closed, the guest let in.
  void ExpectTwoRefusedAndAGuestIn(const std::string& first, const std::string& second,
                                   const std::string& room) {
    link.Open(2, first);
    link.Open(3, second);
    link.Open(4, "/" + room);
    link.Hear(4, "hello 1.0.0 " + room + " player");
    relay.Absorb();
    EXPECT_EQ(link.sent[2], std::vector<std::string>{"refused room"});
    EXPECT_EQ(link.sent[3], std::vector<std::string>{"refused room"});
    EXPECT_TRUE(link.sent[4].empty());
    EXPECT_EQ(link.closed, (std::set<int>{2, 3}));
  }
};

TEST(Relay, ARoomsGuestsAreForwardedEachWayWithTheirNumbers) {
  RelayRun run;
  const std::string room = run.OpenRoomAt(1);
  EXPECT_TRUE(run.link.admitted.at(1)) << "a host is trusted with the stream's pace";
  run.link.Open(2, "/" + room);
  run.link.Hear(2, "hello 1.0.0 " + room + " player");
  run.link.Open(3, "/" + room);
  run.link.Hear(3, "hello 1.0.0 " + room + " watcher");
  run.link.Hear(1, "to 1 welcome 2");
  run.link.Hear(1, "to 2 welcome 0");
  run.link.Hear(1, "to 1 seed 42");
  run.link.Lose(3, "gone");
  run.link.Hear(1, "to 2 seed 42");  // gone already: nothing
  run.link.Hear(1, "drop 1");
  run.relay.Absorb();
  EXPECT_EQ(run.link.sent[1],
            (std::vector<std::string>{
                "room " + room, "join 1", "from 1 hello 1.0.0 " + room + " player", "join 2",
                "from 2 hello 1.0.0 " + room + " watcher", "left 2", "left 1"}));
  EXPECT_EQ(run.link.sent[2], (std::vector<std::string>{"welcome 2", "seed 42"}));
  EXPECT_EQ(run.link.sent[3], std::vector<std::string>{"welcome 0"});
  EXPECT_EQ(run.link.closed.count(2), 1u);
  EXPECT_FALSE(run.link.admitted.at(2));
}

// A guest that never says a line is never its host's to know: not announced, sent nothing, not
// admitted (so the link closes it a few seconds after its handshake), and its going unsaid.
TEST(Relay, AGuestIsAnnouncedToItsHostOnlyByItsFirstLine) {
  RelayRun run;
  const std::string room = run.OpenRoomAt(1);
  run.link.Open(2, "/" + room);
  run.link.Hear(1, "to 1 welcome 2");
  run.link.Lose(2, "it did not say who it is in time");
  run.relay.Absorb();
  EXPECT_EQ(run.link.sent[1], std::vector<std::string>{"room " + room});
  EXPECT_TRUE(run.link.sent[2].empty());
  EXPECT_EQ(run.link.admitted.count(2), 0u);
}

// A host whose connection ends takes its room with it, whatever its guests send after: a guest's
// line must not bring the room back, and the rooms it frees are free for others.
TEST(Relay, ARoomDiesWithItsHostEvenWhileItsGuestsSend) {
  RelayRun run;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const int host = 10 * round + 1;
    const std::string room = run.OpenRoomAt(host);
    run.link.Open(host + 1, "/" + room);
    run.link.Hear(host + 1, "hello 1.0.0 " + room + " player");
    run.link.Lose(host, "the connection was lost");
    run.link.Hear(host + 1, "key 1 56 72");
    run.link.Hear(host + 1, "key 2 56 72");
    run.relay.Absorb();
    EXPECT_EQ(run.relay.rooms(), 0);
    EXPECT_EQ(run.link.closed.count(host + 1), 1u);
    EXPECT_EQ(run.log.back(), "room " + room + " closed: its host the connection was lost");
  }
}

TEST(Relay, OneAddressOpensSoManyRoomsAndAHostRefusedIsToldTheRelayIsFull) {
  RelayRun run({.maxRooms = 3, .roomsPerAddress = 2});
  for (int peer = 1; peer <= 5; ++peer) run.link.addresses[peer] = peer < 4 ? "192.0.2.7" : "::/64";
  run.OpenRoomAt(1);
  run.OpenRoomAt(2);
  run.link.Open(3, "/");
  run.link.Hear(3, "open");
  run.relay.Absorb();
  EXPECT_EQ(run.link.sent[3], std::vector<std::string>{"full"});
  EXPECT_EQ(run.link.closed.count(3), 1u);
  EXPECT_EQ(run.log.back(),
            "a host at 192.0.2.7 was refused: its address has as many rooms open as it may");
  run.OpenRoomAt(4);  // another address
  run.link.Open(5, "/");
  run.link.Hear(5, "open");  // the relay's third room of three
  run.relay.Absorb();
  EXPECT_EQ(run.link.sent[5], std::vector<std::string>{"full"});
  EXPECT_EQ(run.log.back(),
            "a host at ::/64 was refused: the relay has as many rooms open as it may");
  // A room closed is one more its address may open.
  run.link.Lose(1, "closed by the other side");
  run.link.addresses[6] = "192.0.2.7";
  run.relay.Absorb();
  run.OpenRoomAt(6);
  EXPECT_EQ(run.relay.rooms(), 3);
}

// After a lookup of a room that is not there, the same address's next lookup within the wait is
// refused without being looked up, so a guess then tells nothing; another address is not held up.
TEST(Relay, AMissHoldsUpTheNextLookupFromTheSameAddressAndIsLogged) {
  RelayRun run({.missSpacing = std::chrono::hours(1)});
  run.link.addresses = {{2, "192.0.2.7"}, {3, "192.0.2.7"}, {4, "192.0.2.8"}};
  const std::string room = run.OpenRoomAt(1);
  run.ExpectTwoRefusedAndAGuestIn("/nosuchroom", "/" + room, room);
  ASSERT_GE(run.log.size(), 2u);
  EXPECT_EQ(run.log[1],
            "192.0.2.7 asked for a room that is not there (nosuchroom), 1 time; its next lookup "
            "waits 60000 ms");
}

// A stranger can send any number of pages' connections: the log names the first origin refused
// and then says at most a line in each spacing, counting those it left unsaid.
TEST(Relay, ARefusedOriginIsLoggedAtMostOnceASpacing) {
  RelayRun quiet({.originLogSpacing = std::chrono::hours(1)});
  for (int i = 0; i < 100; ++i)
    quiet.relay.RefusedOrigin("https://" + std::to_string(i) + ".example");
  EXPECT_EQ(quiet.log,
            std::vector<std::string>{
                "a page from https://0.example was refused: no --allow-origin names it"});

  RelayRun run({.originLogSpacing = std::chrono::milliseconds(20)});
  const auto start = std::chrono::steady_clock::now();
  for (const char* origin : {"null", "https://b.example", "https://c.example"})
    run.relay.RefusedOrigin(origin);
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(25))
    std::this_thread::yield();
  run.relay.RefusedOrigin("https://d.example");
  EXPECT_EQ(run.log, (std::vector<std::string>{
                         "a page from null was refused: no --allow-origin names it",
                         "a page from https://d.example was refused: no --allow-origin names it "
                         "(and 2 more since the last such line)"}));
}

TEST(Relay, NoSuchRoomAFullRoomAndTooManyRoomsAreRefused) {
  RelayRun run;
  const std::string room = run.OpenRoomAt(1);
  run.link.Open(2, "/nosuchroom");
  run.link.Open(3, "/" + room);
  run.link.Open(4, "/" + room);
  run.link.Open(5, "/" + room);  // a third guest in a room of two
  run.relay.Absorb();
  EXPECT_EQ(run.link.sent[2], std::vector<std::string>{"refused room"});
  EXPECT_EQ(run.link.sent[5], std::vector<std::string>{"refused full"});
  EXPECT_EQ(run.link.closed, (std::set<int>{2, 5}));
  run.OpenRoomAt(6);
  run.link.Open(7, "/");
  run.link.Hear(7, "open");  // a third room of two
  run.relay.Absorb();
  EXPECT_EQ(run.link.sent[7], std::vector<std::string>{"full"});
  EXPECT_EQ(run.link.closed.count(7), 1u);
  EXPECT_EQ(run.relay.rooms(), 2);
}

// A relay among several names its rooms with its shard; the same letters under another shard's
// name, or under none, are no room of its (nginx sends a code to the relay it names).
TEST(Relay, AShardsRoomsCarryItsNameAndACodeOfAnotherShardIsNoRoomHere) {
  RelaySettings settings;
  settings.shard = "b";
  settings.missSpacing = std::chrono::milliseconds(0);
  RelayRun run(settings);
  const std::string room = run.OpenRoomAt(1);
  ASSERT_EQ(room.rfind("b-", 0), 0u) << room;
  const std::string letters = room.substr(2);
  run.ExpectTwoRefusedAndAGuestIn("/a-" + letters, "/" + letters, room);
  EXPECT_EQ(run.link.sent[1].back(), "from 1 hello 1.0.0 " + room + " player");
}

// The bad lines are an unreadable number, a second open, a guest's line without "to", and a drop
// without its number. Each gets a new RelayRun, since the closed peers and the room count would
// otherwise carry over.
TEST(Relay, AHostThatBreaksTheRulesClosesItsRoomAndAllItsGuests) {
  for (const char* bad : {"to x welcome 2", "open", "welcome 2", "drop"}) {
    SCOPED_TRACE(bad);
    RelayRun run;
    const std::string room = run.OpenRoomAt(1);
    const std::string other = run.OpenRoomAt(9);
    run.link.Open(2, "/" + room);
    run.link.Open(10, "/" + other);
    run.link.Hear(1, bad);
    run.relay.Absorb();
    EXPECT_EQ(run.link.closed, (std::set<int>{1, 2})) << "the other room stays";
    EXPECT_EQ(run.relay.rooms(), 1);
    EXPECT_EQ(run.log.back(), "room " + room + " closed: its host closed by this side");
  }
}

TEST(Relay, AGuestsLineTooLongToForwardWithItsNumberClosesIt) {
  RelayRun run;
  const std::string room = run.OpenRoomAt(1);
  run.link.Open(2, "/" + room);
  // The limit leaves 24 bytes for the prefix. "from 1 " needs 7, so this line goes on with 17
  // bytes to spare, and the next, one byte longer, is refused.
  run.link.Hear(2, std::string(kMaxLineBytes - 24, 'x'));
  run.link.Hear(2, std::string(kMaxLineBytes - 23, 'x'));
  run.relay.Absorb();
  // The room, the join, the first long line and the leaving; the assertion also guards the
  // indexing below.
  ASSERT_EQ(run.link.sent[1].size(), 4u);
  EXPECT_EQ(run.link.sent[1][2].rfind("from 1 xxx", 0), 0u);
  EXPECT_LE(run.link.sent[1][2].size(), kMaxLineBytes);
  EXPECT_EQ(run.link.sent[1][3], "left 1");
  EXPECT_EQ(run.link.closed, std::set<int>{2});
}

// RelayedLink turns the relay's lines into link events, using the guest's number as the peer's.
// Peer 0 of the fake link is the connection to the relay itself.
TEST(RelayedLink, AHostSeesItsRelayedGuestsAsPeersOfItsOwn) {
  FakeLink relay;
  RelayedLink link(relay, "k3m9x2qa");
  relay.Hear(0, "join 4");
  relay.Hear(0, "from 4 hello 1.0.0 k3m9x2qa player");
  relay.Hear(0, "from 5 hello 1.0.0 k3m9x2qa player");  // never joined: nothing
  relay.Hear(0, "left 4");
  std::vector<LinkEvent> events;
  for (LinkEvent e; link.Take(e);) events.push_back(e);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, LinkEvent::Kind::kOpened);
  EXPECT_EQ(events[0].text, "/k3m9x2qa");
  EXPECT_EQ(events[1].peer, 4);
  EXPECT_EQ(events[1].text, "hello 1.0.0 k3m9x2qa player");
  EXPECT_EQ(events[2].kind, LinkEvent::Kind::kClosed);
  relay.Hear(0, "join 6");
  // Empties the queue of guest 6's opening, so that the event taken after Close can only be the
  // closing.
  for (LinkEvent e; link.Take(e);) {
  }
  link.Send(6, "welcome 2");
  link.Send(4, "seed 1");  // gone
  // Closing sends the drop and also queues a kClosed event at once, without waiting for the
  // relay's "left 6".
  link.Close(6);
  LinkEvent closed;
  ASSERT_TRUE(link.Take(closed));
  EXPECT_EQ(closed.kind, LinkEvent::Kind::kClosed);
  EXPECT_EQ(relay.sent[0], (std::vector<std::string>{"to 6 welcome 2", "drop 6"}));
  EXPECT_EQ(link.relayLost(), "");
}

TEST(RelayedLink, ARelayThatBreaksTheRulesOrGoesTakesEveryGuestWithIt) {
  for (const char* bad : {"", "join 1", "from x y", "room k3m9x2qa", "full", "hello"}) {
    SCOPED_TRACE(bad);
    FakeLink relay;
    RelayedLink link(relay, "k3m9x2qa");
    relay.Hear(0, "join 1");
    if (*bad)
      relay.Hear(0, bad);
    else
      relay.Lose(0, "silent for 15 s");
    std::vector<LinkEvent> events;
    for (LinkEvent e; link.Take(e);) events.push_back(e);
    // The guest first, then the relay's own connection, as the carrier of them all.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].kind, LinkEvent::Kind::kClosed);
    EXPECT_EQ(events[1].peer, 1);
    EXPECT_EQ(events[2].kind, LinkEvent::Kind::kClosed);
    EXPECT_EQ(events[2].peer, kCarrier);
    EXPECT_EQ(events[2].text, link.relayLost());
    EXPECT_NE(link.relayLost(), "");
  }
}

}  // namespace
