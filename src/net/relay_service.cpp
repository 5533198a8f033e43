// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/relay_service.h"

#include <sys/resource.h>
#include <uv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "net/relay.h"
#include "net/web_socket.h"
#include "platform/backend/quit_signals.h"
#include "platform/exit_codes.h"

namespace {

// How long the relay lets its last lines go out as it stops, looking every kFlushLookMs.
constexpr uint64_t kStopFlushMs = 1000;
constexpr uint64_t kFlushLookMs = 10;
// Without a descriptor for the quit signals, a look at them this often.
constexpr uint64_t kSignalLookMs = 100;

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
  return limits;
}

// The relay's loop: the connections, the quit signals, and as it stops, the wait for its last
// lines. Everything runs on this one thread.
struct RelayLoop {
  uv_loop_t loop{};
  uv_poll_t quit{};
  uv_timer_t timer{};
  Link* link = nullptr;
  Relay* relay = nullptr;
  const RelaySettings* settings = nullptr;
  uint64_t stoppingAt = 0;
};

void LookAtFlush(uv_timer_t* timer) {
  auto* l = static_cast<RelayLoop*>(timer->data);
  if (l->link->Flushed() || uv_now(&l->loop) - l->stoppingAt >= kStopFlushMs) uv_stop(&l->loop);
}

void Stop(RelayLoop& l) {
  if (l.settings->log) l.settings->log("stopping: SIGINT, SIGTERM or SIGHUP asked it to");
  l.relay->CloseAll();
  if (uv_is_active(reinterpret_cast<uv_handle_t*>(&l.quit))) uv_poll_stop(&l.quit);
  l.stoppingAt = uv_now(&l.loop);
  uv_timer_stop(&l.timer);
  uv_timer_start(&l.timer, LookAtFlush, 0, kFlushLookMs);
}

void LookAtSignals(RelayLoop& l) {
  if (!l.stoppingAt && TakeQuitSignal()) Stop(l);
}

// Runs the loop until the relay has stopped, then lets the link's handles and its own close.
void Serve(RelayLoop& l) {
  l.quit.data = l.timer.data = &l;
  uv_timer_init(&l.loop, &l.timer);
  const int signals = QuitSignalDescriptor();
  if (signals >= 0 && uv_poll_init(&l.loop, &l.quit, signals) == 0) {
    uv_poll_start(&l.quit, UV_READABLE, [](uv_poll_t* poll, int, int) {
      LookAtSignals(*static_cast<RelayLoop*>(poll->data));
    });
  } else {
    uv_timer_start(
        &l.timer, [](uv_timer_t* t) { LookAtSignals(*static_cast<RelayLoop*>(t->data)); },
        kSignalLookMs, kSignalLookMs);
  }
  uv_run(&l.loop, UV_RUN_DEFAULT);
  for (uv_handle_t* handle :
       {reinterpret_cast<uv_handle_t*>(&l.quit), reinterpret_cast<uv_handle_t*>(&l.timer)})
    if (handle->loop && !uv_is_closing(handle)) uv_close(handle, nullptr);
}

}  // namespace

int RunRelay(RelaySettings settings) {
  InstallQuitSignals();
  RaiseDescriptorLimit();
  RelayLoop l;
  l.settings = &settings;
  uv_loop_init(&l.loop);
  int port = 0;
  std::string error;
  std::unique_ptr<Link> link = ListenWebSocketOnLoop(
      settings.endpoint, RelayLimits(settings), &l.loop,
      [&l] {
        if (l.relay) l.relay->Absorb();
      },
      port, error);
  if (!link) {
    uv_loop_close(&l.loop);
    std::fprintf(stderr, "trajekton: %s\n", error.c_str());
    return kExitNoConnection;
  }
  const std::string address =
      (settings.endpoint.address.empty() ? std::string("0.0.0.0") : settings.endpoint.address);
  const std::string url = UrlText({address, port, ""});
  std::printf("%s\n", url.c_str());
  std::fflush(stdout);
  if (settings.log) settings.log("listening on " + url);
  {
    Relay relay(*link, settings);
    l.link = link.get();
    l.relay = &relay;
    Serve(l);
    l.relay = nullptr;
  }
  link.reset();
  uv_run(&l.loop, UV_RUN_DEFAULT);  // the closing handles' last callbacks
  uv_loop_close(&l.loop);
  return kExitQuit;
}
