// SPDX-License-Identifier: GPL-2.0-or-later
// Online play between real game processes on loopback, each in its window of one X server: a
// computer in each seat playing whole matches, directly and through the relay, watched; the
// ends (Ctrl+Break and a kill at the host mid-flight, the guest's window closed); guests turned
// away; hostile peers; and a guest who comes back in the middle of a match.

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cut_link.h"
#include "game_window.h"
#include "lossy_link.h"
#include "net/web_socket.h"
#include "raw_web_socket.h"

namespace e2e {
namespace {

constexpr int kExitNoConnection = 7;
constexpr int kExitRefused = 8;

// The key lines of a recording with character code `ch`.
int KeysWith(const std::string& recording, int ch) {
  int n = 0;
  std::istringstream in(recording);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string word;
    long moment = 0;
    int c = -1;
    if (fields >> word >> moment >> c && word == "key" && c == ch) ++n;
  }
  return n;
}

int PortOf(const std::string& url) {
  std::smatch m;
  const std::regex pattern(R"(http://[^/]*:(\d+))");
  return std::regex_search(url, m, pattern) ? std::stoi(m[1]) : -1;
}

class Online : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<XServer>("1920x1080x24");
    ASSERT_TRUE(server_->ok()) << "Xvfb did not start";
    client_ = std::make_unique<XClient>(server_->display());
    ASSERT_TRUE(client_->ok());
  }

  // A failure shows what every process said: a fault between two of them is often told by the
  // one the failing check did not look at.
  void TearDown() override {
    if (!HasFailure()) return;
    for (size_t i = 0; i < processes_.size(); ++i) {
      const std::string said = processes_[i]->Stderr();
      if (!said.empty()) std::cerr << "process " << i << "'s standard error:\n" << said << "\n";
    }
  }

  // A game (or the relay) in a folder of its own, `name`, under the test's; its window at
  // scale 1, so that three fit side by side.
  GameProcess& Start(const std::string& name, std::vector<std::string> args) {
    const std::string dir = Dir(name);
    mkdir(dir.c_str(), 0755);
    if (args.empty() || (args[0] != "--relay" && args[0] != "--replay")) {
      args.push_back("--scale");
      args.push_back("1");
    }
    processes_.push_back(std::make_unique<GameProcess>(
        dir, Env{{"DISPLAY", server_->display()}, {"HOME", dir}}, args));
    return *processes_.back();
  }
  std::string Dir(const std::string& name) const { return dir_.path() + "/" + name; }
  std::string File(const std::string& name, const std::string& file) const {
    return Dir(name) + "/" + file;
  }

  // The first line the process writes on standard output: the address it gives.
  std::string AddressOf(GameProcess& process) {
    std::string line;
    WaitFor(
        [&] {
          const std::string out = process.Stdout();
          const size_t end = out.find('\n');
          if (end == std::string::npos) return false;
          line = out.substr(0, end);
          return true;
        },
        10000ms);
    return line;
  }

  // The process's window, moved to a place of its own on the screen. A guest opens its window
  // once it has its seat, which over a lossy link can take a few of TCP's retries.
  Window WindowOf(GameProcess& process, milliseconds timeout = 10000ms) {
    const Window window = client_->FindWindow(process.pid(), timeout);
    EXPECT_NE(window, 0u) << "no window appeared: " << process.Stderr();
    if (window) {
      client_->Move(window, 650 * (windows_ % 2), 500 * (windows_ / 2 % 2));
      ++windows_;
    }
    return window;
  }

  // The box `process` shows for an ending nobody chose, over `parent` (0: before any window
  // opened), answered with Enter as its player would; its title, or "" when none came in time.
  // Until answered the program waits: it ends only after.
  std::string AnswerEndingBox(GameProcess& process, Window parent, milliseconds timeout) {
    const Window box = client_->FindEndingBox(parent, timeout);
    EXPECT_NE(box, 0u) << "no box came: " << process.Stderr();
    if (!box) return "";
    const std::string title = client_->Title(box);
    EXPECT_TRUE(process.Running()) << "it ended with its box shown";
    EXPECT_TRUE(client_->AnswerBox(box, 5000ms)) << "Enter did not close the box";
    return title;
  }

  Image Game(Window window) { return client_->CaptureGame(window); }
  bool WaitForScreen(Window window, bool (*shows)(const Image&), milliseconds timeout) {
    return WaitFor([&] { return shows(Game(window)); }, timeout);
  }
  void Type(Window window, const std::string& keys) {
    client_->Focus(window);
    for (const char c : keys) {
      client_->Key(c == '\r' ? XK_Return : static_cast<unsigned long>(c));
      std::this_thread::sleep_for(5ms);
    }
  }

  // Plays from the host's menu: R 0 (shells fly at once), then matches started with Z until
  // player 2 has had a turn in one (a checkpoint of turn 2 in the host's recording), back to
  // the menu each time, then K.
  void PlayMatchesThenQuit(Window host, const std::string& hostRecording) {
    ASSERT_TRUE(WaitForScreen(host, ShowsMenu, 20000ms)) << "the host's menu never showed";
    Type(host, "r0\r");
    for (int match = 0; match < 4; ++match) {
      Type(host, "z");
      ASSERT_TRUE(WaitFor([&] { return !ShowsMenu(Game(host)); }, 5000ms)) << "no match began";
      ASSERT_TRUE(WaitForScreen(host, ShowsMenu, 90000ms)) << "the match never ended";
      if (CheckpointLines(ReadText(hostRecording)).size() >= 2) break;
    }
    Type(host, "k");
  }

  // The match under way to its end, and more from the host's menu until the recording has two
  // turns more than `turnsBefore` (player 2 has had one).
  void PlayOnUntilTwoMoreTurns(Window host, const std::string& hostRecording, size_t turnsBefore) {
    for (int match = 0; match < 4; ++match) {
      ASSERT_TRUE(WaitForScreen(host, ShowsMenu, 90000ms)) << "the match never ended";
      if (CheckpointLines(ReadText(hostRecording)).size() >= turnsBefore + 2) break;
      Type(host, "z");
      ASSERT_TRUE(WaitFor([&] { return !ShowsMenu(Game(host)); }, 5000ms));
    }
  }

  // A player 2 of computer level 3 and a watcher at `url`, each recording its game.
  std::pair<GameProcess*, GameProcess*> StartGuestAndWatcher(const std::string& url) {
    GameProcess& guest = Start("guest", {"--join", url, "--computer", "2", "--level", "3",
                                         "--record", File("guest", "game.rec")});
    GameProcess& watcher =
        Start("watcher", {"--watch", url, "--record", File("watcher", "game.rec")});
    return {&guest, &watcher};
  }

  // All three ended with 0 once the host's K came, and played the host's game.
  void ExpectAllEndWith0InTheSameGame(GameProcess& host, GameProcess& guest, GameProcess& watcher) {
    for (GameProcess* p : {&host, &guest, &watcher})
      EXPECT_EQ(p->WaitExit(10000ms + milliseconds(kExitAllowanceMs)), 0) << p->Stderr();
    ExpectSameGame(File("host", "game.rec"), File("guest", "game.rec"));
    ExpectSameGame(File("host", "game.rec"), File("watcher", "game.rec"));
  }

  // The guest's recording as a replay sees it, and its turns against the host's.
  void ExpectSameGame(const std::string& hostRecording, const std::string& guestRecording) {
    const std::string host = ReadText(hostRecording);
    const std::string guest = ReadText(guestRecording);
    ASSERT_GE(CheckpointLines(host).size(), 2u) << host;
    EXPECT_EQ(CheckpointLines(guest), CheckpointLines(host));
    GameProcess& replay =
        Start("replay" + std::to_string(++replays_), {"--replay", guestRecording, "--headless"});
    EXPECT_EQ(replay.WaitExit(60000ms), 0) << replay.Stdout();
    EXPECT_EQ(replay.Stdout(), "matches\n");
  }

  std::unique_ptr<XServer> server_;
  TempDir dir_;
  std::unique_ptr<XClient> client_;
  std::vector<std::unique_ptr<GameProcess>> processes_;
  int replays_ = 0;
  int windows_ = 0;
};

// Each hostile peer at the host's port, on a thread of its own, closed by the host alone.
struct Hostile {
  explicit Hostile(std::string w) : what(std::move(w)) {}
  std::string what;
  bool closed = false;
  std::string answer;  // the first message it got, if any
};

void Attack(int port, const std::string& room, Hostile& h) {
  RawWebSocket socket;
  if (!socket.Connect(port)) return;
  const std::string path = "/" + room;
  const std::string hello = "hello " TRAJEKTON_VERSION " " + room + " watcher";
  if (h.what == "a half-open handshake") {
    socket.Handshake(path, 40);
    h.closed = socket.ClosedWithin(30000ms);
    return;
  }
  if (!socket.Handshake(path)) return;
  if (h.what == "a message of a megabyte") {
    socket.SendText(std::string(1 << 20, 'x'));
  } else if (h.what == "a binary message") {
    socket.Send("hello", 2);
  } else if (h.what == "control characters") {
    socket.SendText("hello\x01\x02\x1b[2J");
  } else if (h.what == "a flood of lines") {
    socket.SendText(hello);
    for (int i = 0; i < 5000 && socket.SendText("bye left x"); ++i) {
    }
  } else if (h.what == "a watcher's keys") {
    socket.SendText(hello);
    socket.SendText("key 1 107 37");
  } else if (h.what == "a second player") {
    socket.SendText("hello " TRAJEKTON_VERSION " " + room + " player");
  } else if (h.what == "another version") {
    socket.SendText("hello 0.0.1 " + room + " player");
  }
  const auto messages = socket.Receive(2000ms, 1);
  if (!messages.empty()) h.answer = messages.front();
  h.closed = socket.ClosedWithin(30000ms);
}

TEST_F(Online, TwoComputersPlayWholeMatchesWatchedAndAttackedAndBothEndWith0) {
  GameProcess& host = Start("host", {"--host", "127.0.0.1:0", "--computer", "1", "--level", "1",
                                     "--record", File("host", "game.rec")});
  const std::string url = AddressOf(host);
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url << host.Stderr();
  const std::string room = url.substr(url.rfind('/') + 1);
  const auto [guest, watcher] = StartGuestAndWatcher(url);
  const Window hostWindow = WindowOf(host);
  ASSERT_NE(hostWindow, 0u);
  ASSERT_NE(WindowOf(*guest), 0u);
  // The title in the environment's language, the original's Czech without one.
  EXPECT_NE(client_->Title(hostWindow).find("hostuje " + url), std::string::npos)
      << client_->Title(hostWindow);

  std::vector<Hostile> attacks;
  for (const char* what :
       {"a message of a megabyte", "a binary message", "control characters", "a flood of lines",
        "a watcher's keys", "a second player", "another version", "a half-open handshake"})
    attacks.emplace_back(what);
  std::vector<std::thread> attackers;
  for (Hostile& h : attacks) attackers.emplace_back(Attack, PortOf(url), room, std::ref(h));

  PlayMatchesThenQuit(hostWindow, File("host", "game.rec"));
  for (std::thread& t : attackers) t.join();
  for (const Hostile& h : attacks) EXPECT_TRUE(h.closed) << h.what << " was not closed";
  EXPECT_EQ(attacks[5].answer, "refused full");
  EXPECT_EQ(attacks[6].answer, "refused version " TRAJEKTON_VERSION);

  ExpectAllEndWith0InTheSameGame(host, *guest, *watcher);
  // The watcher's K is no key of the game's: only the test's two, in the menu.
  EXPECT_EQ(KeysWith(ReadText(File("host", "game.rec")), 'k'), 1);
}

TEST_F(Online, ThroughTheRelayAHostItsPlayerAndAWatcherPlayTheSameGame) {
  GameProcess& relay = Start("relay", {"--relay", "127.0.0.1:0"});
  const std::string relayUrl = AddressOf(relay);
  ASSERT_EQ(relayUrl.rfind("http://127.0.0.1:", 0), 0u) << relayUrl << relay.Stderr();
  GameProcess& host = Start("host", {"--host", relayUrl, "--computer", "1", "--level", "1",
                                     "--record", File("host", "game.rec")});
  const std::string url = AddressOf(host);
  ASSERT_EQ(url.rfind(relayUrl + "/", 0), 0u) << url << host.Stderr();
  const auto [guest, watcher] = StartGuestAndWatcher(url);
  const Window hostWindow = WindowOf(host);
  ASSERT_NE(hostWindow, 0u);
  PlayMatchesThenQuit(hostWindow, File("host", "game.rec"));
  ExpectAllEndWith0InTheSameGame(host, *guest, *watcher);
  // A service's end: SIGTERM stops it cleanly, saying so.
  kill(relay.pid(), SIGTERM);
  EXPECT_EQ(relay.WaitExit(5000ms + milliseconds(kExitAllowanceMs)), 0);
  const std::string log = relay.Stderr();
  EXPECT_NE(log.find("trajekton relay: room " + url.substr(url.rfind('/') + 1) + " opened"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("trajekton relay: stopping: SIGINT, SIGTERM or SIGHUP asked it to"),
            std::string::npos)
      << log;
}

// A host and its guest, a computer in each seat, to the first flight of a match at the default
// pace (the shell takes seconds to land).
struct Pair {
  GameProcess* host = nullptr;
  GameProcess* guest = nullptr;
  Window hostWindow = 0;
  Window guestWindow = 0;
};

class OnlineEnds : public Online {
 protected:
  Pair StartToFlight() {
    Pair p;
    p.host = &Start("host", {"--host", "127.0.0.1:0", "--computer", "1", "--level", "1"});
    const std::string url = AddressOf(*p.host);
    p.guest = &Start("guest", {"--join", url, "--computer", "2"});
    p.hostWindow = WindowOf(*p.host);
    p.guestWindow = WindowOf(*p.guest);
    EXPECT_TRUE(WaitForScreen(p.hostWindow, ShowsMenu, 20000ms)) << "no menu";
    Type(p.hostWindow, "z");
    EXPECT_TRUE(WaitForScreen(p.hostWindow, ShowsFlight, 20000ms)) << "no flight";
    return p;
  }
};

TEST_F(OnlineEnds, CtrlBreakAtTheHostMidFlightEndsBothWith255) {
  const Pair p = StartToFlight();
  ASSERT_NE(p.hostWindow, 0u);
  client_->Focus(p.hostWindow);
  const auto pressed = Clock::now();
  client_->Key(XK_Pause, {XK_Control_L});
  const milliseconds limit = 2000ms + milliseconds(kExitAllowanceMs);
  EXPECT_EQ(p.host->WaitExit(limit), kExitBreak);
  EXPECT_EQ(p.guest->WaitExit(limit), kExitBreak) << p.guest->Stderr();
  EXPECT_LT(ElapsedMs(pressed), limit.count());
}

// The guest tries to rejoin for a minute, saying so in its title, then says it has lost the game
// in a box over its window, and ends as lost once its player has answered it.
TEST_F(OnlineEnds, AHostKilledMidFlightEndsItsGuestWithItsOwnCodeAfterAMinuteOfRejoining) {
  const Pair p = StartToFlight();
  ASSERT_NE(p.hostWindow, 0u);
  ASSERT_NE(p.guestWindow, 0u);
  kill(p.host->pid(), SIGKILL);
  EXPECT_TRUE(WaitFor(
      [&] { return client_->Title(p.guestWindow).find("připojuji se znovu") != std::string::npos; },
      20000ms))
      << client_->Title(p.guestWindow);
  EXPECT_EQ(AnswerEndingBox(*p.guest, p.guestWindow, 80000ms + milliseconds(kExitAllowanceMs)),
            "Trajekton - hra skončila");
  EXPECT_EQ(p.guest->WaitExit(5000ms + milliseconds(kExitAllowanceMs)), kExitNoConnection);
  EXPECT_NE(p.guest->Stderr().find("was lost"), std::string::npos) << p.guest->Stderr();
  EXPECT_NE(p.guest->Stderr().find("could not rejoin within 60 s"), std::string::npos)
      << p.guest->Stderr();
}

// The connection between a guest and its host cut in the middle of a match: the guest comes
// back by itself, says so meanwhile, and the match goes on to the same game on both sides.
TEST_F(Online, AGuestWhoseConnectionIsCutRejoinsByItselfAndTheGameGoesOn) {
  GameProcess& host = Start("host", {"--host", "127.0.0.1:0", "--computer", "1", "--level", "1",
                                     "--record", File("host", "game.rec")});
  const std::string url = AddressOf(host);
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url << host.Stderr();
  CutLink cut(PortOf(url));
  ASSERT_NE(cut.port(), 0);
  const std::string through =
      "http://127.0.0.1:" + std::to_string(cut.port()) + url.substr(url.rfind('/'));
  GameProcess& guest = Start("guest", {"--join", through, "--computer", "2", "--level", "3",
                                       "--record", File("guest", "game.rec")});
  const Window hostWindow = WindowOf(host);
  const Window guestWindow = WindowOf(guest);
  ASSERT_NE(hostWindow, 0u);
  ASSERT_NE(guestWindow, 0u);
  const std::string hostRecording = File("host", "game.rec");
  ASSERT_TRUE(WaitForScreen(hostWindow, ShowsMenu, 20000ms)) << "no menu";
  Type(hostWindow, "r0\rz");
  ASSERT_TRUE(WaitFor([&] { return !CheckpointLines(ReadText(hostRecording)).empty(); }, 60000ms));
  EXPECT_EQ(cut.Cut(), 1);
  EXPECT_TRUE(WaitFor(
      [&] { return client_->Title(guestWindow).find("připojuji se znovu") != std::string::npos; },
      10000ms))
      << client_->Title(guestWindow);
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::string said = host.Stderr();
        const size_t left = said.find("player 2 left");
        return left != std::string::npos && said.find("player 2 joined", left) != std::string::npos;
      },
      20000ms))
      << host.Stderr();
  EXPECT_TRUE(WaitFor(
      [&] { return client_->Title(guestWindow).find("hráč 2 na") != std::string::npos; }, 10000ms))
      << client_->Title(guestWindow);
  const size_t turnsBefore = CheckpointLines(ReadText(hostRecording)).size();
  PlayOnUntilTwoMoreTurns(hostWindow, hostRecording, turnsBefore);
  Type(hostWindow, "k");
  EXPECT_EQ(host.WaitExit(10000ms + milliseconds(kExitAllowanceMs)), 0) << host.Stderr();
  EXPECT_EQ(guest.WaitExit(10000ms + milliseconds(kExitAllowanceMs)), 0) << guest.Stderr();
  ExpectSameGame(hostRecording, File("guest", "game.rec"));
}

TEST_F(OnlineEnds, AGuestWhoseWindowClosesLeavesAndTheHostGoesOnAlone) {
  const Pair p = StartToFlight();
  ASSERT_NE(p.guestWindow, 0u);
  client_->Close(p.guestWindow);
  EXPECT_EQ(p.guest->WaitExit(5000ms + milliseconds(kExitAllowanceMs)), 0);
  EXPECT_TRUE(
      WaitFor([&] { return p.host->Stderr().find("player 2 left") != std::string::npos; }, 10000ms))
      << p.host->Stderr();
  EXPECT_NE(client_->Title(p.hostWindow).find("tvoje klávesnice hraje za oba"), std::string::npos)
      << client_->Title(p.hostWindow);
  // The host's keyboard plays on, player 2's turn too: K leaves the match there, K quits in the
  // menu.
  ASSERT_TRUE(WaitFor(
      [&] {
        const Image shown = Game(p.hostWindow);
        if (ShowsMenu(shown)) return true;
        // Typed during a flight, a key would be dropped; in a turn it is the host's to type.
        if (ShowsAiming(shown) && !ShowsFlight(shown)) Type(p.hostWindow, "k");
        std::this_thread::sleep_for(300ms);
        return false;
      },
      30000ms))
      << "the host's keyboard did not play on";
  Type(p.hostWindow, "k");
  EXPECT_EQ(p.host->WaitExit(5000ms + milliseconds(kExitAllowanceMs)), 0) << p.host->Stderr();
}

TEST_F(Online, GuestsTurnedAwaySayWhyAndEndBeforeAnyWindowOpens) {
  GameProcess& host = Start("host", {"--host", "127.0.0.1:0"});
  const std::string url = AddressOf(host);
  const std::string base = url.substr(0, url.rfind('/'));
  GameProcess& player = Start("player", {"--join", url});
  ASSERT_NE(WindowOf(player), 0u);
  struct Case {
    std::string name;
    std::string url;
    int code;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"wrong_room", base + "/nosuchroom", kExitRefused, base + "/nosuchroom: no such room"},
      {"second_player", url, kExitRefused, "the room has its player already"},
      {"nobody_there", "ws://127.0.0.1:1/" + url.substr(url.rfind('/') + 1), kExitNoConnection,
       "cannot connect to http://127.0.0.1:1/" + url.substr(url.rfind('/') + 1) +
           ": the connection was refused (nothing listens there)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameProcess& refused = Start(c.name, {"--join", c.url});
    // Said in a box of its own, the game's window never opened, and on standard error.
    EXPECT_EQ(AnswerEndingBox(refused, 0, 15000ms + milliseconds(kExitAllowanceMs)),
              "Trajekton - hra skončila");
    EXPECT_EQ(refused.WaitExit(5000ms + milliseconds(kExitAllowanceMs)), c.code);
    const std::string said = refused.Stderr();
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(client_->FindWindow(refused.pid(), 0ms), 0u);
  }
  // Without a display there is no box: standard error alone, and the program ends by itself.
  const std::string blind = Dir("blind");
  mkdir(blind.c_str(), 0755);
  GameProcess unseen(blind, Env{{"HOME", blind}}, {"--join", base + "/nosuchroom"});
  EXPECT_EQ(unseen.WaitExit(15000ms + milliseconds(kExitAllowanceMs)), kExitRefused);
  EXPECT_EQ(unseen.Stderr(),
            "trajekton: " + base + "/nosuchroom: no such room (is the code right?)\n");
  EXPECT_EQ(client_->FindEndingBox(0, 0ms), 0u);
  // A guest of another version is told the host's.
  RawWebSocket probe;
  ASSERT_TRUE(probe.Connect(PortOf(url)));
  ASSERT_TRUE(probe.Handshake("/" + url.substr(url.rfind('/') + 1)));
  probe.SendText("hello 0.0.1 " + url.substr(url.rfind('/') + 1) + " player");
  EXPECT_EQ(probe.Receive(5000ms, 1),
            std::vector<std::string>{"refused version " TRAJEKTON_VERSION});
  EXPECT_TRUE(probe.ClosedWithin(5000ms));
  EXPECT_TRUE(host.Running()) << host.Stderr();
}

// In a network namespace of its own, with no network at all (only its loopback, down), a guest
// is told that the host's name has no address, or that there is no route to its address: each
// in words, one line, and 7. No name server can be asked from there, so nothing leaves this
// machine.
TEST_F(Online, AGuestIsToldANameWithoutAnAddressAndAnAddressWithoutARoute) {
  if (const std::string missing = LossyLink::Missing(); !missing.empty())
    GTEST_SKIP() << "this machine lacks " << missing;
  struct Case {
    std::string name;
    std::string url;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"no_address", "http://no-such-host.invalid:7000/k3m9x2qa",
       "trajekton: cannot find the address of no-such-host.invalid ("},
      {"no_route", "http://127.0.0.1:7000/k3m9x2qa",
       "trajekton: cannot connect to http://127.0.0.1:7000/k3m9x2qa: the network has no route "
       "there\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = Dir(c.name);
    mkdir(dir.c_str(), 0755);
    GameProcess guest(dir, Env{{"HOME", dir}}, {"--join", c.url}, {}, {"/usr/bin/unshare", "-rn"});
    EXPECT_EQ(guest.WaitExit(15000ms + milliseconds(kExitAllowanceMs)), kExitNoConnection);
    const std::string said = guest.Stderr();
    EXPECT_EQ(said.rfind(c.says, 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

// A signal while the box is shown ends the program at once, as anywhere else, and takes the box
// with it.
TEST_F(Online, ASignalEndsAGuestWaitingInItsBoxAndTheBoxGoes) {
  GameProcess& host = Start("host", {"--host", "127.0.0.1:0"});
  const std::string url = AddressOf(host);
  GameProcess& refused =
      Start("refused", {"--join", url.substr(0, url.rfind('/')) + "/nosuchroom"});
  const Window box = client_->FindEndingBox(0, 15000ms + milliseconds(kExitAllowanceMs));
  ASSERT_NE(box, 0u) << refused.Stderr();
  kill(refused.pid(), SIGTERM);
  EXPECT_EQ(refused.WaitExit(5000ms + milliseconds(kExitAllowanceMs)), kExitBreak);
  EXPECT_TRUE(WaitFor([&] { return client_->FindEndingBox(0, 0ms) == 0; }, 5000ms))
      << "the box outlived its program";
  EXPECT_TRUE(host.Running()) << host.Stderr();
}

// A guest's --lang is the language of its title and of its box; standard error keeps the English.
TEST_F(Online, AGuestInGermanIsToldInGermanInItsTitleAndItsBox) {
  GameProcess& host = Start("host", {"--host", "127.0.0.1:0"});
  const std::string url = AddressOf(host);
  const std::string base = url.substr(0, url.rfind('/'));
  GameProcess& player = Start("player", {"--join", url, "--lang", "de"});
  const Window window = WindowOf(player);
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(WaitFor([&] { return client_->Title(window) == "Trajekton - Spieler 2 bei " + url; },
                      10000ms))
      << client_->Title(window);
  GameProcess& refused = Start("refused", {"--join", base + "/nosuchroom", "--lang", "de"});
  EXPECT_EQ(AnswerEndingBox(refused, 0, 15000ms + milliseconds(kExitAllowanceMs)),
            "Trajekton - das Spiel ist zu Ende");
  EXPECT_EQ(refused.WaitExit(5000ms + milliseconds(kExitAllowanceMs)), kExitRefused);
  EXPECT_EQ(refused.Stderr(),
            "trajekton: " + base + "/nosuchroom: no such room (is the code right?)\n");
  EXPECT_TRUE(player.Running()) << player.Stderr();
}

// Watchers the test plays itself, each seen in with its welcome; `KeepUp` speaks on each, as a
// live one does, so that the host does not close them for silence while the test goes on.
struct RawWatchers {
  std::vector<std::unique_ptr<RawWebSocket>> sockets;
  bool Add(int port, const std::string& room) {
    auto socket = std::make_unique<RawWebSocket>();
    if (!socket->Connect(port) || !socket->Handshake("/" + room)) return false;
    socket->SendText("hello " TRAJEKTON_VERSION " " + room + " watcher");
    if (socket->Receive(10000ms, 1) != std::vector<std::string>{"welcome 0"}) return false;
    sockets.push_back(std::move(socket));
    return true;
  }
  void KeepUp() {
    for (auto& socket : sockets) socket->SendText("ping");
  }
};

// --watchers 64 means 64 beside the player: the 64th, a real one, is let in and sees the game;
// the 65th is told the room has as many watchers as its host allows.
TEST_F(Online, AHostLetsInAsManyWatchersAsItAllowsBesideItsPlayerAndRefusesTheNext) {
  constexpr int kWatchers = 64;
  GameProcess& host = Start("host", {"--host", "127.0.0.1:0", "--watchers", "64"});
  const std::string url = AddressOf(host);
  const std::string room = url.substr(url.rfind('/') + 1);
  GameProcess& player = Start("player", {"--join", url});
  ASSERT_NE(WindowOf(player), 0u);
  ASSERT_TRUE(
      WaitFor([&] { return host.Stderr().find("player 2 joined") != std::string::npos; }, 10000ms))
      << host.Stderr();
  RawWatchers watchers;
  for (int i = 1; i < kWatchers; ++i)
    ASSERT_TRUE(watchers.Add(PortOf(url), room)) << "watcher " << i << " was not let in";
  watchers.KeepUp();
  GameProcess& last = Start("last", {"--watch", url});
  EXPECT_NE(WindowOf(last), 0u) << last.Stderr();
  EXPECT_TRUE(last.Running()) << last.Stderr();
  watchers.KeepUp();
  GameProcess& beyond = Start("beyond", {"--watch", url});
  EXPECT_NE(AnswerEndingBox(beyond, 0, 15000ms + milliseconds(kExitAllowanceMs)), "");
  EXPECT_EQ(beyond.WaitExit(5000ms + milliseconds(kExitAllowanceMs)), kExitRefused);
  EXPECT_NE(beyond.Stderr().find("the room has as many watchers as its host allows"),
            std::string::npos)
      << beyond.Stderr();
  EXPECT_TRUE(host.Running()) << host.Stderr();
  EXPECT_TRUE(player.Running()) << player.Stderr();
}

// 300 connections from another address of this machine that never say hello: a few of them are
// taken while they wait, the rest turned away, and a player from elsewhere takes its seat.
TEST_F(Online, ThreeHundredSilentConnectionsFromOneAddressLeaveTheSeatToAPlayer) {
  GameProcess& host = Start("host", {"--host", "127.0.0.1:0"});
  const std::string url = AddressOf(host);
  const std::string room = url.substr(url.rfind('/') + 1);
  ASSERT_TRUE(host.Running()) << host.Stderr();
  std::vector<std::unique_ptr<RawWebSocket>> silent;
  int upgraded = 0;
  for (int i = 0; i < 300; ++i) {
    silent.push_back(std::make_unique<RawWebSocket>());
    ASSERT_TRUE(silent.back()->Connect(PortOf(url), "127.0.0.2"));
    upgraded += silent.back()->Handshake("/" + room);
  }
  EXPECT_GE(upgraded, 1);
  EXPECT_LE(upgraded, kHostMaxUnadmittedPerAddress);
  GameProcess& player = Start("player", {"--join", url});
  EXPECT_NE(WindowOf(player), 0u) << player.Stderr();
  EXPECT_TRUE(
      WaitFor([&] { return host.Stderr().find("player 2 joined") != std::string::npos; }, 10000ms))
      << host.Stderr() << player.Stderr();
  EXPECT_TRUE(player.Running()) << player.Stderr();
}

// The seat taken first by a hostile player who types for a turn still to come (closed, and its
// K never acts), then by a guest who is killed in the middle of the match, then by one who comes
// back with the same address: it gets the game from its start, catches up and plays it out.
TEST_F(Online, AGuestWhoComesBackMidMatchCatchesUpAndPlaysItOut) {
  GameProcess& host = Start("host", {"--host", "127.0.0.1:0", "--computer", "1", "--level", "1",
                                     "--record", File("host", "game.rec")});
  const std::string url = AddressOf(host);
  const std::string room = url.substr(url.rfind('/') + 1);
  const Window hostWindow = WindowOf(host);
  ASSERT_NE(hostWindow, 0u);
  {
    RawWebSocket hostile;
    ASSERT_TRUE(hostile.Connect(PortOf(url)));
    ASSERT_TRUE(hostile.Handshake("/" + room));
    hostile.SendText("hello " TRAJEKTON_VERSION " " + room + " player");
    ASSERT_EQ(hostile.Receive(5000ms, 1), std::vector<std::string>{"welcome 2"});
    hostile.SendText("key 99 107 37");
    EXPECT_TRUE(hostile.ClosedWithin(10000ms));
  }
  GameProcess& first = Start("first", {"--join", url, "--computer", "2", "--level", "1"});
  ASSERT_NE(WindowOf(first), 0u);
  ASSERT_TRUE(WaitForScreen(hostWindow, ShowsMenu, 20000ms));
  Type(hostWindow, "r0\rz");
  const std::string hostRecording = File("host", "game.rec");
  ASSERT_TRUE(WaitFor([&] { return !CheckpointLines(ReadText(hostRecording)).empty(); }, 60000ms));
  kill(first.pid(), SIGKILL);
  ASSERT_TRUE(
      WaitFor([&] { return host.Stderr().find("player 2 left") != std::string::npos; }, 20000ms))
      << host.Stderr();
  const size_t turnsBefore = CheckpointLines(ReadText(hostRecording)).size();
  GameProcess& back = Start("back", {"--join", url, "--computer", "2", "--level", "3", "--record",
                                     File("back", "game.rec")});
  ASSERT_NE(WindowOf(back), 0u);
  // Its match to its end, and more until the guest who came back has had a turn.
  PlayOnUntilTwoMoreTurns(hostWindow, hostRecording, turnsBefore);
  Type(hostWindow, "k");
  EXPECT_EQ(host.WaitExit(10000ms + milliseconds(kExitAllowanceMs)), 0) << host.Stderr();
  EXPECT_EQ(back.WaitExit(10000ms + milliseconds(kExitAllowanceMs)), 0) << back.Stderr();
  ExpectSameGame(hostRecording, File("back", "game.rec"));
  EXPECT_EQ(KeysWith(ReadText(hostRecording), 'k'), 1);
  EXPECT_NE(host.Stderr().find("player 2 joined"), std::string::npos);
}

// The same two computers over 50 ms +- 10 each way and 5 % of the frames lost: a whole match
// with no desync, then in a second match the guest killed and a new one joining with the same
// address, which catches up on everything and plays the match out.
TEST_F(Online, OverADelayedLossyLinkAMatchAndAGuestWhoComesBackStayInStep) {
  if (const std::string missing = LossyLink::Missing(); !missing.empty()) {
    GTEST_SKIP() << "this machine lacks " << missing;
  }
  const std::string linkDir = Dir("link");
  mkdir(linkDir.c_str(), 0755);
  LossyLink link(linkDir);
  ASSERT_TRUE(link.ok()) << "the namespaces and the link did not come up:\n" << link.log();
  auto start = [&](const std::string& name, std::vector<std::string> args,
                   int side) -> GameProcess& {
    const std::string dir = Dir(name);
    mkdir(dir.c_str(), 0755);
    args.insert(args.end(), {"--scale", "1"});
    processes_.push_back(
        std::make_unique<GameProcess>(dir, Env{{"DISPLAY", server_->display()}, {"HOME", dir}},
                                      args, std::vector<int>{}, link.On(side)));
    return *processes_.back();
  };
  GameProcess& host = start("host",
                            {"--host", "10.77.0.1:0", "--computer", "1", "--level", "1", "--record",
                             File("host", "game.rec")},
                            0);
  const std::string url = AddressOf(host);
  ASSERT_EQ(url.rfind("http://10.77.0.1:", 0), 0u) << url << host.Stderr() << link.log();
  GameProcess& first = start(
      "first",
      {"--join", url, "--computer", "2", "--level", "3", "--record", File("first", "game.rec")}, 1);
  const Window hostWindow = WindowOf(host, 60000ms);
  ASSERT_NE(hostWindow, 0u);
  ASSERT_NE(WindowOf(first, 60000ms), 0u);
  const std::string hostRecording = File("host", "game.rec");
  ASSERT_TRUE(WaitForScreen(hostWindow, ShowsMenu, 30000ms)) << "no menu";
  Type(hostWindow, "r0\r");
  // Matches until the guest has had its turn in one.
  for (int match = 0; CheckpointLines(ReadText(hostRecording)).size() < 2 && match < 4; ++match) {
    Type(hostWindow, "z");
    ASSERT_TRUE(WaitFor([&] { return !ShowsMenu(Game(hostWindow)); }, 5000ms));
    ASSERT_TRUE(WaitForScreen(hostWindow, ShowsMenu, 120000ms)) << "the match never ended";
  }
  const size_t firstMatches = CheckpointLines(ReadText(hostRecording)).size();
  ASSERT_GE(firstMatches, 2u);
  Type(hostWindow, "z");
  ASSERT_TRUE(WaitFor(
      [&] { return CheckpointLines(ReadText(hostRecording)).size() > firstMatches; }, 60000ms));
  kill(first.pid(), SIGKILL);
  first.WaitExit(5000ms);
  // What the first guest saw, up to its end, was the host's game.
  const std::vector<std::string> hostTurns = CheckpointLines(ReadText(hostRecording));
  std::vector<std::string> firstTurns = CheckpointLines(ReadText(File("first", "game.rec")));
  ASSERT_GE(firstTurns.size(), firstMatches);
  firstTurns.resize(std::min(firstTurns.size(), hostTurns.size()));
  EXPECT_EQ(firstTurns,
            std::vector<std::string>(hostTurns.begin(), hostTurns.begin() + firstTurns.size()));
  GameProcess& back = start(
      "back",
      {"--join", url, "--computer", "2", "--level", "3", "--record", File("back", "game.rec")}, 1);
  ASSERT_NE(WindowOf(back, 60000ms), 0u);
  ASSERT_TRUE(WaitForScreen(hostWindow, ShowsMenu, 120000ms)) << "the second match never ended";
  Type(hostWindow, "k");
  EXPECT_EQ(host.WaitExit(20000ms + milliseconds(kExitAllowanceMs)), 0) << host.Stderr();
  EXPECT_EQ(back.WaitExit(20000ms + milliseconds(kExitAllowanceMs)), 0) << back.Stderr();
  ExpectSameGame(hostRecording, File("back", "game.rec"));
}

}  // namespace
}  // namespace e2e
