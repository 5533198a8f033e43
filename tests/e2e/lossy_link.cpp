// SPDX-License-Identifier: GPL-2.0-or-later
#include "lossy_link.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "x_harness.h"

namespace e2e {

std::string LossyLink::Missing() {
  FILE* probe = popen("/usr/bin/unshare -rn /bin/true 2>&1", "r");
  if (!probe) return "no process for the namespaces' probe";
  std::string said;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, probe)) said += buffer;
  // The output is read to its end first, so the probe cannot block on a full pipe; status 0 means
  // the namespaces could be made.
  if (pclose(probe) == 0) return "";
  while (!said.empty() && said.back() == '\n') said.pop_back();
  return "unprivileged user and network namespaces (unshare -rn: " + said + ")";
}

LossyLink::LossyLink(const std::string& dir) : dir_(dir) {
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // A process group of its own, which the destructor ends whole.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl sends no signal, so a changed parent id is the only sign of
    // it.
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    const int log = open((dir + "/link.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    execl("/usr/bin/unshare", "unshare", "-rn", LOSSY_LINK_SCRIPT, dir.c_str(), FRAME_PLUG,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Set on both sides of the fork, so the group exists whichever process runs first.
  setpgid(pid_, pid_);
  // A timeout is not reported here: the sides stay 0 and ok() is false.
  WaitFor([this] { return ReadSides(); }, std::chrono::milliseconds(20000));
}

LossyLink::~LossyLink() {
  // After a failed fork pid_ is -1, and the negated id below would name process 1.
  if (pid_ <= 0) return;
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::string LossyLink::log() const {
  std::ifstream in(dir_ + "/link.log");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> LossyLink::On(int side) const {
  return {"/usr/bin/nsenter",      "-t", std::to_string(sides_[side]), "-U", "-n",
          "--preserve-credentials"};
}

// False until both process ids can be read; a missing file leaves them as they were, so WaitFor
// can simply ask again.
bool LossyLink::ReadSides() {
  std::ifstream ready(dir_ + "/ready");
  return static_cast<bool>(ready >> sides_[0] >> sides_[1]);
}

}  // namespace e2e
