// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/relay_service.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/backend/quit_signals.h"
#include "platform/exit_codes.h"

namespace {

// How long the relay lets its last lines go out as it stops.
constexpr std::chrono::milliseconds kStopFlush{1000};
// A queue for one connection: some thousand lines, a late watcher's catch-up; a guest that does not
// read is closed once it is full.
constexpr size_t kQueuedBytesPerPeer = size_t{256} << 10;
// A host at the relay writes a few lines a step; a late watcher's catch-up is a whole game's at
// once.
constexpr double kHostLinesPerSecond = 200.0;
constexpr double kHostBurstLines = 65536.0;
// As many descriptors as rooms need, where the hard limit allows (systemd's soft limit is 1024).
constexpr rlim_t kWantedDescriptors = 65536;

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kWantedDescriptors) return;
  limit.rlim_cur = std::min(kWantedDescriptors, limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);  // refused (a system call filter): the limit stays as it was
}

LinkLimits RelayLimits(const RelaySettings& settings) {
  LinkLimits limits;
  limits.maxPeers = 1 << 20;  // the descriptors' reserve is the bound
  limits.checkOrigin = true;
  limits.allowedOrigins = settings.allowedOrigins;
  limits.trustedProxies = settings.trustedProxies;
  limits.connectionsPerAddress = settings.connectionsPerAddress;
  limits.maxQueuedBytes = kQueuedBytesPerPeer;
  limits.maxHeldBytes = settings.maxMemoryBytes;
  limits.trustedLinesPerSecond = kHostLinesPerSecond;
  limits.trustedBurstLines = kHostBurstLines;
  limits.page = settings.page;
  limits.tls = settings.tls;
  limits.relay = true;
  return limits;
}

}  // namespace

// The rooms run where the connections are, on this one thread in the link's event loop: each
// event reaches the relay as it comes, and what the relay sends goes out from there.
int RunRelay(const RelaySettings& settings, const OnlineLibrary& network) {
  InstallQuitSignals();
  RaiseDescriptorLimit();
  Relay* relay = nullptr;
  int port = 0;
  std::string error;
  LinkLimits limits = RelayLimits(settings);
  limits.originRefused = [&relay](const std::string& origin) {
    if (relay) relay->RefusedOrigin(origin);
  };
  const std::unique_ptr<ServedLink> link = network.listenServed(
      settings.endpoint, limits,
      [&relay] {
        if (relay) relay->Absorb();
      },
      port, error);
  if (!link) {
    std::fprintf(stderr, "trajekton: %s\n", error.c_str());
    return kExitNoConnection;
  }
  const std::string address =
      (settings.endpoint.address.empty() ? std::string("0.0.0.0") : settings.endpoint.address);
  const std::string url = LinkText({address, port, "", settings.tls.Given()});
  std::printf("%s\n", url.c_str());
  std::fflush(stdout);
  if (settings.log)
    settings.log(
        "listening on " + url +
        (settings.shard.empty() ? "" : ", its rooms' codes beginning " + settings.shard + "-"));
  Relay rooms(*link, settings);
  relay = &rooms;
  ServedLink::Ending ending;
  ending.descriptor = QuitSignalDescriptor();
  ending.asked = TakeQuitSignal;
  ending.stopping = [&] {
    if (settings.log) settings.log("stopping: SIGINT, SIGTERM or SIGHUP asked it to");
    rooms.CloseAll();
  };
  ending.flushWithin = kStopFlush;
  link->Serve(ending);
  relay = nullptr;
  return kExitQuit;
}
