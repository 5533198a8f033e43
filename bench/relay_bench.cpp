// SPDX-License-Identifier: GPL-2.0-or-later
// How many rooms one relay holds: rooms of a host and a guest, each sending a line every 100 ms,
// added in steps until the 99th percentile of forwarding passes 50 ms (or lines go missing),
// against the floor of bench/minimal_relay.cpp driven by the same load. Its own load generator on
// loopback (threads of their own, each with epoll, each from a loopback address of its own); the
// relay's CPU is every thread's (/proc/PID/task/*/schedstat). A report, not a test.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWorkers = 3;
constexpr int kSlots = 100;  // one a millisecond of the 100 ms between a room's lines
constexpr double kMaxP99Ms = 50.0;
constexpr auto kWarm = std::chrono::seconds(2);
constexpr auto kWindow = std::chrono::seconds(5);

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// A server under test: the relay or the floor, as a process of its own.
struct Server {
  pid_t pid = -1;
  int port = 0;
};

Server Spawn(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Server s;
  if (posix_spawn(&s.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string line;
  char c = 0;
  while (line.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) line += c;
  close(out[0]);
  const size_t colon = line.rfind(':');
  if (colon != std::string::npos) s.port = std::atoi(line.c_str() + colon + 1);
  return s;
}

void Stop(Server& s) {
  if (s.pid <= 0) return;
  kill(s.pid, SIGKILL);
  waitpid(s.pid, nullptr, 0);
  s.pid = -1;
}

// Every thread's: CPU in ns (schedstat), wake-ups (context switches).
struct Usage {
  double cpuNs = 0;
  double wakeups = 0;
};

Usage UsageOf(pid_t pid) {
  Usage u;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return u;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream sched(tasks + "/" + e->d_name + "/schedstat");
    double ns = 0;
    if (sched >> ns) u.cpuNs += ns;
    std::ifstream status(tasks + "/" + e->d_name + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.find("ctxt_switches:") != std::string::npos)
        u.wakeups += std::stod(line.substr(line.find(':') + 1));
  }
  closedir(dir);
  return u;
}

double ResidentMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

struct Room;
struct Connection {
  int fd = -1;
  Room* room = nullptr;
  bool host = false;
  bool upgraded = false;
  bool watchingOut = false;  // its epoll entry asks for EPOLLOUT
  std::string in, out;
};

struct Room {
  Connection host, guest;
  std::string code;
  bool steady = false;
};

// One thread of the load: its rooms, its epoll, its samples.
class Worker {
 public:
  Worker(int port, std::string from, int firstSlot)
      : port_(port), from_(std::move(from)), firstSlot_(firstSlot) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    slots_.resize(kSlots);
  }
  ~Worker() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& r : rooms_)
      for (Connection* c : {&r->host, &r->guest})
        if (c->fd >= 0) close(c->fd);
    close(epoll_);
  }
  void Start() {
    thread_ = std::thread([this] { Run(); });
  }
  void Add(int rooms) { wanted_ += rooms; }
  int Steady() const { return steady_; }
  // The rooms of this worker's busiest millisecond, which an even load keeps at
  // ceil(Steady() / kSlots).
  int BusiestSlot() const { return busiest_; }
  void Sending(bool on) { sending_ = on; }
  // The samples since the last call, in ns, and the lines they came from.
  std::vector<int64_t> Take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(samples_, {});
  }
  void Measuring(bool on) {
    const std::lock_guard lock(mutex_);
    measuring_ = on;
    samples_.clear();
  }

 private:
  bool Open(Connection& c, const std::string& path);
  void Flush(Connection& c);
  void SendFrame(Connection& c, const std::string& payload, int opcode = 1);
  void Readable(Connection& c);
  void Line(Connection& c, const std::string& line);
  void Run();
  void SendDue(int64_t slot);

  int port_;
  std::string from_;
  int firstSlot_ = 0;
  int epoll_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_ = false, sending_ = false;
  std::atomic<int> wanted_ = 0, steady_ = 0, busiest_ = 0;
  std::vector<std::unique_ptr<Room>> rooms_;
  std::vector<std::vector<Room*>> slots_;
  std::mutex mutex_;
  bool measuring_ = false;
  std::vector<int64_t> samples_;
};

bool Worker::Open(Connection& c, const std::string& path) {
  c.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from_.c_str(), &local.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port_));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int on = 1;
  setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (bind(c.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(c.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    return false;
  fcntl(c.fd, F_SETFL, O_NONBLOCK);
  epoll_event e{EPOLLIN, {.ptr = &c}};
  epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &e);
  c.out = "GET " + path +
          " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
          "Sec-WebSocket-Protocol: trajekton\r\n\r\n";
  Flush(c);
  return true;
}

void Worker::Flush(Connection& c) {
  while (!c.out.empty()) {
    const ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    c.out.erase(0, static_cast<size_t>(n));
  }
  // The entry changes only when what it waits for does: a line that goes at once costs the
  // load one system call, not two.
  const bool watchOut = !c.out.empty();
  if (watchOut == c.watchingOut) return;
  c.watchingOut = watchOut;
  epoll_event e{EPOLLIN | (watchOut ? static_cast<uint32_t>(EPOLLOUT) : 0u), {.ptr = &c}};
  epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &e);
}

// A client's frame, masked with a zero key (which leaves the payload as it is).
void Worker::SendFrame(Connection& c, const std::string& payload, int opcode) {
  const bool idle = c.out.empty();
  c.out += static_cast<char>(0x80 | opcode);
  c.out += static_cast<char>(0x80 | payload.size());
  c.out.append(4, '\0');
  c.out += payload;
  if (idle) Flush(c);
}

void Worker::Line(Connection& c, const std::string& line) {
  Room& r = *c.room;
  const size_t x = line.rfind('x');
  const bool stamped = x != std::string::npos && x + 1 < line.size() &&
                       line.find_first_not_of("0123456789", x + 1) == std::string::npos;
  if (stamped && r.steady) {
    const int64_t sent = std::atoll(line.c_str() + x + 1);
    const std::lock_guard lock(mutex_);
    if (measuring_) samples_.push_back(NowNs() - sent);
  } else if (line == "ping") {
    SendFrame(c, "pong");
  } else if (c.host && line.rfind("room ", 0) == 0 && r.code.empty()) {
    r.code = line.substr(5);
    r.guest.room = &r;
    Open(r.guest, "/" + r.code);
  }
}

void Worker::Readable(Connection& c) {
  char buffer[65536];
  const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
  if (n <= 0) {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
    return;
  }
  c.in.append(buffer, static_cast<size_t>(n));
  if (!c.upgraded) {
    const size_t end = c.in.find("\r\n\r\n");
    if (end == std::string::npos) return;
    c.upgraded = true;
    c.in.erase(0, end + 4);
    Room& r = *c.room;
    if (c.host) {
      SendFrame(c, "open");
    } else {
      SendFrame(c, "hello 0.0.0 " + r.code + " player");
      r.steady = true;
      // Rooms take the milliseconds in turn, each worker from its own, so that the load is
      // even over the 100 ms as independent rooms' is, not one burst of every room at once.
      std::vector<Room*>& slot = slots_[static_cast<size_t>(firstSlot_ + steady_) % kSlots];
      slot.push_back(&r);
      busiest_ = std::max(busiest_.load(), static_cast<int>(slot.size()));
      ++steady_;
    }
  }
  size_t at = 0;
  while (c.in.size() - at >= 2) {
    const auto b = [&](size_t i) { return static_cast<uint8_t>(c.in[at + i]); };
    size_t length = b(1) & 0x7F, header = 2;
    if (length == 126) {
      if (c.in.size() - at < 4) break;
      length = size_t{b(2)} << 8 | b(3);
      header = 4;
    }
    if (c.in.size() - at < header + length) break;
    if ((b(0) & 0x0F) == 1) Line(c, c.in.substr(at + header, length));
    at += header + length;
  }
  c.in.erase(0, at);
}

void Worker::SendDue(int64_t slot) {
  const std::string stamp = "x" + std::to_string(NowNs());
  for (Room* r : slots_[static_cast<size_t>(slot % kSlots)]) {
    SendFrame(r->host, "to 1 " + stamp);
    SendFrame(r->guest, stamp);
  }
}

void Worker::Run() {
  epoll_event events[256];
  int64_t lastSlot = NowNs() / 1'000'000;
  while (!stop_) {
    while (static_cast<int>(rooms_.size()) < wanted_) {
      rooms_.push_back(std::make_unique<Room>());
      Room& r = *rooms_.back();
      r.host.room = &r;
      r.host.host = true;
      Open(r.host, "/");
    }
    const int n = epoll_wait(epoll_, events, 256, 1);
    for (int i = 0; i < n; ++i) {
      auto* c = static_cast<Connection*>(events[i].data.ptr);
      if (events[i].events & EPOLLOUT) Flush(*c);
      if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) Readable(*c);
    }
    const int64_t slot = NowNs() / 1'000'000;
    for (; lastSlot < slot; ++lastSlot)
      if (sending_) SendDue(lastSlot + 1);
  }
}

struct Step {
  int rooms = 0;
  double p99Ms = 0, cpuUsPerLine = 0, wakeupsPerSecond = 0, mbPerRoom = 0;
  double delivered = 0;  // of the lines sent in the window
  bool ok = false;
};

// The server with `rooms` rooms exchanging lines, over kWindow.
Step Measure(Server& s, std::vector<std::unique_ptr<Worker>>& workers, int rooms, double baseMb) {
  Step step;
  step.rooms = rooms;
  int have = 0;
  for (auto& w : workers) have += w->Steady();
  for (int i = 0; have + i < rooms; ++i) workers[static_cast<size_t>(i) % workers.size()]->Add(1);
  const auto until = Clock::now() + std::chrono::seconds(60);
  for (;;) {
    int steady = 0;
    for (auto& w : workers) steady += w->Steady();
    if (steady >= rooms || Clock::now() > until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (auto& w : workers) w->Sending(true);
  std::this_thread::sleep_for(kWarm);
  for (auto& w : workers) w->Measuring(true);
  const Usage before = UsageOf(s.pid);
  const auto from = Clock::now();
  std::this_thread::sleep_for(kWindow);
  const Usage after = UsageOf(s.pid);
  const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
  std::vector<int64_t> all;
  for (auto& w : workers) {
    std::vector<int64_t> some = w->Take();
    w->Measuring(false);
    all.insert(all.end(), some.begin(), some.end());
  }
  std::sort(all.begin(), all.end());
  const double expected = rooms * 20.0 * seconds;
  step.delivered = all.size() / expected;
  step.p99Ms = all.empty() ? 1e9 : all[all.size() * 99 / 100] / 1e6;
  step.cpuUsPerLine = all.empty() ? 0 : (after.cpuNs - before.cpuNs) / 1e3 / all.size();
  step.wakeupsPerSecond = (after.wakeups - before.wakeups) / seconds;
  step.mbPerRoom = (ResidentMb(s.pid) - baseMb) / rooms;
  step.ok = step.p99Ms <= kMaxP99Ms && step.delivered >= 0.95;
  // The load as it is meant to be, or no figure: every worker's rooms spread over its slots.
  for (auto& w : workers)
    if (w->BusiestSlot() > (w->Steady() + kSlots - 1) / kSlots) {
      std::printf("  the load was uneven: %d rooms in one millisecond of a worker's %d\n",
                  w->BusiestSlot(), w->Steady());
      step.ok = false;
    }
  return step;
}

// Steps of rooms for one server; the largest that held.
int Ramp(const char* name, const std::vector<std::string>& args, const std::vector<int>& ramp,
         std::vector<Step>& steps) {
  Server s = Spawn(args);
  if (s.pid <= 0 || s.port <= 0) {
    std::printf("%s: did not start\n", name);
    return 0;
  }
  const double baseMb = ResidentMb(s.pid);
  std::vector<std::unique_ptr<Worker>> workers;
  for (int i = 0; i < kWorkers; ++i) {
    workers.push_back(std::make_unique<Worker>(s.port, "127.0.1." + std::to_string(10 + i),
                                               i * kSlots / kWorkers));
    workers.back()->Start();
  }
  int held = 0;
  for (const int rooms : ramp) {
    const Step step = Measure(s, workers, rooms, baseMb);
    std::printf(
        "  %-6s %5d rooms: p99 %8.2f ms, %6.1f us CPU a line, %8.0f wake-ups/s, "
        "%5.1f KB a room, %5.1f %% of lines%s\n",
        name, rooms, step.p99Ms, step.cpuUsPerLine, step.wakeupsPerSecond, step.mbPerRoom * 1024,
        step.delivered * 100, step.ok ? "" : "  (fails)");
    std::fflush(stdout);
    steps.push_back(step);
    if (!step.ok) break;
    held = rooms;
  }
  workers.clear();
  Stop(s);
  return held;
}

}  // namespace

// trajekton-relay-bench [relay|floor] [ROOMS...]: both, at the usual steps, unless told.
int main(int argc, char** argv) {
  std::string only = argc > 1 ? argv[1] : "";
  std::vector<int> ramp;
  for (int i = 2; i < argc; ++i) ramp.push_back(std::atoi(argv[i]));
  if (ramp.empty()) ramp = {1, 500, 1000, 2000, 3000, 3500, 4000, 5000, 6000};
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  std::printf("relay capacity: a host and a guest a room, a line each way every 100 ms\n");
  std::vector<Step> relaySteps, floorSteps;
  const int floorHeld =
      only == "relay" ? 0 : Ramp("floor", {MINIMAL_RELAY_BINARY}, ramp, floorSteps);
  const int relayHeld =
      only == "floor"
          ? 0
          : Ramp("relay",
                 {TRAJEKTON_BINARY, "--relay", "127.0.0.1:0", "--max-rooms", "100000",
                  "--rooms-per-address", "100000", "--connections-per-address", "100000"},
                 ramp, relaySteps);
  std::printf("rooms held at p99 <= %.0f ms: relay %d, floor %d (%.2fx)\n", kMaxP99Ms, relayHeld,
              floorHeld, floorHeld ? static_cast<double>(relayHeld) / floorHeld : 0.0);
  for (size_t i = 0; i < std::min(relaySteps.size(), floorSteps.size()); ++i)
    if (relaySteps[i].ok && floorSteps[i].ok)
      std::printf("  %5d rooms: CPU a line %.2fx the floor's\n", relaySteps[i].rooms,
                  relaySteps[i].cpuUsPerLine / floorSteps[i].cpuUsPerLine);
  return 0;
}
