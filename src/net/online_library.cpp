// SPDX-License-Identifier: GPL-2.0-or-later
// The online library's one exported function (online_library.h); everything else in the library
// is hidden, so its symbols bind within it and cost the program no lookups.
#include "net/online_library.h"

extern "C" __attribute__((visibility("default"))) const OnlineLibrary* trajekton_online_library(
    int version) {
  static const OnlineLibrary table{
      .version = kOnlineLibraryVersion,
      .listen = ListenWebSocket,
      .connect = ConnectWebSocket,
      .addressToJoin = AddressToJoin,
      .loadWebPage = LoadWebPage,
      .checkTlsFiles = CheckTlsFiles,
      .listenServed = ListenWebSocketServed,
  };
  return version == kOnlineLibraryVersion ? &table : nullptr;
}
