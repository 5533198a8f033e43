// SPDX-License-Identifier: GPL-2.0-or-later
// Links over WebSocket (RFC 6455) with libwebsockets, run in a thread of their own: a server that
// listens (a host, a relay) or a client that connects (a guest, a watcher, a host through a
// relay). One text message is one line.
//
// Every peer is treated as hostile. A connection is closed, alone, when it sends a binary
// message, a message longer than kMaxLineBytes or with a byte outside printable ASCII, lines
// faster than its rate, or nothing at all for silentFor; when it has not completed its handshake
// and been admitted within admitWithin; or when it does not take what is sent to it and
// maxQueuedBytes pile up. A server refuses connections beyond maxPeers and, when it checks them,
// an Origin (a web page's) not among allowedOrigins nor the server's own. A plain HTTP request
// on the same port gets the page, or 404. Each side sends "ping" every pingEvery
// when it has sent nothing else, and answers a "ping" with "pong"; neither reaches the owner.
#pragma once

#include <chrono>
#include <functional>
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
  std::chrono::milliseconds admitWithin{5000};
  std::chrono::milliseconds pingEvery{5000};
  std::chrono::milliseconds silentFor{15000};
  bool checkOrigin = false;                 // a server: refuse Origins not in allowedOrigins
  std::vector<std::string> allowedOrigins;  // as the browser sends them ("null" from a file)
  // A server: the page it answers a plain GET of "/", "/ROOM" or "/watch/ROOM" with, whose own
  // origin it lets in besides; nullptr: every plain request is answered 404.
  std::shared_ptr<const WebPage> page;
  // A server: HTTPS and WSS with these files (CheckTlsFiles has passed them); none: plain.
  TlsFiles tls;
};

// Listens at `endpoint`; `wake` is called from the link's thread whenever an event is waiting.
// nullptr with `error` set when it cannot listen there. `port` is the port it listens on (the
// one the system chose for port 0).
std::unique_ptr<Link> ListenWebSocket(const Endpoint& endpoint, const LinkLimits& limits,
                                      std::function<void()> wake, int& port, std::string& error);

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
