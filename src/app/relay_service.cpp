// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/relay_service.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "net/relay.h"
#include "platform/backend/quit_signals.h"
#include "platform/exit_codes.h"

namespace {

// How long the relay lets its last lines go out as it stops.
constexpr int kStopFlushMs = 1000;

int wakePipe[2] = {-1, -1};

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

int RunRelay(const RelaySettings& settings, const OnlineLibrary& network) {
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    std::fprintf(stderr, "trajekton: the relay cannot start: %s\n", std::strerror(errno));
    return kExitNoConnection;
  }
  InstallQuitSignals();

  LinkLimits limits;
  limits.maxPeers = 1024;
  limits.checkOrigin = true;
  limits.allowedOrigins = settings.allowedOrigins;
  int port = 0;
  std::string error;
  const std::unique_ptr<Link> link = network.listen(settings.endpoint, limits, Wake, port, error);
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
  for (;;) {
    pollfd fds[2] = {{wakePipe[0], POLLIN, 0}, {QuitSignalDescriptor(), POLLIN, 0}};
    // Without a descriptor for the signals, a look at them now and then.
    poll(fds, fds[1].fd >= 0 ? 2 : 1, fds[1].fd >= 0 ? -1 : 100);
    if (TakeQuitSignal()) break;
    Drain();
    relay.Absorb();
  }
  if (settings.log) settings.log("stopping: SIGINT, SIGTERM or SIGHUP asked it to");
  relay.CloseAll();
  for (int waited = 0; waited < kStopFlushMs && !link->Flushed(); waited += 10) usleep(10'000);
  return kExitQuit;
}
