// SPDX-License-Identifier: GPL-2.0-or-later
// Links over WebSocket (RFC 6455) with libwebsockets: a server that listens (a host, a relay) or
// a client that connects (a guest, a watcher, a host through a relay). One text message is one
// line. A game's links run in a thread of their own, beside the game's loop; the relay's in its
// own thread's event loop (ServedLink), since it has nothing else to do.
//
// Every peer is treated as hostile. A connection is closed, alone, when it sends a binary
// message, a message longer than kMaxLineBytes or with a byte outside printable ASCII, lines
// faster than its rate, or nothing at all for silentFor; when it has not completed its handshake
// and been admitted within admitWithin; or when it does not take what is sent to it and
// maxQueuedBytes pile up (or all peers' queues together reach maxHeldBytes). A server refuses
// connections beyond maxPeers, beyond maxUnadmitted not yet admitted (maxUnadmittedPerAddress
// from one address), beyond connectionsPerAddress and, when it checks them, an Origin (a web
// page's) not among allowedOrigins nor the server's own; it accepts and closes at once a
// connection that would leave fewer than a reserve of descriptors below the process's limit. A
// plain HTTP request on the same port gets the page, or 404. Each side sends "ping" every
// pingEvery when it has sent nothing else, and answers a "ping" with "pong"; neither reaches the
// owner.
#pragma once

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "net/address.h"
#include "net/link.h"
#include "net/tls_files.h"
#include "net/web_page.h"

struct LinkLimits {
  double linesPerSecond = 60.0;  // a server's peer, sustained (a held key repeats some 30 a second)
  double burstLines = 240.0;     // and at once
  size_t maxQueuedBytes = size_t{64} << 20;  // waiting to be sent to one peer, or to be taken
  int maxPeers = 64;                         // a server's connections at once
  // Of those, not yet admitted: in all, and from one address. A flood of connections that never
  // say who they are then leaves room for those who do, from anywhere else. No bound of their
  // own unless set: a relay behind a proxy sees every peer come from one address.
  int maxUnadmitted = std::numeric_limits<int>::max();
  int maxUnadmittedPerAddress = std::numeric_limits<int>::max();
  std::chrono::milliseconds admitWithin{5000};
  std::chrono::milliseconds pingEvery{kPingEveryMs};
  std::chrono::milliseconds silentFor{kSilentForMs};
  bool checkOrigin = false;                 // a server: refuse Origins not in allowedOrigins
  std::vector<std::string> allowedOrigins;  // as the browser sends them ("null" from a file)
  // A server: the page it answers a plain GET of "/", "/ROOM" or "/watch/ROOM" with, whose own
  // origin it lets in besides; nullptr: every plain request is answered 404.
  std::shared_ptr<const WebPage> page;
  // A server that is a relay answers a GET of kRelayPath, which its page asks.
  bool relay = false;
  // A server: told each Origin it refused (printable, any other byte as '?'). The connection is
  // accepted and closed at once with kOriginRefusedStatus and the Origin as the reason: a page
  // learns nothing of a handshake that failed, and can say which of its origins was refused.
  std::function<void(const std::string& origin)> originRefused;
  // A server: HTTPS and WSS with these files (CheckTlsFiles has passed them); none: plain.
  TlsFiles tls;
  // A server's trusted peer (Admit): its rate, sustained and at once; 0, no limit.
  double trustedLinesPerSecond = 0.0;
  double trustedBurstLines = 0.0;
  // A server: connections at once from one address (AddressKey); 0, no limit.
  int connectionsPerAddress = 0;
  // A server: what all its peers' queues may hold together; 0, no limit beyond each one's.
  size_t maxHeldBytes = 0;
  // A server behind a proxy: the proxies' addresses, from which the address that X-Real-IP (or
  // the last of X-Forwarded-For) names is the peer's. From any other, the headers count for
  // nothing.
  std::vector<std::string> trustedProxies;
};

// The close status of a connection whose Origin was refused (an application's own, 4000-4999:
// 4000 and HTTP's 403).
constexpr int kOriginRefusedStatus = 4003;

// A host's bounds on the connections not yet admitted: in all, and from one address.
constexpr int kHostMaxUnadmitted = 32;
constexpr int kHostMaxUnadmittedPerAddress = 8;

// The limits of a host, which admits at most `admitted` peers at once: room for all of them
// beside the most that may be waiting to be admitted, a few from each address.
inline LinkLimits ServerLimits(int admitted) {
  LinkLimits limits;
  limits.maxUnadmitted = kHostMaxUnadmitted;
  limits.maxUnadmittedPerAddress = kHostMaxUnadmittedPerAddress;
  limits.maxPeers = admitted + limits.maxUnadmitted;
  return limits;
}

// Listens at `endpoint`; `wake` is called from the link's thread whenever an event is waiting.
// nullptr with `error` set when it cannot listen there. `port` is the port it listens on (the
// one the system chose for port 0).
std::unique_ptr<Link> ListenWebSocket(const Endpoint& endpoint, const LinkLimits& limits,
                                      std::function<void()> wake, int& port, std::string& error);

// A server whose connections run on the caller's own thread, in an event loop (libuv's: epoll)
// that the link keeps: `wake` is called inside the loop as each event comes, and Send, Close and
// Admit act at once. For a program whose only work is its connections (the relay): no thread, no
// hand-over between two, and one wake-up for whatever is ready.
class ServedLink : public Link {
 public:
  struct Ending {
    int descriptor = -1;             // readable when an end may have been asked for (-1: none)
    std::function<bool()> asked;     // whether it was; looked at too every 100 ms without one
    std::function<void()> stopping;  // once it was, before the last lines go
    std::chrono::milliseconds flushWithin{1000};  // how long they may take
  };
  // Runs the loop until `ending` says to stop, then until what is queued has gone or flushWithin
  // has passed.
  virtual void Serve(const Ending& ending) = 0;
};
std::unique_ptr<ServedLink> ListenWebSocketServed(const Endpoint& endpoint,
                                                  const LinkLimits& limits,
                                                  std::function<void()> wake, int& port,
                                                  std::string& error);

// The address a guest on another machine would name to reach a server listening at `listening`:
// its own address when it has one, else the first of this machine's that is not a loopback one
// (behind a router the router's public address is the one to give, see the README).
std::string AddressToJoin(const Endpoint& listening);

// Connects to `url` (the room is the path); its first event is kOpened, or kClosed with why it
// could not connect. Over TLS the server's certificate and name are verified against the
// system's authorities (OpenSSL's default paths; SSL_CERT_FILE names others); one that does not
// verify closes it with CertificateRefusal's line.
std::unique_ptr<Link> ConnectWebSocket(const WebSocketUrl& url, const LinkLimits& limits,
                                       std::function<void()> wake);
