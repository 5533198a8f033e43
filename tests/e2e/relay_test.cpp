// SPDX-License-Identifier: GPL-2.0-or-later
// The relay as a stranger on the internet meets it: a real relay process on loopback, and hostile
// clients written out by hand (RawWebSocket), each from an address of 127.0.0.0/8 of its own. A
// room that must die with its host, limits per address and behind a proxy, guests that never say
// hello, guessed room codes, a guest that does not read, and the descriptor limit.

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_window.h"
#include "raw_web_socket.h"

namespace e2e {
namespace {

// What the process holds in memory now, in MB (VmRSS), or -1 once it has gone.
double ResidentMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1.0;
}

// The CPU the process has used, user and system, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class RelayTest : public ::testing::Test {
 protected:
  // A relay with `args` after its address; false when it printed no address.
  bool StartRelay(const std::vector<std::string>& args,
                  const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> line = {"--relay", "127.0.0.1:0"};
    line.insert(line.end(), args.begin(), args.end());
    relay_ = std::make_unique<GameProcess>(dir_.path(), Env{}, line, std::vector<int>{}, prefix);
    std::smatch m;
    const std::regex address(R"(http://127\.0\.0\.1:(\d+)\n)");
    WaitFor(
        [&] {
          const std::string out = relay_->Stdout();
          return std::regex_search(out, m, address) || !relay_->Running();
        },
        10000ms);
    const std::string out = relay_->Stdout();
    if (!std::regex_search(out, m, address)) return false;
    port_ = std::stoi(m[1]);
    return true;
  }

  // A connection from `from` to "/ROOM" (or "/"); false when the relay did not upgrade it.
  bool Join(RawWebSocket& ws, const std::string& from, const std::string& path,
            const std::string& headers = "") {
    return ws.Connect(port_, from) && ws.Handshake(path, std::string::npos, headers);
  }

  // A host from `from` with a room opened: its code, or "" with what the relay said instead.
  std::string OpenRoom(RawWebSocket& host, const std::string& from, std::string* said = nullptr) {
    if (!Join(host, from, "/") || !host.SendText("open")) return "";
    const std::vector<std::string> answer = host.Receive(5000ms, 1);
    if (said) *said = answer.empty() ? "" : answer[0];
    if (answer.empty() || answer[0].rfind("room ", 0) != 0) return "";
    return answer[0].substr(5);
  }

  std::string Log() const { return relay_ ? relay_->Stderr() : ""; }

  ~RelayTest() override {
    if (relay_ && relay_->Running()) kill(relay_->pid(), SIGTERM);
    if (relay_) relay_->WaitExit(5000ms);
  }

  TempDir dir_;
  std::unique_ptr<GameProcess> relay_;
  int port_ = 0;
};

// A host whose connection resets while its guest is sending: the room goes, every time, and the
// rooms it held are free again, so a relay of two rooms still takes a host after 40 such ends.
TEST_F(RelayTest, ARoomDiesWithItsHostWhoseConnectionResetsWhileItsGuestSends) {
  ASSERT_TRUE(StartRelay({"--max-rooms", "2", "--rooms-per-address", "2"})) << Log();
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    RawWebSocket host;
    const std::string room = OpenRoom(host, "127.0.0.2");
    ASSERT_FALSE(room.empty()) << Log();
    RawWebSocket guest;
    ASSERT_TRUE(Join(guest, "127.0.0.3", "/" + room));
    guest.SendText("hello 0.0.0 " + room + " player");
    ASSERT_EQ(host.Receive(5000ms, 1), std::vector<std::string>{"join 1"});
    for (int i = 0; i < 5; ++i) guest.SendText("key 1 56 72");
    host.Reset();
    for (int i = 0; i < 20; ++i) guest.SendText("key 1 56 72");
    EXPECT_TRUE(guest.ClosedWithin(10000ms));
  }
  ASSERT_TRUE(WaitFor(
      [&] {
        std::istringstream log(Log());
        int closed = 0;
        for (std::string line; std::getline(log, line);)
          closed += line.find(" closed: its host ") != std::string::npos;
        return closed == 40;
      },
      10000ms))
      << Log();
  RawWebSocket first;
  RawWebSocket second;
  EXPECT_FALSE(OpenRoom(first, "127.0.0.2").empty()) << Log();
  EXPECT_FALSE(OpenRoom(second, "127.0.0.4").empty()) << Log();
}

// One address holds so many connections; another is not held up by it; one gone makes room for
// one more. One address opens so many rooms, and a host past them is told in words.
TEST_F(RelayTest, OneAddressHoldsSoManyConnectionsAndRoomsAndAHostPastThemIsToldTheRelayIsFull) {
  ASSERT_TRUE(StartRelay({"--connections-per-address", "6", "--rooms-per-address", "2"}));
  std::vector<std::unique_ptr<RawWebSocket>> held;
  for (int i = 0; i < 6; ++i) {
    held.push_back(std::make_unique<RawWebSocket>());
    ASSERT_TRUE(Join(*held.back(), "127.0.0.2", "/")) << i;
  }
  RawWebSocket seventh;
  EXPECT_FALSE(Join(seventh, "127.0.0.2", "/"));
  RawWebSocket elsewhere;
  EXPECT_TRUE(Join(elsewhere, "127.0.0.3", "/"));
  held.pop_back();
  bool joined = false;
  ASSERT_TRUE(WaitFor(
      [&] {
        auto again = std::make_unique<RawWebSocket>();
        joined = Join(*again, "127.0.0.2", "/");
        if (joined) held.push_back(std::move(again));
        return joined;
      },
      10000ms));
  RawWebSocket rooms[3];
  EXPECT_FALSE(OpenRoom(rooms[0], "127.0.0.4").empty());
  EXPECT_FALSE(OpenRoom(rooms[1], "127.0.0.4").empty());
  std::string said;
  EXPECT_TRUE(OpenRoom(rooms[2], "127.0.0.4", &said).empty());
  EXPECT_EQ(said, "full");
  EXPECT_TRUE(rooms[2].ClosedWithin(5000ms));
  EXPECT_NE(Log().find("a host at 127.0.0.4 was refused: its address has as many rooms open as it "
                       "may"),
            std::string::npos)
      << Log();
}

// The game hosting through a relay that has as many rooms as it may says so in words, before any
// window opens.
TEST_F(RelayTest, AGameHostingThroughAFullRelayIsToldTheRelayIsFull) {
  ASSERT_TRUE(StartRelay({"--max-rooms", "1"}));
  RawWebSocket first;
  ASSERT_FALSE(OpenRoom(first, "127.0.0.2").empty());
  const std::string game = dir_.path() + "/game";
  mkdir(game.c_str(), 0755);
  GameProcess host(game, Env{{"HOME", game}},
                   {"--host", "http://127.0.0.1:" + std::to_string(port_)});
  EXPECT_EQ(host.WaitExit(15000ms), 7) << host.Stderr();
  EXPECT_EQ(host.Stderr(), "trajekton: cannot host through the relay at http://127.0.0.1:" +
                               std::to_string(port_) + ": the relay is full\n");
}

// Behind a proxy it trusts, the relay counts the address the proxy names; from anywhere else the
// header counts for nothing, whatever it says.
TEST_F(RelayTest, BehindATrustedProxyTheAddressItNamesIsTheOneCounted) {
  ASSERT_TRUE(StartRelay({"--connections-per-address", "2", "--trust-proxy", "127.0.0.5"}));
  auto from = [&](const std::string& socket, const std::string& named) {
    auto ws = std::make_unique<RawWebSocket>();
    const std::string header = named.empty() ? "" : "X-Real-IP: " + named + "\r\n";
    return Join(*ws, socket, "/", header) ? std::move(ws) : nullptr;
  };
  std::vector<std::unique_ptr<RawWebSocket>> held;
  for (const char* named : {"192.0.2.1", "192.0.2.1", "192.0.2.2"}) {
    held.push_back(from("127.0.0.5", named));
    EXPECT_TRUE(held.back()) << named;
  }
  EXPECT_FALSE(from("127.0.0.5", "192.0.2.1")) << "a third from 192.0.2.1 through the proxy";
  auto forwarded = std::make_unique<RawWebSocket>();
  EXPECT_TRUE(Join(*forwarded, "127.0.0.5", "/", "X-Forwarded-For: 192.0.2.1, 192.0.2.3\r\n"))
      << "X-Forwarded-For's last address is the one the proxy saw";
  for (const char* named : {"192.0.2.7", "192.0.2.8"}) {
    held.push_back(from("127.0.0.6", named));
    EXPECT_TRUE(held.back()) << named;
  }
  EXPECT_FALSE(from("127.0.0.6", "192.0.2.9")) << "127.0.0.6 is no proxy of the relay's";
}

// A guest that sends only pings (lines and frames) in a real room is closed within the link's 5
// seconds and never reaches the host: it cannot keep a seat or fill a room.
TEST_F(RelayTest, AGuestThatNeverSaysHelloIsClosedWithinSecondsAndNeverSeated) {
  ASSERT_TRUE(StartRelay({}));
  RawWebSocket host;
  const std::string room = OpenRoom(host, "127.0.0.2");
  ASSERT_FALSE(room.empty());
  RawWebSocket guest;
  ASSERT_TRUE(Join(guest, "127.0.0.3", "/" + room));
  const auto joined = Clock::now();
  bool closed = false;
  while (!closed && ElapsedMs(joined) < 10000) {
    guest.SendText("ping");
    guest.Send("", 9);
    closed = guest.ClosedWithin(200ms);
  }
  EXPECT_TRUE(closed);
  EXPECT_LT(ElapsedMs(joined), 7000);
  const std::vector<std::string> heard = host.Receive(500ms);
  EXPECT_TRUE(std::none_of(heard.begin(), heard.end(), [](const std::string& l) {
    return l.rfind("join", 0) == 0;
  })) << heard.front();
}

// WebSocket ping frames count as frames: 10,000 a second close the connection within 3 seconds,
// a host's as a guest's (the library answers them by itself, below the lines).
TEST_F(RelayTest, TenThousandPingFramesASecondAreClosedWithinThreeSeconds) {
  ASSERT_TRUE(StartRelay({}));
  RawWebSocket host;
  const std::string room = OpenRoom(host, "127.0.0.2");
  ASSERT_FALSE(room.empty());
  RawWebSocket guest;
  ASSERT_TRUE(Join(guest, "127.0.0.3", "/" + room));
  guest.SendText("hello 0.0.0 " + room + " player");
  for (RawWebSocket* flooder : {&guest, &host}) {
    const auto start = Clock::now();
    bool closed = false;
    for (long sent = 0; !closed && ElapsedMs(start) < 6000;) {
      for (; sent < 10 * ElapsedMs(start) + 10; ++sent) flooder->Send("", 9);
      closed = flooder->ClosedWithin(5ms);
    }
    EXPECT_TRUE(closed) << (flooder == &host ? "the host" : "the guest") << Log();
    EXPECT_LT(ElapsedMs(start), 3000) << (flooder == &host ? "the host" : "the guest");
  }
}

// An address that guesses room codes gets at most 20 lookups a second, fewer the longer it goes
// on; the lookups past that are refused unlooked at, so they tell nothing; and the log shows it.
TEST_F(RelayTest, GuessedRoomCodesAreSlowedPerAddressAndLogged) {
  ASSERT_TRUE(StartRelay({}));
  RawWebSocket host;
  const std::string room = OpenRoom(host, "127.0.0.2");
  ASSERT_FALSE(room.empty());
  const auto start = Clock::now();
  int asked = 0;
  while (ElapsedMs(start) < 2000 && asked < 10000) {
    RawWebSocket guess;
    if (!Join(guess, "127.0.0.7", "/zzzzzz" + std::to_string(10 + asked % 80))) continue;
    ++asked;
    EXPECT_EQ(guess.Receive(5000ms, 1), std::vector<std::string>{"refused room"});
  }
  const double seconds = ElapsedMs(start) / 1000.0;
  // Once the address's wait has run out (two seconds of guessing at 20 a second double it twice
  // at most, to 200 ms), its next guess is looked up and missed; the right code asked at once
  // after that miss, before its answer is even read, comes too soon to be looked up. Asked at
  // the end of the loop instead, it could fall on either side of a wait's end.
  std::this_thread::sleep_for(1000ms);
  RawWebSocket lastGuess, right;
  ASSERT_TRUE(Join(lastGuess, "127.0.0.7", "/zzzzzz99"));
  ASSERT_TRUE(Join(right, "127.0.0.7", "/" + room));
  EXPECT_EQ(lastGuess.Receive(5000ms, 1), std::vector<std::string>{"refused room"});
  EXPECT_EQ(right.Receive(5000ms, 1), std::vector<std::string>{"refused room"})
      << "the right code, asked too soon after a miss, is not looked up";
  RawWebSocket other;
  ASSERT_TRUE(Join(other, "127.0.0.8", "/" + room));
  other.SendText("hello 0.0.0 " + room + " player");
  EXPECT_EQ(host.Receive(5000ms, 1), std::vector<std::string>{"join 1"});
  // The log counts each doubling of the misses: the last such count bounds them.
  std::smatch m;
  std::string log = Log();
  int looked = 0;
  const std::regex missed(R"(127\.0\.0\.7 asked for a room that is not there \(\w+\), (\d+) time)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), missed); it != std::sregex_iterator();
       ++it)
    looked = std::stoi((*it)[1]);
  EXPECT_GE(looked, 1) << log;
  // The loop's lookups at 20 a second and its first, and the one guess made after it.
  EXPECT_LE(looked, 20.0 * seconds + 1 + 1) << log;
  EXPECT_GT(asked, 2 * looked) << "asked " << asked << " in " << seconds << " s";
}

// A guest that does not read while its host sends: closed once its small queue is full, the host
// told it left, and the relay's memory back to where it was.
TEST_F(RelayTest, AGuestThatDoesNotReadIsClosedOnceItsQueueIsFullAndTheMemoryComesBack) {
  ASSERT_TRUE(StartRelay({}));
  const double startMb = ResidentMb(relay_->pid());
  RawWebSocket host;
  const std::string room = OpenRoom(host, "127.0.0.2");
  ASSERT_FALSE(room.empty());
  RawWebSocket guest;
  ASSERT_TRUE(guest.Connect(port_, "127.0.0.3", 4096));
  ASSERT_TRUE(guest.Handshake("/" + room));
  guest.SendText("hello 0.0.0 " + room + " player");
  ASSERT_EQ(host.Receive(5000ms, 1), std::vector<std::string>{"join 1"});
  const std::string line = "to 1 " + std::string(220, 'x');
  double peakMb = 0;
  bool left = false;
  for (int sent = 0; sent < 60000 && !left; ++sent) {
    host.SendText(line);
    if (sent % 1000 == 999) {
      peakMb = std::max(peakMb, ResidentMb(relay_->pid()));
      const std::vector<std::string> heard = host.Receive(5ms);
      left = std::find(heard.begin(), heard.end(), "left 1") != heard.end();
    }
  }
  if (!left) {
    const std::vector<std::string> heard = host.Receive(10000ms);
    left = std::find(heard.begin(), heard.end(), "left 1") != heard.end();
  }
  EXPECT_TRUE(left) << Log();
  EXPECT_LT(peakMb, startMb + 64) << "held for one guest, MB";
  host.Reset();
#ifndef TRAJEKTON_E2E_SANITIZED  // whose allocator keeps what is freed a while, to catch its use
  EXPECT_TRUE(WaitFor([&] { return ResidentMb(relay_->pid()) < startMb + 16; }, 5000ms))
      << ResidentMb(relay_->pid()) << " MB, from " << startMb;
#endif
}

// Under a descriptor limit of 200, some 200 connections held: those past the reserve are accepted
// and closed at once, the relay does not spin, and once they go a host gets its room.
TEST_F(RelayTest, PastItsDescriptorsTheRelayClosesNewConnectionsAtOnceAndDoesNotSpin) {
  ASSERT_TRUE(
      StartRelay({"--connections-per-address", "1000"}, {"/usr/bin/prlimit", "--nofile=200:200"}))
      << Log();
  std::vector<std::unique_ptr<RawWebSocket>> held;
  int refused = 0;
  for (int i = 0; i < 200; ++i) {
    auto ws = std::make_unique<RawWebSocket>();
    if (Join(*ws, "127.0.0.2", "/"))
      held.push_back(std::move(ws));
    else
      ++refused;
  }
  EXPECT_GT(held.size(), 100u);
  EXPECT_GT(refused, 0);
  const double cpu = CpuSeconds(relay_->pid());
  const auto from = Clock::now();
  RawWebSocket late;
  const auto asked = Clock::now();
  EXPECT_FALSE(Join(late, "127.0.0.3", "/"));
  EXPECT_LT(ElapsedMs(asked), 2000) << "closed at once, not left waiting";
  // What holding them costs, over a second: a relay that spins takes all of it.
  WaitFor([&] { return ElapsedMs(from) >= 1000; }, 2000ms);
  EXPECT_LT((CpuSeconds(relay_->pid()) - cpu) / (ElapsedMs(from) / 1000.0), 0.2)
      << "the relay spins";
  held.clear();
  RawWebSocket host;
  EXPECT_TRUE(WaitFor([&] { return !OpenRoom(host, "127.0.0.3").empty(); }, 10000ms)) << Log();
}

}  // namespace
}  // namespace e2e
