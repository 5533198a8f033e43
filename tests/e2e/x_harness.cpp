// SPDX-License-Identifier: GPL-2.0-or-later
#include "x_harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace e2e {

// Each channel of these colours is 0x00, 0x55, 0xAA or 0xFF. PixelReader::Level rounds shallow
// channels back to those same four levels, so a captured pixel can be compared with an entry for
// exact equality.
const uint32_t kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

namespace {

// Some tests drive several X servers from threads of their own, each on its own connection: Xlib
// is told so before any other call.
const Status kThreadsReady = XInitThreads();

// A window that went away between two requests is no failure of the harness.
int IgnoreXErrors(Display*, XErrorEvent*) {
  return 0;
}

// In a child after fork: die with the test process, so nothing outlives a crashed test.
void DieWithParent(pid_t parent) {
  // The kernel sends this signal when the parent ends, however it ends, so no clean-up code of the
  // parent has to run.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died between fork and prctl, and then the signal would never come. By that
  // time the child has been given another parent, which this comparison notices.
  if (getppid() != parent) _exit(127);
}

// Keeps `fd` open but pointed at nothing. Simply closing it would let the next open() in the child
// take a standard number.
void ToDevNull(int fd) {
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, fd);
    // When `fd` was closed beforehand, open() may return that very number. It is then already in
    // place, and closing it would undo the work.
    if (null != fd) close(null);
  }
}

// Ends `pid` (politely first) and reaps it.
void Stop(pid_t pid) {
  // A pid of 0 or below is a failed or already cleared start. kill() would take such a number as a
  // process group or as every process it may signal.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // The child gets two seconds to end on SIGTERM, checked every 5 ms. After that SIGKILL cannot be
  // ignored, so the blocking waitpid may be relied on to return.
  const auto deadline = Clock::now() + milliseconds(2000);
  while (Clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(5000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A file that cannot be opened reads as an empty string, so callers may look before the file has
// been created.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Atom Intern(Display* d, const char* name) {
  return XInternAtom(d, name, False);
}

// Reads the first value of a CARDINAL property. The result is empty if the property is absent, of
// another type or not in 32-bit format.
std::optional<unsigned long> CardinalProperty(Display* d, Window w, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) != Success) {
    return std::nullopt;
  }
  std::optional<unsigned long> value;
  if (data && type == XA_CARDINAL && format == 32 && count == 1) {
    // Xlib hands out format 32 items as unsigned long, even where a long has 64 bits, so reading a
    // uint32_t array here would be wrong for anything beyond one item.
    value = *reinterpret_cast<unsigned long*>(data);
  }
  if (data) XFree(data);
  return value;
}

// The number of atoms in the property, at most the 16 asked for. An absent property or a failed
// request gives 0, from the initial value of `count` or from the reply.
unsigned long AtomCount(Display* d, Window w, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(d, w, property, 0, 16, False, XA_ATOM, &type, &format, &count, &after, &data);
  if (data) XFree(data);
  return count;
}

// Pixels of an XImage as 0xRRGGBB. Screens of depth 16 and 30 have channels of 5, 6 or 10 bits,
// which hold the palette's levels only approximately; each is read as the nearest of the four
// levels the 16 colours use. The channels' places are worked out once an image: the tests read
// whole windows many times a second.
class PixelReader {
 public:
  // Two shortcuts are settled here. `direct_` allows 32-bit pixels to be read from memory without
  // a call to XGetPixel, and `plain_` means the pixel already is 0xRRGGBB. The two are
  // independent: depth 30 may be direct without being plain.
  explicit PixelReader(XImage* image)
      : image_(image),
        direct_(image->bits_per_pixel == 32 && image->byte_order == LSBFirst),
        plain_(image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
               image->blue_mask == 0xFF),
        channels_{ChannelOf(image->red_mask), ChannelOf(image->green_mask),
                  ChannelOf(image->blue_mask)} {}

  uint32_t At(int x, int y) const {
    const unsigned long p =
        direct_ ? reinterpret_cast<const uint32_t*>(image_->data + y * image_->bytes_per_line)[x]
                : XGetPixel(image_, x, y);
    // The mask drops the top byte, which belongs to no channel and could otherwise spoil a
    // comparison with the palette.
    if (plain_) return static_cast<uint32_t>(p & 0xFFFFFF);
    return (Level(p, channels_[0]) << 16) | (Level(p, channels_[1]) << 8) | Level(p, channels_[2]);
  }

 private:
  struct Channel {
    int shift = 0;
    unsigned long mask = 0;  // shifted down
  };
  // Splits a channel mask into its place and its largest value: 0xF800 becomes shift 11 and mask
  // 0x1F. An empty mask has to return early, because the loop looks for a set bit and would never
  // end.
  static Channel ChannelOf(unsigned long mask) {
    Channel c;
    if (!mask) return c;
    while (!(mask & 1)) {
      mask >>= 1;
      ++c.shift;
    }
    c.mask = mask;
    return c;
  }
  static uint32_t Level(unsigned long pixel, const Channel& c) {
    if (!c.mask) return 0;
    const unsigned long value = (pixel >> c.shift) & c.mask;
    // Eight bits hold a level exactly, so the value is passed on unrounded and colours outside the
    // palette stay recognisable.
    if (c.mask == 0xFF) return static_cast<uint32_t>(value);
    // Scales to 0..3, with half the mask added so that the division rounds to the nearest. In 5
    // bits 0x55 is stored as 10, giving (30 + 15) / 31 = 1 and so 0x55 again; 0xAA is stored as
    // 21, giving (63 + 15) / 31 = 2 and so 0xAA.
    const unsigned long level = (value * 3 + c.mask / 2) / c.mask;  // 0..3
    return static_cast<uint32_t>(level * 0x55);
  }

  XImage* image_;
  bool direct_;
  bool plain_;
  Channel channels_[3];
};

}  // namespace

// The condition is asked before the clock, so it is tried at least once even with a timeout of
// zero, and once more after the sleep that passes the deadline. The time the condition itself
// takes is not cut short.
bool WaitFor(const std::function<bool()>& condition, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    usleep(10000);
  }
}

// Scratch directory.

TempDir::TempDir() {
  char pattern[] = "/tmp/trajekton-e2e-XXXXXX";
  // mkdtemp replaces the X's in `pattern` in place, so the array must be writable. On failure
  // `path_` stays empty, which the destructor checks.
  if (mkdtemp(pattern)) path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code form of remove_all reports a failure through its argument, so a file that
  // cannot be removed does not throw out of a destructor.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

// Lists the names directly inside the directory, subdirectories included but not entered. The
// iterator gives no fixed order, hence the sort, which lets tests compare the whole list.
std::vector<std::string> TempDir::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Xvfb.

XServer::XServer(const std::string& screen, const std::vector<std::string>& extraArgs, int number) {
  int fds[2];
  if (pipe(fds) != 0) return;
  // Only the reading end is closed on exec. The writing end has to survive it, because Xvfb is
  // told its number through -displayfd.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    DieWithParent(parent);
    close(fds[0]);
    ToDevNull(STDIN_FILENO);
    ToDevNull(STDOUT_FILENO);
    ToDevNull(STDERR_FILENO);
    std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                     "-screen",   "0",          screen,
                                     "-nolisten", "tcp",        "-noreset"};
    // The display goes right after the program name, as in "Xvfb :400 -displayfd ...". Without a
    // number the server picks a free one itself. Either way the number is reported through the
    // pipe.
    if (number >= 0) args.insert(args.begin() + 1, ":" + std::to_string(number));
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, so `args` must not change from here until the
    // exec.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("Xvfb", argv.data());
    // Reached only if the exec failed. _exit skips the exit handlers and stdio buffers inherited
    // from the test process, which would otherwise run or be written twice.
    _exit(127);
  }
  // With the parent's copy closed, the server's is the one that keeps the pipe open. If the server
  // dies early, read returns 0 and the loop below ends at once instead of using up its 15 seconds.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  // Xvfb writes the display number it took once it listens.
  std::string text;
  const auto deadline = Clock::now() + milliseconds(15000);
  // The number may arrive in pieces, say "10" and then "1\n", so only the newline tells that it is
  // complete. The poll of 100 ms brings the loop back to look at the deadline.
  while (text.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (text.find('\n') == std::string::npos) {
    Stop(pid_);
    // Marks the server as gone, so the destructor does not signal a pid that has been reaped and
    // may belong to another process.
    pid_ = -1;
    return;
  }
  number_ = std::atoi(text.c_str());
}

XServer::~XServer() {
  Stop(pid_);
}

// Ends the server without a chance to shut down in order, which its clients see as a broken
// connection. Clearing `pid_` makes a second call, and the destructor, do nothing.
void XServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

Weston::Weston(const XServer& server) {
  char pattern[] = "/tmp/trajekton-wayland-XXXXXX";  // mkdtemp makes it 0700, as Wayland asks
  if (!mkdtemp(pattern)) return;
  runtimeDir_ = pattern;
  // The log takes every message to and from its clients: whom it has given the keyboard focus.
  const std::vector<std::string> words = {"weston",
                                          "--backend=x11-backend.so",
                                          "--socket=" + socket_,
                                          "--idle-time=0",
                                          "--use-pixman",
                                          "--no-config",
                                          "--width=1280",
                                          "--height=1024",
                                          "--log=" + runtimeDir_ + "/weston.log",
                                          "--logger-scopes=log,proto"};
  // This is the whole environment of weston; nothing else is inherited. DISPLAY makes it a client
  // of the given X server, and XDG_RUNTIME_DIR is where it puts its socket.
  const std::vector<std::string> env = {"DISPLAY=" + server.display(),
                                        "XDG_RUNTIME_DIR=" + runtimeDir_,
                                        "PATH=" + std::string(std::getenv("PATH") ?: "/usr/bin")};
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    DieWithParent(parent);
    ToDevNull(STDIN_FILENO);
    ToDevNull(STDOUT_FILENO);
    ToDevNull(STDERR_FILENO);
    // Copies are made because exec takes char pointers that are not const, while `words` and `env`
    // are const. Both pointer arrays must end in a null pointer.
    std::vector<std::string> a = words;
    std::vector<std::string> e = env;
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::string& w : a) argv.push_back(w.data());
    for (std::string& v : e) envp.push_back(v.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    execvpe("weston", argv.data(), envp.data());
    _exit(127);
  }
  if (pid_ < 0) return;
  // The socket appears once weston listens; its desktop is ready once its shell's client has said
  // so. A window mapped before that may be left without the keyboard's focus.
  const std::string socketPath = runtimeDir_ + "/" + socket_;
  // Becomes true only when the socket exists and the log shows the shell client's desktop_ready
  // request. The log is read again from its start at each look, which is affordable as it is still
  // short.
  ok_ = WaitFor(
      [&] {
        struct stat st {};
        if (stat(socketPath.c_str(), &st) != 0 || waitpid(pid_, nullptr, WNOHANG) != 0) {
          return false;
        }
        const std::vector<std::string> lines = LogLines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
          return line.find(" rq weston_desktop_shell@") != std::string::npos &&
                 line.find(".desktop_ready()") != std::string::npos;
        });
      },
      milliseconds(15000));
}

Weston::~Weston() {
  // Weston goes first, since it keeps its socket and its log in the directory that is removed
  // next.
  Stop(pid_);
  if (!runtimeDir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir_, ignored);
  }
}

namespace {

// A line of weston's protocol log, as "[time][proto] client 0x55.. rq xdg_toplevel@30.set_app_id(
// "trajekton")" or "[time][proto] client 0x55.. ev wl_keyboard@19.enter(11, wl_surface@22, array)":
// the client's name in the log, or empty for a line of another kind.
std::string ClientOf(const std::string& line) {
  // For a line "[t][proto] client 0x55 rq ..." the result is "0x55". If no space follows the name,
  // the count passed to substr becomes huge and is cut to the end of the line.
  constexpr std::string_view kClient = "][proto] client ";
  const size_t at = line.find(kClient);
  if (at == std::string::npos) return "";
  const size_t from = at + kClient.size();
  return line.substr(from, line.find(' ', from) - from);
}

bool IsKeyboardFocusEvent(const std::string& line) {
  return line.find(" ev wl_keyboard@") != std::string::npos &&
         (line.find(".enter(") != std::string::npos || line.find(".leave(") != std::string::npos);
}

}  // namespace

std::vector<std::string> Weston::LogLines() const {
  // A line still being written (no newline yet) is left for the next look.
  std::vector<std::string> lines;
  // getline sets eof when it runs out of text before a newline, so the loop drops such a tail:
  // "a\nb\nc" gives "a" and "b". A log not yet created gives no lines.
  std::istringstream log(ReadFile(runtimeDir_ + "/weston.log"));
  std::string line;
  while (std::getline(log, line) && !log.eof()) lines.push_back(line);
  return lines;
}

bool Weston::KeyboardFocusOn(const std::string& appId) const {
  // Each client's own last enter or leave says whether it holds the focus: the focus leaves one
  // client before it enters another.
  const std::string named = "set_app_id(\"" + appId + "\")";
  // Names and focus are collected apart and compared only at the end, so it does not matter
  // whether a client names itself before or after it gets the focus.
  std::vector<std::string> clients;  // those that named themselves `appId`
  std::vector<std::string> focused;
  for (const std::string& line : LogLines()) {
    const std::string client = ClientOf(line);
    if (client.empty()) continue;
    if (line.find(" rq xdg_toplevel@") != std::string::npos &&
        line.find(named) != std::string::npos) {
      clients.push_back(client);
    } else if (IsKeyboardFocusEvent(line)) {
      // Removing the client first keeps it in the list at most once. After enter, leave, enter it
      // is listed; after enter, leave it is not.
      std::erase(focused, client);
      if (line.find(".enter(") != std::string::npos) focused.push_back(client);
    }
  }
  return std::any_of(focused.begin(), focused.end(), [&](const std::string& c) {
    return std::find(clients.begin(), clients.end(), c) != clients.end();
  });
}

// A shortened log for failure messages: weston's own lines, the focus events and the lines in
// which clients name themselves. The remaining protocol traffic is left out.
std::string Weston::FocusLog() const {
  std::string said;
  for (const std::string& line : LogLines()) {
    if (ClientOf(line).empty() || IsKeyboardFocusEvent(line) ||
        line.find("set_app_id(") != std::string::npos) {
      said += line + "\n";
    }
  }
  return said;
}

// Both values are needed, since a Wayland client looks for the socket's name inside the runtime
// directory. The pairs have the form that GameProcess takes as its environment.
std::vector<std::pair<std::string, std::string>> Weston::ClientEnv() const {
  return {{"WAYLAND_DISPLAY", socket_}, {"XDG_RUNTIME_DIR", runtimeDir_}};
}

// A number counts as free when neither its lock file nor its socket exists. Nothing is reserved,
// so the answer holds for the moment of the look only.
std::string UnusedDisplay() {
  for (int n = 400; n < 1000; ++n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    struct stat st {};
    if (stat(lock.c_str(), &st) != 0 && stat(socket.c_str(), &st) != 0) {
      return ":" + std::to_string(n);
    }
  }
  return ":999";
}

// The game.

GameProcess::GameProcess(const std::string& dir,
                         const std::vector<std::pair<std::string, std::string>>& env,
                         const std::vector<std::string>& args, const std::vector<int>& closedFds,
                         const std::vector<std::string>& prefix)
    : dir_(dir) {
  // The game's environment is built from nothing: a few variables passed on from the tests, then
  // those of `env`. Anything else set in the shell that runs the tests does not reach the game.
  std::vector<std::string> entries;
  // A sanitizer build of the game reports and fails as the tests' own run asks.
  for (const char* name : {"PATH", "HOME", "TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    // A variable given in `env` wins over the inherited one. Adding both would leave two entries
    // of one name, and which of them counts would be up to the reader.
    const bool given =
        std::any_of(env.begin(), env.end(), [&](const auto& e) { return e.first == name; });
    const char* value = std::getenv(name);
    if (value && !given) entries.push_back(std::string(name) + "=" + value);
  }
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  const std::string binary = GameBinary();
  const std::string out = dir + "/stdout.txt";
  const std::string err = dir + "/stderr.txt";
  const pid_t parent = getpid();
  // Taken before the fork, so that times measured from it include the start of the process.
  started_ = Clock::now();
  pid_ = fork();
  if (pid_ == 0) {
    DieWithParent(parent);
    // Exit code 126 stands for a failed preparation and 127 for a failed exec. WaitExit reports
    // them like an exit code of the game's own.
    if (chdir(dir.c_str()) != 0) _exit(126);
    ToDevNull(STDIN_FILENO);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outFd < 0 || errFd < 0) _exit(126);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    close(outFd);
    close(errFd);
    // Done after the redirections, so a test can list 1 or 2 here and start the game with that
    // standard stream closed. The output files exist even then.
    for (const int fd : closedFds) close(fd);
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    // With a prefix, its first word is the program run, and the game's binary and arguments follow
    // as that program's arguments.
    std::vector<std::string> words = prefix;
    words.push_back(binary);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // execve does not search PATH, so the first word must be a path. The working directory is
    // already `dir`, and a relative path would be looked up from there.
    execve(words.front().c_str(), argv.data(), envp.data());
    _exit(127);
  }
}

GameProcess::~GameProcess() {
  // Once WaitExit has stored an exit code the child is reaped and its pid may be in use again, so
  // it must not be signalled. No polite ending is tried here.
  if (pid_ > 0 && !exitCode_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> GameProcess::WaitExit(milliseconds timeout) {
  // A child can be reaped only once, so the stored result answers later calls. If the fork failed
  // there is nothing to wait for and the result is empty.
  if (exitCode_ || pid_ <= 0) return exitCode_;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Death by a signal is turned into 128 plus its number, as shells do: signal 11 gives 139.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitCode_;
    }
    // A timeout leaves the game running, and WaitExit may be called again.
    if (Clock::now() >= deadline) return std::nullopt;
    usleep(2000);
  }
}

// May be called while the game runs; it then returns what has reached the file so far, without
// anything the game still holds in its own buffers.
std::string GameProcess::Stdout() const {
  return ReadFile(dir_ + "/stdout.txt");
}
std::string GameProcess::Stderr() const {
  return ReadFile(dir_ + "/stderr.txt");
}

// Pictures.

Placement PlacementFor(int width, int height) {
  Placement p;
  // The largest whole scale at which both sides fit. A window 2.5 times as wide and 3 times as
  // high as the game gives scale 2, with a quarter of the game's width free at each side and half
  // its height above and below. A window that is too small still gets scale 1, and then the
  // offsets are negative.
  p.scale = std::max(1, std::min(width / kGameWidth, height / kGameHeight));
  p.x = (width - kGameWidth * p.scale) / 2;
  p.y = (height - kGameHeight * p.scale) / 2;
  return p;
}

int Image::Count(uint32_t colour, int x1, int y1, int x2, int y2) const {
  int n = 0;
  // Both corners belong to the rectangle, so x1 = 0 and x2 = 9 cover ten columns. Parts outside
  // the image are cut off, and an empty image counts 0.
  for (int y = std::max(0, y1); y <= std::min(height - 1, y2); ++y) {
    for (int x = std::max(0, x1); x <= std::min(width - 1, x2); ++x) n += At(x, y) == colour;
  }
  return n;
}

// X client.

XClient::XClient(const std::string& display) {
  // Xlib's own handler would end the test process on the first error. The handler holds for the
  // whole process, so it also covers the connections of MiniWindowManager.
  XSetErrorHandler(IgnoreXErrors);
  // The server may need a moment after announcing its number.
  WaitFor([&] { return (display_ = XOpenDisplay(display.c_str())) != nullptr; },
          milliseconds(5000));
  // libXext keeps the extension's record in a static it fills on first use without a lock: two
  // clients opening at once on two threads would each make one, and one would be lost.
  static std::mutex firstUse;
  const std::lock_guard lock(firstUse);
  sharedMemory_ = display_ && XShmQueryExtension(display_);
}

XClient::~XClient() {
  // Must come before the connection is closed, because detaching is a request to the server.
  DropSharedImage();
  if (display_) XCloseDisplay(display_);
}

void XClient::DropSharedImage() {
  if (!sharedImage_) return;
  XShmDetach(display_, segment_.get());
  // Waits until the server has carried out the detach before the memory is unmapped on this side.
  XSync(display_, False);
  XDestroyImage(sharedImage_);  // an image of XShmCreateImage leaves its memory alone
  shmdt(segment_->shmaddr);
  sharedImage_ = nullptr;
}

// Returns the window's pixels, or null if they can't be had. The image may be the shared one,
// which the next Grab overwrites or replaces, so the caller must finish reading it first and hand
// it back through ReleaseGrabbed.
XImage* XClient::Grab(Window window, int width, int height) {
  // The shared image is kept between calls and made anew only when the size changes. This spares a
  // new segment for each of many captures.
  if (sharedMemory_ &&
      (!sharedImage_ || sharedImage_->width != width || sharedImage_->height != height)) {
    DropSharedImage();
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes)) {
      segment_ = std::make_unique<XShmSegmentInfo>();
      // Visual and depth are taken from the window, since the server copies its pixels as they are
      // and the image must have the same layout.
      XImage* image = XShmCreateImage(display_, attributes.visual, attributes.depth, ZPixmap,
                                      nullptr, segment_.get(), width, height);
      const int id = image
                         ? shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height,
                                  IPC_CREAT | 0600)
                         : -1;
      void* at = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
      // The mapping made just above keeps the segment alive, and Linux still lets the server
      // attach it by its id. Marking it now means that no segment is left behind if the tests
      // crash.
      if (id >= 0) shmctl(id, IPC_RMID, nullptr);  // gone once both sides let go
      if (at != reinterpret_cast<void*>(-1)) {
        segment_->shmid = id;
        // The image and the segment must name the same address: the server fills the segment, and
        // PixelReader reads through image->data.
        segment_->shmaddr = image->data = static_cast<char*>(at);
        segment_->readOnly = False;
        XShmAttach(display_, segment_.get());
        XSync(display_, False);
        sharedImage_ = image;
      } else {
        if (image) XDestroyImage(image);
        // Shared memory is not tried again by this client. This call and all later ones use
        // XGetImage, which sends the pixels over the connection.
        sharedMemory_ = false;
      }
    }
  }
  if (sharedImage_ && XShmGetImage(display_, window, sharedImage_, 0, 0, AllPlanes)) {
    return sharedImage_;
  }
  if (sharedImage_) return nullptr;  // the window is not on the screen, or gone
  return XGetImage(display_, window, 0, 0, width, height, AllPlanes, ZPixmap);
}

void XClient::ReleaseGrabbed(XImage* image) {
  // The shared image stays for the next Grab and is freed by DropSharedImage. One from XGetImage
  // belongs to the caller alone and is freed here. Null is accepted.
  if (image && image != sharedImage_) XDestroyImage(image);
}

// Looks at the direct children of the root window until one is both wanted and viewable, and
// returns 0 on timeout. MiniWindowManager puts no frame around windows, so they stay direct
// children under it too.
Window XClient::FindViewable(const std::function<bool(Window)>& wanted, milliseconds timeout) {
  Window found = 0;
  WaitFor(
      [&] {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
          return false;
        }
        // XQueryTree lists children from the bottom of the stack to the top, so of several matches
        // the lowest is taken.
        for (unsigned i = 0; i < count && !found; ++i) {
          if (!wanted(children[i])) continue;
          XWindowAttributes attributes{};
          if (XGetWindowAttributes(display_, children[i], &attributes) &&
              attributes.map_state == IsViewable) {
            found = children[i];
          }
        }
        if (children) XFree(children);
        return found != 0;
      },
      timeout);
  return found;
}

Window XClient::FindWindow(pid_t pid, milliseconds timeout) {
  const Atom pidAtom = Intern(display_, "_NET_WM_PID");
  return FindViewable(
      [&](Window w) {
        // A window without _NET_WM_PID gives an empty value and is passed over.
        const auto owner = CardinalProperty(display_, w, pidAtom);
        return owner && static_cast<pid_t>(*owner) == pid;
      },
      timeout);
}

Window XClient::FindAnyWindow(milliseconds timeout) {
  return FindViewable([](Window) { return true; }, timeout);
}

std::string XClient::Title(Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length is counted in units of 4 bytes, so 256 allows for 1024 bytes of title; a longer one
  // is cut there. A property that is missing or of another type leaves the title empty.
  if (XGetWindowProperty(display_, window, Intern(display_, "_NET_WM_NAME"), 0, 256, False,
                         Intern(display_, "UTF8_STRING"), &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return title;
}

Window XClient::FindEndingBox(Window parent, milliseconds timeout) {
  const Atom typeAtom = Intern(display_, "_NET_WM_WINDOW_TYPE");
  const Atom dialog = Intern(display_, "_NET_WM_WINDOW_TYPE_DIALOG");
  return FindViewable(
      [&](Window w) {
        Window over = 0;
        // With a parent given, the box must name it as the window it is transient for. A parent of
        // 0 skips this test.
        if (parent && (!XGetTransientForHint(display_, w, &over) || over != parent)) return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const bool isDialog = XGetWindowProperty(display_, w, typeAtom, 0, 1, False, XA_ATOM, &type,
                                                 &format, &count, &after, &data) == Success &&
                              data && count == 1 && *reinterpret_cast<Atom*>(data) == dialog;
        if (data) XFree(data);
        // rfind from position 0 can match only at the start, so this tests for a prefix.
        return isDialog && Title(w).rfind("Trajekton - ", 0) == 0;
      },
      timeout);
}

bool XClient::AnswerBox(Window box, milliseconds timeout) {
  // Has to precede the key, because the server delivers faked keys to whichever window holds the
  // focus.
  Focus(box);
  Key(XK_Return);
  return WaitFor(
      [&] {
        XWindowAttributes attributes{};
        // Gone, or at least no longer shown.
        return !XGetWindowAttributes(display_, box, &attributes) ||
               attributes.map_state != IsViewable;
      },
      timeout);
}

// The attributes start as zeros, so a window that is gone reports 0 by 0. Capture and CaptureGame
// rely on this to return an empty image.
std::pair<int, int> XClient::Size(Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  return {attributes.width, attributes.height};
}

std::pair<int, int> XClient::Position(Window window) {
  int x = 0;
  int y = 0;
  Window child = 0;
  // Asks where the window's own corner lies on the root window. The x and y of its attributes
  // would be relative to its parent instead.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return {x, y};
}

std::pair<int, int> XClient::ScreenSize() {
  const int screen = DefaultScreen(display_);
  return {DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

// Copies the window row by row as 0xRRGGBB, pixel (x, y) at y * width + x. If the window has no
// size or can't be read, the image stays empty with width 0.
Image XClient::Capture(Window window) {
  Image image;
  const auto [width, height] = Size(window);
  if (width <= 0 || height <= 0) return image;
  XImage* x = Grab(window, width, height);
  if (!x) return image;
  const PixelReader reader(x);
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int xx = 0; xx < width; ++xx)
      image.pixels[static_cast<size_t>(y) * width + xx] = reader.At(xx, y);
  }
  ReleaseGrabbed(x);
  return image;
}

Image XClient::CaptureGame(Window window) {
  Image game;
  const auto [width, height] = Size(window);
  // PlacementFor would give negative offsets for such a window, and the samples would fall outside
  // the image.
  if (width < kGameWidth || height < kGameHeight) return game;
  XImage* x = Grab(window, width, height);
  if (!x) return game;
  const PixelReader reader(x);
  const Placement p = PlacementFor(width, height);
  game.width = kGameWidth;
  game.height = kGameHeight;
  game.pixels.resize(kGameWidth * kGameHeight);
  for (int y = 0; y < kGameHeight; ++y) {
    for (int gx = 0; gx < kGameWidth; ++gx) {
      // Takes one sample from the middle of each enlarged pixel. With scale 3 and p.x = 10, game
      // column 5 covers 25 to 27 and is read at 10 + 15 + 1 = 26.
      game.pixels[y * kGameWidth + gx] =
          reader.At(p.x + gx * p.scale + p.scale / 2, p.y + y * p.scale + p.scale / 2);
    }
  }
  ReleaseGrabbed(x);
  return game;
}

void XClient::MovePointer(int x, int y) {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
  // XSync returns once the server has processed the event. Whether the game has reacted to it is
  // not known then, so tests still have to wait for the effect.
  XSync(display_, False);
}

bool XClient::FocusFollowsPointer() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  // PointerRoot is a special value in place of a window: keys then go to whatever window is under
  // the pointer.
  return focus == PointerRoot;
}

// Puts the pointer on the middle of the window and also gives it the input focus.
// RevertToPointerRoot means that when the window goes away, the window under the pointer gets the
// keys.
void XClient::Focus(Window window) {
  int x = 0;
  int y = 0;
  Window child = 0;
  const auto [width, height] = Size(window);
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), width / 2, height / 2, &x,
                        &y, &child);
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
}

// Gives 0 for a keysym that is not on the keyboard. The level is not reported: "a" and "A" usually
// share a code, so a caller who needs the shifted one passes Shift to Key as a modifier.
unsigned XClient::KeycodeOf(unsigned long keysym) {
  return XKeysymToKeycode(display_, keysym);
}

void XClient::Key(unsigned long keysym, const std::vector<unsigned long>& modifiers) {
  for (unsigned long m : modifiers) XTestFakeKeyEvent(display_, KeycodeOf(m), True, CurrentTime);
  const unsigned code = KeycodeOf(keysym);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  // Modifiers are released in reverse order, so Control, Shift, X ends with Shift up and then
  // Control up, as nested presses would.
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) {
    XTestFakeKeyEvent(display_, KeycodeOf(*m), False, CurrentTime);
  }
  XSync(display_, False);
}

void XClient::Hold(unsigned long keysym, milliseconds duration) {
  const unsigned code = KeycodeOf(keysym);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  // Sends the press before the pause. Otherwise it could wait in Xlib's buffer and reach the
  // server together with the release, which would be no hold at all.
  XSync(display_, False);
  std::this_thread::sleep_for(duration);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XSync(display_, False);
}

// Takes the key code as it is, so a test can also press keys to which no keysym is assigned.
void XClient::RawKey(unsigned keycode) {
  XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
  XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
  XSync(display_, False);
}

bool XClient::NumLockOn() {
  // The modifier bit that Num_Lock's key code is mapped to, looked up rather than assumed.
  const KeyCode numLock = KeycodeOf(XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display_);
  unsigned mask = 0;
  for (int mod = 0; mod < 8 && map; ++mod) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      // The map has eight rows of max_keypermod codes, one row for each modifier. With 4 codes a
      // row, index 16 lies in row 4, which gives the bit 1 << 4, that is Mod2.
      if (map->modifiermap[mod * map->max_keypermod + k] == numLock) mask = 1u << mod;
    }
  }
  if (map) XFreeModifiermap(map);
  Window root = 0;
  Window child = 0;
  int rx = 0;
  int ry = 0;
  int wx = 0;
  int wy = 0;
  unsigned state = 0;
  // Only `state` is of interest here; it holds the modifiers in force at this moment. The
  // positions are filled because the call demands them.
  XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &state);
  return mask != 0 && (state & mask) != 0;
}

// Asks the window to close the way a window manager does, so the program can still react or
// refuse. Destroy gives it no such choice.
void XClient::Close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = Intern(display_, "WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(Intern(display_, "WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}

void XClient::Flood(int keys) {
  const unsigned up = KeycodeOf(XK_KP_Up);
  const unsigned down = KeycodeOf(XK_KP_Down);
  const unsigned shift = KeycodeOf(XK_Shift_L);
  const unsigned control = KeycodeOf(XK_Control_L);
  const unsigned numLock = KeycodeOf(XK_Num_Lock);
  auto press = [&](unsigned code) {
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
  };
  // Eight presses make a round: up, down, Shift+up, down, up, Control+down, up, Num Lock. Each
  // full round toggles Num Lock once, so 16 keys leave it as it was and 8 leave it changed.
  for (int i = 0; i < keys; ++i) {
    switch (i % 8) {
      case 2:
        XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        press(up);
        XTestFakeKeyEvent(display_, shift, False, CurrentTime);
        break;
      case 5:
        XTestFakeKeyEvent(display_, control, True, CurrentTime);
        press(down);
        XTestFakeKeyEvent(display_, control, False, CurrentTime);
        break;
      case 7:
        press(numLock);
        break;
      default:
        press(i % 2 ? down : up);
        break;
    }
  }
  // The only sync of the whole flood, so the events reach the server in bulk and not one round
  // trip at a time.
  XSync(display_, False);
}

void XClient::Destroy(Window window) {
  XDestroyWindow(display_, window);
  XSync(display_, False);
}

void XClient::Resize(Window window, int width, int height) {
  // Also moves the window to the corner of the root window, which helps to keep it wholly on the
  // screen, as Grab needs.
  XMoveResizeWindow(display_, window, 0, 0, width, height);
  XSync(display_, False);
}

void XClient::Move(Window window, int x, int y) {
  // Under a window manager the server turns this into a ConfigureRequest. The sync then covers the
  // request, not the manager's answer to it.
  XMoveWindow(display_, window, x, y);
  XSync(display_, False);
}

// Window manager.

MiniWindowManager::MiniWindowManager(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  // Leaves `ok_` untouched and starts no thread if the display or the pipe can't be had.
  if (!display_ || pipe(wakePipe_) != 0) return;
  const Window root = DefaultRootWindow(display_);
  // From here on the server does not map or configure other clients' top-level windows itself but
  // sends the requests to this connection. They take effect only when Run answers them.
  XSelectInput(display_, root, SubstructureRedirectMask | SubstructureNotifyMask);
  Atom supported[] = {Intern(display_, "_NET_WM_STATE"),
                      Intern(display_, "_NET_WM_STATE_FULLSCREEN")};
  XChangeProperty(display_, root, Intern(display_, "_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(supported), 2);
  // A window manager proves that it is alive through a window of its own: the root and that window
  // both carry the property, and both name the window.
  Window check = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
  for (Window w : {root, check}) {
    XChangeProperty(display_, w, Intern(display_, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
  }
  XSync(display_, False);
  ok_ = true;
  // Started last, with the set-up complete. From here to the join in the destructor the connection
  // is used by this thread alone.
  thread_ = std::thread([this] { Run(); });
}

MiniWindowManager::~MiniWindowManager() {
  if (thread_.joinable()) {
    const char stop = 1;
    if (write(wakePipe_[1], &stop, 1) != 1) {
      // The thread then ends with the connection below.
    }
    // The thread must have ended before the pipe and the connection that it uses are closed.
    thread_.join();
  }
  for (int fd : wakePipe_) {
    if (fd >= 0) close(fd);
  }
  if (display_) XCloseDisplay(display_);
}

void MiniWindowManager::Run() {
  const Atom state = Intern(display_, "_NET_WM_STATE");
  const Atom fullscreen = Intern(display_, "_NET_WM_STATE_FULLSCREEN");
  const int screen = DefaultScreen(display_);
  for (;;) {
    // Xlib may already have read events into its own queue, for which the socket will not become
    // readable again. They have to be used up before poll, or they would wait for the next
    // traffic.
    while (XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == MapRequest) {
        XMapWindow(display_, e.xmaprequest.window);
        // Every newly mapped window gets the focus, so the latest one shown receives the keys.
        XSetInputFocus(display_, e.xmaprequest.window, RevertToPointerRoot, CurrentTime);
      } else if (e.type == ConfigureRequest) {
        const XConfigureRequestEvent& r = e.xconfigurerequest;
        XWindowChanges changes{};
        changes.x = r.x;
        changes.y = r.y;
        changes.width = r.width;
        changes.height = r.height;
        changes.border_width = r.border_width;
        changes.sibling = r.above;
        changes.stack_mode = r.detail;
        // The request is granted as asked. value_mask says which fields the client set, so the
        // others in `changes` are ignored.
        XConfigureWindow(display_, r.window, static_cast<unsigned>(r.value_mask), &changes);
      } else if (e.type == ClientMessage && e.xclient.message_type == state) {
        const long action = e.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
        // One message may name two states to change. If neither is fullscreen there is nothing to
        // do, and the loop goes on to the next event.
        if (static_cast<Atom>(e.xclient.data.l[1]) != fullscreen &&
            static_cast<Atom>(e.xclient.data.l[2]) != fullscreen) {
          continue;
        }
        const Window w = e.xclient.window;
        const bool was = AtomCount(display_, w, state) > 0;
        // Add always gives fullscreen and remove never does; toggle gives the opposite of what the
        // property says now.
        const bool now = action == 1 || (action == 2 && !was);
        if (now) {
          XChangeProperty(display_, w, state, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&fullscreen), 1);
          XMoveResizeWindow(display_, w, 0, 0, DisplayWidth(display_, screen),
                            DisplayHeight(display_, screen));
        } else {
          // Only the state is taken away. The window keeps its size until its client asks for
          // another, which arrives as a ConfigureRequest.
          XDeleteProperty(display_, w, state);
        }
      }
    }
    // Sends what the answers above have queued; otherwise it could stay in the buffer while poll
    // sleeps.
    XFlush(display_);
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    poll(fds, 2, 100);
    // A byte in the pipe, or its closing, ends the thread.
    if (fds[1].revents) return;
  }
}

namespace {
std::string& GameBinaryPath() {
  static std::string path = [] {
    // The environment is read once, at the first use, and an empty variable counts as unset. Later
    // changes go through SetGameBinary, which assigns to the same string without a lock and so
    // belongs before threads that start games.
    const char* other = std::getenv("TRAJEKTON_E2E_BINARY");
    return std::string(other && *other ? other : TRAJEKTON_BINARY);
  }();
  return path;
}

// The numbers after `field` in /proc/PID/status, summed, for every thread of `pid`.
long SumStatusFields(pid_t pid, const std::vector<std::string>& fields) {
  long sum = 0;
  std::error_code error;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "status");
    std::string line;
    while (std::getline(in, line)) {
      for (const std::string& f : fields) {
        // The field must stand at the start of the line, so "voluntary_ctxt_switches:" does not
        // also match the nonvoluntary line. atol skips the blanks after the colon.
        if (line.rfind(f, 0) == 0) sum += std::atol(line.c_str() + f.size());
      }
    }
  }
  // A process that is gone gives 0. Threads that have ended are no longer listed, so their share
  // is missing from the sum.
  return sum;
}
}  // namespace

std::string GameBinary() {
  return GameBinaryPath();
}

void SetGameBinary(const std::string& path) {
  GameBinaryPath() = path;
}

long PeakRssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // A line "VmHWM:    5120 kB" gives 5120: atol starts after the six characters of the name and
    // stops at the unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// A running total since the threads began. To judge a span of time, take it twice and subtract.
long ContextSwitches(pid_t pid) {
  return SumStatusFields(pid, {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"});
}

std::optional<Image> ReadPng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  // Set between the two read calls, this makes libpng convert whatever the file holds to three
  // bytes a pixel, so palette and grey images need no care here.
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  Image image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    // Bytes AA 55 00 become 0xAA5500, the same form that Capture gives, so the two kinds of image
    // can be compared directly.
    image.pixels[i] =
        (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
  }
  return image;
}

}  // namespace e2e
