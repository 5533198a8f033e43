// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backend/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t signalSeen = 0;
// Written by the handler, so that a wait sleeping on it wakes at once.
int signalPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int) {
  const int savedErrno = errno;
  signalSeen = 1;
  const char byte = 1;
  if (signalPipe[1] >= 0 && write(signalPipe[1], &byte, 1) < 0) {
    // Full: a wake-up is pending already.
  }
  errno = savedErrno;
}

}  // namespace

void InstallQuitSignals() {
  if (signalPipe[0] < 0 && pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    signalPipe[0] = signalPipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  sigset_t quitSignals;
  sigemptyset(&quitSignals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
    sigaddset(&quitSignals, signal);
  }
  // A launcher may start the program with them blocked; one that came meanwhile is taken now.
  sigprocmask(SIG_UNBLOCK, &quitSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool TakeQuitSignal() {
  if (!signalSeen) return false;
  signalSeen = 0;
  char bytes[64];
  while (signalPipe[0] >= 0 && read(signalPipe[0], bytes, sizeof bytes) > 0) {
  }
  return true;
}

int QuitSignalDescriptor() {
  return signalPipe[0];
}
