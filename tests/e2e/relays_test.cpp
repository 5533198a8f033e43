// SPDX-License-Identifier: GPL-2.0-or-later
// Several relays behind one nginx, as data/nginx/trajekton-relays.conf sets them up: three relay
// processes with --shard a, b and c, Debian's nginx with a prefix of the test's own on a free
// port of the loopback in front of them, and thirty rooms of a desktop host and its guest, a
// computer in each seat, played at once through it; one relay killed in the middle of its
// rooms' matches. Plain HTTP through nginx: what TLS at nginx adds is web.online_nginx's to show,
// and here it would only cost the two processors this test is meant to fit in.
//
// Every room's two players reach nginx through a forwarder of their own from an address of
// 127.0.0.0/8 of their own, as strangers on the internet each come from theirs: nginx names it
// in X-Real-IP, and each relay, trusting nginx's 127.0.0.1, counts its limits per address by it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cut_link.h"
#include "game_window.h"

extern char** environ;

namespace e2e {
namespace {

constexpr int kExitNoConnection = 7;
constexpr int kExitRefused = 8;
constexpr int kRooms = 30;
constexpr std::array<const char*, 3> kShards = {"a", "b", "c"};
// The relay killed: its rooms' guests must end, and nobody else's.
constexpr const char* kKilledShard = "b";
// Each host's window in a grid of 6 by 5 at scale 1; the guests' lie off the screen, where they
// cover nothing the test reads.
constexpr int kColumns = 6;
constexpr int kWindowWidthPx = 640;
constexpr int kWindowHeightPx = 480;
const std::string kScreen = "3840x2400x24";
constexpr int kOffScreenPx = 4000;

std::vector<std::string> Checkpoints(const std::string& recordingPath) {
  return CheckpointLines(ReadText(recordingPath));
}

// A port of the loopback nobody listened on a moment ago.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

// A plain HTTP GET of `path` at 127.0.0.1:`port`: the whole answer, or "" when nothing answered.
std::string Get(int port, const std::string& path) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval wait{5, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string answer;
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (send(s, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
    }
  }
  close(s);
  return answer;
}

// Debian's nginx with the prefix `dir`, serving the source tree's site for several relays on
// 127.0.0.1:`port` in plain HTTP, in front of the relays at `relayPorts` (a, b and c). Each
// request's path and the relay it went to are logged to dir/logs/access.log.
class Nginx {
 public:
  Nginx(const std::string& dir, int port, const std::vector<int>& relayPorts) : dir_(dir) {
    std::string site = ReadText(NGINX_SITES_DIR "/trajekton-relays.conf");
    const auto swap = [&](const std::string& from, const std::string& to) {
      size_t at = site.find(from);
      EXPECT_NE(at, std::string::npos) << "the site has no " << from;
      for (; at != std::string::npos; at = site.find(from, at + to.size()))
        site.replace(at, from.size(), to);
    };
    swap("listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(port) + ";");
    swap("listen [::]:443 ssl;", "");
    swap("ssl_certificate     /etc/letsencrypt/live/relay.example.org/fullchain.pem;", "");
    swap("ssl_certificate_key /etc/letsencrypt/live/relay.example.org/privkey.pem;", "");
    for (size_t i = 0; i < relayPorts.size(); ++i)
      swap("server 127.0.0.1:" + std::to_string(7531 + i),
           "server 127.0.0.1:" + std::to_string(relayPorts[i]));
    mkdir((dir + "/logs").c_str(), 0755);
    std::ofstream(dir + "/nginx.conf")
        << "pid " << dir << "/nginx.pid;\n"
        << "error_log " << dir << "/logs/error.log;\n"
        << "events { worker_connections 512; }\n"
        << "http {\n"
        << "  log_format routed '$request_uri $upstream_addr';\n"
        << "  access_log " << dir << "/logs/access.log routed;\n"
        << "  client_body_temp_path " << dir << "/body; proxy_temp_path " << dir << "/proxy;\n"
        << "  fastcgi_temp_path " << dir << "/fastcgi; uwsgi_temp_path " << dir << "/uwsgi;\n"
        << "  scgi_temp_path " << dir << "/scgi;\n"
        << site << "}\n";
    const std::string conf = dir + "/nginx.conf";
    const std::string prefix = dir;
    std::vector<std::string> args = {"/usr/sbin/nginx", "-p", prefix, "-c", conf, "-g",
                                     "daemon off;"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, (dir + "/stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Nginx() {
    if (!Running()) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  bool Running() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }
  std::string Said() const {
    return ReadText(dir_ + "/stderr") + ReadText(dir_ + "/logs/error.log");
  }
  std::string AccessLog() const { return ReadText(dir_ + "/logs/access.log"); }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

struct Room {
  std::string dir;
  std::unique_ptr<CutLink> link;  // from the room's own address
  std::unique_ptr<GameProcess> host;
  std::unique_ptr<GameProcess> guest;
  std::string url;    // the link the host printed
  std::string code;   // its room code
  Window window = 0;  // the host's
  Window guestWindow = 0;
  int matches = 0;         // begun
  size_t turnsBefore = 0;  // the host's checkpoints as its last match began
  bool begun = false;      // the last match has left the menu
  bool done = false;       // K typed in the host's menu
  std::string HostRecording() const { return dir + "/host.rec"; }
  std::string GuestRecording() const { return dir + "/guest.rec"; }
  bool Killed() const { return code.rfind(std::string(kKilledShard) + "-", 0) == 0; }
};

class ShardedRelays : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<XServer>(kScreen);
    ASSERT_TRUE(server_->ok()) << "Xvfb did not start";
    client_ = std::make_unique<XClient>(server_->display());
    ASSERT_TRUE(client_->ok());
  }

  // A failure shows what the relays and nginx said, and the ends of the rooms that went wrong.
  void TearDown() override {
    if (!HasFailure()) return;
    for (size_t i = 0; i < relays_.size(); ++i)
      std::cerr << "relay " << kShards[i] << ":\n" << relays_[i]->Stderr() << "\n";
    if (nginx_) std::cerr << "nginx:\n" << nginx_->Said() << "\n";
  }

  std::string Dir(const std::string& name) {
    const std::string dir = dir_.path() + "/" + name;
    mkdir(dir.c_str(), 0755);
    return dir;
  }

  // The relay of `shard`, believing nginx's word on who connects; its port, or 0.
  int StartRelay(const std::string& shard) {
    relays_.push_back(std::make_unique<GameProcess>(
        Dir("relay-" + shard), Env{},
        std::vector<std::string>{"--relay", "127.0.0.1:0", "--shard", shard, "--trust-proxy",
                                 "127.0.0.1"}));
    GameProcess& relay = *relays_.back();
    std::smatch m;
    const std::regex address(R"(http://127\.0\.0\.1:(\d+)\n)");
    std::string out;
    WaitFor(
        [&] {
          out = relay.Stdout();
          return std::regex_search(out, m, address) || !relay.Running();
        },
        10000ms);
    return std::regex_search(out, m, address) ? std::stoi(m[1]) : 0;
  }

  // nginx in front of the relays, once it takes connections: its port. A port another program
  // took between the look and nginx's start is looked for again.
  int StartNginx(const std::vector<int>& relayPorts) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
      const int port = FreePort();
      nginx_ = std::make_unique<Nginx>(Dir("nginx" + std::to_string(attempt)), port, relayPorts);
      if (WaitFor([&] { return !Get(port, "/").empty() || !nginx_->Running(); }, 15000ms) &&
          nginx_->Running())
        return port;
      if (nginx_->Said().find("Address already in use") == std::string::npos) break;
    }
    ADD_FAILURE() << "nginx did not start: " << (nginx_ ? nginx_->Said() : "");
    return 0;
  }

  // A game of `room` in a folder of its own there, `name`.
  std::unique_ptr<GameProcess> StartGame(const Room& room, const std::string& name,
                                         std::vector<std::string> args) {
    const std::string dir = room.dir + "/" + name;
    mkdir(dir.c_str(), 0755);
    if (args[0] != "--replay") args.insert(args.end(), {"--scale", "1"});
    return std::make_unique<GameProcess>(dir, Env{{"DISPLAY", server_->display()}, {"HOME", dir}},
                                         args);
  }

  void Type(Window window, const std::string& keys) {
    client_->Focus(window);
    for (const char c : keys) {
      client_->Key(c == '\r' ? XK_Return : static_cast<unsigned long>(c));
      std::this_thread::sleep_for(5ms);
    }
  }

  std::unique_ptr<XServer> server_;
  TempDir dir_;
  std::unique_ptr<XClient> client_;
  std::vector<std::unique_ptr<GameProcess>> relays_;
  std::unique_ptr<Nginx> nginx_;
};

// Thirty rooms opened through nginx spread over the three relays, each room's requests reach the
// relay its code names, in whatever case it is typed, and its letters under another shard's name
// are refused there as no such room (exit 8); relay b killed in the middle of its rooms'
// matches ends their guests as lost within seconds (the others say there is no such room), and
// every other room plays out: its host and guest end with 0 and the guest's recording is the host's
// game, which replays to "matches".
TEST_F(ShardedRelays, ThirtyRoomsSpreadOverThreeAndAKilledRelaysGuestsEndWhileTheRestPlayOut) {
  std::vector<int> relayPorts;
  for (const char* shard : kShards) {
    relayPorts.push_back(StartRelay(shard));
    ASSERT_NE(relayPorts.back(), 0) << relays_.back()->Stderr();
  }
  const int port = StartNginx(relayPorts);
  ASSERT_NE(port, 0);

  std::vector<Room> rooms(kRooms);
  for (int i = 0; i < kRooms; ++i) {
    Room& room = rooms[i];
    room.dir = Dir("room" + std::to_string(i));
    room.link = std::make_unique<CutLink>(port, "127.0.0." + std::to_string(10 + i));
    ASSERT_NE(room.link->port(), 0);
    room.host = StartGame(room, "host",
                          {"--host", "http://127.0.0.1:" + std::to_string(room.link->port()),
                           "--computer", "1", "--level", "1", "--record", room.HostRecording()});
  }
  const std::regex link(R"((http://127\.0\.0\.1:\d+/(([a-z]+)-[a-z0-9]{8}))\n)");
  std::map<std::string, int> perShard;
  for (Room& room : rooms) {
    std::smatch m;
    std::string out;
    ASSERT_TRUE(WaitFor(
        [&] {
          out = room.host->Stdout();
          return std::regex_search(out, m, link) || !room.host->Running();
        },
        30000ms));
    ASSERT_TRUE(std::regex_search(out, m, link)) << out << room.host->Stderr();
    room.url = m[1];
    room.code = m[2];
    ++perShard[m[3]];
    room.guest = StartGame(
        room, "guest",
        {"--join", room.url, "--computer", "2", "--level", "3", "--record", room.GuestRecording()});
  }
  // Round robin gives each relay a third; none is left out, and each room is on the relay its
  // code names.
  for (size_t i = 0; i < kShards.size(); ++i) {
    EXPECT_GE(perShard[kShards[i]], kRooms / 6) << kShards[i];
    for (const Room& room : rooms) {
      if (room.code.rfind(std::string(kShards[i]) + "-", 0) != 0) continue;
      EXPECT_NE(relays_[i]->Stderr().find("room " + room.code + " opened"), std::string::npos)
          << room.code;
    }
  }
  EXPECT_EQ(perShard.size(), kShards.size());

  // The page's addresses of a room, as a person may type them, reach its relay.
  std::map<std::string, std::string> asked;  // path -> the relay's address
  for (size_t i = 0; i < kShards.size(); ++i) {
    const auto room = std::find_if(rooms.begin(), rooms.end(), [&](const Room& r) {
      return r.code.rfind(std::string(kShards[i]) + "-", 0) == 0;
    });
    ASSERT_NE(room, rooms.end());
    std::string upper = room->code;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    for (const std::string& path : {"/" + room->code, "/watch/" + upper})
      asked[path] = "127.0.0.1:" + std::to_string(relayPorts[i]);
  }
  for (const auto& [path, relay] : asked) EXPECT_FALSE(Get(port, path).empty()) << path;
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::string log = nginx_->AccessLog();
        return std::all_of(asked.begin(), asked.end(), [&](const auto& a) {
          return log.find(a.first + " " + a.second + "\n") != std::string::npos;
        });
      },
      10000ms))
      << nginx_->AccessLog();

  // A room's letters under another shard's name reach that shard's relay, which has no such room.
  {
    const Room& room = rooms.front();
    const std::string other = room.code[0] == 'a' ? "c" : "a";
    const std::string elsewhere =
        "http://127.0.0.1:" + std::to_string(port) + "/" + other + room.code.substr(1);
    // Without a display: the refusal is then standard error's alone, with no box to answer.
    const std::string dir = room.dir + "/elsewhere";
    mkdir(dir.c_str(), 0755);
    const auto guest = std::make_unique<GameProcess>(dir, Env{{"HOME", dir}},
                                                     std::vector<std::string>{"--join", elsewhere});
    EXPECT_EQ(guest->WaitExit(15000ms), kExitRefused) << guest->Stderr();
    EXPECT_EQ(guest->Stderr(), "trajekton: " + elsewhere + ": no such room (is the code right?)\n");
  }

  // Each host's window in its place, each guest's out of the way.
  for (size_t i = 0; i < rooms.size(); ++i) {
    Room& room = rooms[i];
    room.window = client_->FindWindow(room.host->pid(), 30000ms);
    ASSERT_NE(room.window, 0u) << room.host->Stderr();
    client_->Move(room.window, kWindowWidthPx * static_cast<int>(i % kColumns),
                  kWindowHeightPx * static_cast<int>(i / kColumns));
    room.guestWindow = client_->FindWindow(room.guest->pid(), 30000ms);
    ASSERT_NE(room.guestWindow, 0u) << room.guest->Stderr();
    client_->Move(room.guestWindow, kOffScreenPx, 0);
  }
  for (Room& room : rooms)
    ASSERT_TRUE(WaitFor([&] { return ShowsMenu(client_->CaptureGame(room.window)); }, 30000ms))
        << "the menu of " << room.code << " never showed";

  // Every match begins at once: the killed relay's at the usual pace, so that its shells are
  // still flying when it goes; the others with shells that land at once.
  for (Room& room : rooms) {
    if (!room.Killed()) Type(room.window, "r0\r");
    Type(room.window, "z");
    room.matches = 1;
  }
  bool killed = false;
  const auto deadline = Clock::now() + 150s;
  for (;;) {
    bool playing = false;
    for (Room& room : rooms) {
      if (room.done || (killed && room.Killed())) continue;
      playing = true;
      const bool menu = ShowsMenu(client_->CaptureGame(room.window));
      const size_t turns = Checkpoints(room.HostRecording()).size();
      if (!room.begun) {
        room.begun = !menu || turns > room.turnsBefore;
        continue;
      }
      if (!menu || room.Killed()) continue;
      // A match over: again until player 2 has had a turn, then K.
      if (turns >= 2) {
        Type(room.window, "k");
        room.done = true;
      } else {
        ASSERT_LT(room.matches, 4) << room.code << ": player 2 never had a turn";
        room.turnsBefore = turns;
        room.begun = false;
        ++room.matches;
        Type(room.window, "z");
      }
    }
    if (!killed && std::all_of(rooms.begin(), rooms.end(),
                               [](const Room& r) { return !r.Killed() || r.begun; })) {
      kill(relays_[1]->pid(), SIGKILL);
      killed = true;
    }
    if (!playing) break;
    ASSERT_LT(Clock::now(), deadline) << "the matches did not end";
  }
  ASSERT_TRUE(killed);
  EXPECT_EQ(relays_[1]->WaitExit(5000ms), 128 + SIGKILL);

  std::vector<std::pair<Room*, std::unique_ptr<GameProcess>>> replays;
  for (Room& room : rooms) {
    SCOPED_TRACE(room.code);
    if (room.Killed()) {
      // Lost, and told so within seconds by the relay nginx sent the rejoining to: no minute of
      // attempts. The guest says so in a box over its window, and ends once it is answered.
      const Window box = client_->FindEndingBox(room.guestWindow, 30000ms);
      EXPECT_NE(box, 0u) << room.guest->Stderr();
      if (box) {
        EXPECT_TRUE(client_->AnswerBox(box, 5000ms));
      }
      EXPECT_EQ(room.guest->WaitExit(10000ms), kExitNoConnection) << room.guest->Stderr();
      EXPECT_NE(room.guest->Stderr().find("the room is gone"), std::string::npos)
          << room.guest->Stderr();
      // Its host plays on alone: the relay's end is not the host's game's.
      EXPECT_TRUE(room.host->Running()) << room.host->Stderr();
      EXPECT_NE(room.host->Stderr().find("the relay is gone"), std::string::npos)
          << room.host->Stderr();
      continue;
    }
    EXPECT_EQ(room.host->WaitExit(20000ms), 0) << room.host->Stderr();
    EXPECT_EQ(room.guest->WaitExit(20000ms), 0) << room.guest->Stderr();
    const std::vector<std::string> turns = Checkpoints(room.HostRecording());
    EXPECT_GE(turns.size(), 2u);
    EXPECT_EQ(Checkpoints(room.GuestRecording()), turns);
    replays.emplace_back(
        &room, StartGame(room, "replay", {"--replay", room.GuestRecording(), "--headless"}));
  }
  EXPECT_EQ(replays.size(), static_cast<size_t>(kRooms - perShard[kKilledShard]));
  for (auto& [room, replay] : replays) {
    EXPECT_EQ(replay->WaitExit(60000ms), 0) << room->code;
    EXPECT_EQ(replay->Stdout(), "matches\n") << room->code;
  }
  // No host was refused on the way: every room came from an address of its own.
  for (const auto& relay : relays_)
    EXPECT_EQ(relay->Stderr().find("was refused"), std::string::npos) << relay->Stderr();
}

}  // namespace
}  // namespace e2e
