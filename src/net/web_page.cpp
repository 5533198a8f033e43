// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/web_page.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "net/address.h"

namespace {

// Larger than the page will ever be, smaller than anything that would hurt to hold.
constexpr size_t kMaxPageBytes = size_t{16} << 20;

std::vector<unsigned char> Sha256(std::string_view bytes) {
  std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
    length = 0;
  digest.resize(length);
  return digest;
}

std::string Base64(const std::vector<unsigned char>& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                     static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(std::max(length, 0)));
  return text;
}

// The hashes, as a policy names them, of every inline element `tag` of `html` (one with a src
// attribute is no part of the page, and is not let in).
std::string InlineHashes(std::string_view html, std::string_view tag) {
  const std::string open = "<" + std::string(tag);
  const std::string close = "</" + std::string(tag) + ">";
  std::string hashes;
  for (size_t at = html.find(open); at != std::string_view::npos; at = html.find(open, at)) {
    const size_t tagEnd = html.find('>', at);
    const size_t start = tagEnd + 1;
    const size_t end = tagEnd == std::string_view::npos ? tagEnd : html.find(close, start);
    if (end == std::string_view::npos) break;
    const std::string_view opening = html.substr(at + open.size(), tagEnd - at - open.size());
    const bool ownElement = opening.empty() || opening.front() == ' ';
    if (ownElement && opening.find("src=") == std::string_view::npos)
      hashes += " 'sha256-" + Base64(Sha256(html.substr(start, end - start))) + "'";
    at = end + close.size();
  }
  return hashes;
}

}  // namespace

std::string SecurityPolicyFor(std::string_view html) {
  // The program's module is compiled by the page ('wasm-unsafe-eval'); its icons and the manifest
  // that offers to install it are data: addresses it makes itself; 'self' of connect-src is the
  // socket back to where the page came from (ws: from http:, wss: from https:); the worker that
  // times a hidden page's waits is a blob: the page's own script made.
  return "default-src 'none'; script-src" + InlineHashes(html, "script") +
         " 'wasm-unsafe-eval'; style-src" + InlineHashes(html, "style") +
         "; img-src data:; manifest-src data:; connect-src 'self'; worker-src blob:; "
         "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

std::shared_ptr<const WebPage> LoadWebPage(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the page " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  auto page = std::make_shared<WebPage>();
  page->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad() || page->bytes.size() > kMaxPageBytes ||
      page->bytes.find("<html") == std::string::npos) {
    error = "the page " + path + " is not a page of the browser build";
    return nullptr;
  }
  const std::string digest = Base64(Sha256(page->bytes));
  page->etag = "\"" + digest.substr(0, 27) + "\"";
  page->securityPolicy = SecurityPolicyFor(page->bytes);
  return page;
}

bool IsPagePath(std::string_view path) {
  if (path == "/") return true;
  if (path.starts_with(kWatchPathPrefix)) path.remove_prefix(kWatchPathPrefix.size() - 1);
  return path.starts_with('/') && !RoomCodeIn(path.substr(1)).empty();
}
