// SPDX-License-Identifier: GPL-2.0-or-later
// A host's guests through a relay: the one connection to the relay carries every guest's lines,
// each marked with the guest's number (protocol.h), and this link sorts them out again, so that
// the host deals with a relayed guest exactly as with one connected to it directly. A relay that
// breaks the rules loses the host's connection, and with it every guest.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "net/link.h"
#include "platform/backend/backend.h"

// Asks the relay on `relay` (a client link) for a room, once the connection has opened, and
// waits for it within `timeoutNs`, sleeping on `waitOn` (a backend that wakes when the link has
// news). The room's code, or nullopt with `error` set.
std::optional<std::string> OpenRoom(Link& relay, TimeNs timeoutNs, Backend& waitOn,
                                    std::string& error);

class RelayedLink final : public Link {
 public:
  // When the relay's connection ends, every guest closes, and then the relay's connection as
  // peer kCarrier: no guest can join any more.
  RelayedLink(Link& relay, std::string room) : relay_(relay), room_(std::move(room)) {}

  LinkEvent Next() override;
  void Send(int peer, const std::string& line) override;
  void Close(int peer) override;
  bool Flushed() override { return relay_.Flushed(); }

  // Why the relay's connection ended; empty while it lasts.
  const std::string& relayLost() const { return relayLost_; }

 private:
  void Lose(const std::string& why);

  Link& relay_;
  std::string room_;
  bool Known(int guest) const;
  std::vector<int> guests_;
  std::vector<LinkEvent> ready_;  // events made up here (a guest closed by the host)
  std::string relayLost_;
};
