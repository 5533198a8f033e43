// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/relay_service.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "net/relay.h"
#include "net/web_socket.h"
#include "platform/exit_codes.h"

namespace {

// How long the relay lets its last lines go out as it stops.
constexpr int kStopFlushMs = 1000;

int wakePipe[2] = {-1, -1};
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
  const int savedErrno = errno;
  stopSignal = signal;
  const char byte = 1;
  if (write(wakePipe[1], &byte, 1) < 0) {
    // Full: the loop wakes anyway.
  }
  errno = savedErrno;
}

void Wake() {
  const char byte = 1;
  if (write(wakePipe[1], &byte, 1) < 0) {
    // Full: the loop wakes anyway.
  }
}

void Drain() {
  char bytes[64];
  while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

int RunRelay(RelaySettings settings) {
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    std::fprintf(stderr, "trajekton: the relay cannot start: %s\n", std::strerror(errno));
    return kExitNoConnection;
  }
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  LinkLimits limits;
  limits.maxPeers = 1024;
  limits.checkOrigin = true;
  limits.allowedOrigins = settings.allowedOrigins;
  int port = 0;
  std::string error;
  const std::unique_ptr<Link> link = ListenWebSocket(settings.endpoint, limits, Wake, port, error);
  if (!link) {
    std::fprintf(stderr, "trajekton: %s\n", error.c_str());
    return kExitNoConnection;
  }
  const std::string address =
      (settings.endpoint.address.empty() ? std::string("0.0.0.0") : settings.endpoint.address);
  const std::string url = UrlText({address, port, ""});
  std::printf("%s\n", url.c_str());
  std::fflush(stdout);
  if (settings.log) settings.log("listening on " + url);
  Relay relay(*link, settings);
  while (!stopSignal) {
    pollfd fd{wakePipe[0], POLLIN, 0};
    poll(&fd, 1, -1);
    Drain();
    relay.Absorb();
  }
  if (settings.log)
    settings.log(std::string("stopping on ") + (stopSignal == SIGINT    ? "SIGINT"
                                                : stopSignal == SIGTERM ? "SIGTERM"
                                                                        : "SIGHUP"));
  relay.CloseAll();
  for (int waited = 0; waited < kStopFlushMs && !link->Flushed(); waited += 10) usleep(10'000);
  return kExitQuit;
}
