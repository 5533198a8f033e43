// SPDX-License-Identifier: GPL-2.0-or-later
// The page a listening program (a host, a relay) answers plain HTTP with, so that the link to a
// room opens in any browser: the single file of the browser build, read once, with what its
// answer says of it: an ETag from its bytes, and a Content-Security-Policy that lets it run its
// own scripts and styles (by their hashes), its program's module, and a socket to where it came
// from, and nothing else.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct WebPage {
  std::string bytes;
  std::string etag;            // quoted, as the header carries it
  std::string securityPolicy;  // the Content-Security-Policy header's value
};

// The page in the file at `path`; nullptr with `error` set (one line naming the file) when it
// cannot be read or is no page.
std::shared_ptr<const WebPage> LoadWebPage(const std::string& path, std::string& error);

// The policy for `html`: its inline scripts and styles allowed by their SHA-256 hashes.
std::string SecurityPolicyFor(std::string_view html);

// A relay answers a GET of this path (no room's: too short a code), so that the page it gives at
// "/" knows it may open a room there and offers to.
inline constexpr std::string_view kRelayPath = "/relay";

// Whether a GET of `path` (without its query) is answered with the page: "/", "/ROOM" and
// "/watch/ROOM", the room's letters in either case.
bool IsPagePath(std::string_view path);
