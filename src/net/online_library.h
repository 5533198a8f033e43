// SPDX-License-Identifier: GPL-2.0-or-later
// The network part of the desktop program as a library of its own (libtrajekton-online.so):
// libwebsockets, and through it OpenSSL and libcap, are loaded only by a process that plays
// online or relays, never by a game at one keyboard. The library exports one C function,
// kOnlineLibraryEntry, which hands back this table when the caller's version of it is the one
// the library was built with; the program and the library come from the same build.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "net/address.h"
#include "net/link.h"
#include "net/tls_files.h"
#include "net/web_page.h"
#include "net/web_socket.h"

// Raised whenever the table, or any type it passes, changes shape.
constexpr int kOnlineLibraryVersion = 3;

struct OnlineLibrary {
  int version = kOnlineLibraryVersion;
  // ListenWebSocket, ConnectWebSocket and AddressToJoin of web_socket.h.
  std::unique_ptr<Link> (*listen)(const Endpoint& endpoint, const LinkLimits& limits,
                                  std::function<void()> wake, int& port,
                                  std::string& error) = nullptr;
  std::unique_ptr<Link> (*connect)(const WebSocketUrl& url, const LinkLimits& limits,
                                   std::function<void()> wake) = nullptr;
  std::string (*addressToJoin)(const Endpoint& listening) = nullptr;
  // LoadWebPage of web_page.h and CheckTlsFiles of tls_files.h, which need OpenSSL.
  std::shared_ptr<const WebPage> (*loadWebPage)(const std::string& path,
                                                std::string& error) = nullptr;
  std::string (*checkTlsFiles)(const TlsFiles& files) = nullptr;
  // ListenWebSocketServed, for the relay.
  std::unique_ptr<ServedLink> (*listenServed)(const Endpoint& endpoint, const LinkLimits& limits,
                                              std::function<void()> wake, int& port,
                                              std::string& error) = nullptr;
};

// The library's file name, and the name of its one exported function.
constexpr const char* kOnlineLibraryFile = "libtrajekton-online.so";
constexpr const char* kOnlineLibraryEntry = "trajekton_online_library";
// The entry's type: the table for `version`, or nullptr when the library was built with another.
using OnlineLibraryEntryFunction = const OnlineLibrary* (*)(int version);
