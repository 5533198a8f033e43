// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/page_link.h"

#include <emscripten.h>

namespace {

// An event is its kind and its text: a line, or why the connection closed, cut short at a line's
// length.
constexpr size_t kMaxEventBytes = kMaxLineBytes + 1;

// clang-format off
EM_JS(void, PageSocketOpenJs, (const char* url, int pingEveryMs, int silentForMs,
                               int maxLineBytes), {
  trajekton.page.socket.open(UTF8ToString(url), { pingEveryMs, silentForMs, maxLineBytes });
});
EM_JS(void, PageSocketSendJs, (const char* line), {
  trajekton.page.socket.send(UTF8ToString(line));
});
EM_JS(void, PageSocketCloseJs, (), {
  trajekton.page.socket.close();
});
EM_JS(int, PageSocketFlushedJs, (), {
  return trajekton.page.socket.flushed() ? 1 : 0;
});
// The next event as its kind ('o', 'l' or 'c') and its text, into `buffer`; its length, or -1.
EM_JS(int, PageSocketNextJs, (char* buffer, int size), {
  const event = trajekton.page.socket.next();
  if (event === undefined) return -1;
  return stringToUTF8(event, buffer, size);
});
// clang-format on

// The page's one connection: the page's script has checked each line, and answers the pings.
class PageLink final : public Link {
 public:
  explicit PageLink(const WebSocketUrl& url) {
    PageSocketOpenJs(UrlText(url).c_str(), static_cast<int>(kPingEveryMs),
                     static_cast<int>(kSilentForMs), static_cast<int>(kMaxLineBytes));
  }
  ~PageLink() override { PageSocketCloseJs(); }
  PageLink(const PageLink&) = delete;
  PageLink& operator=(const PageLink&) = delete;

  LinkEvent Next() override {
    char buffer[kMaxEventBytes + 1] = {};
    const int length = PageSocketNextJs(buffer, sizeof buffer);
    if (length < 1) return {};
    LinkEvent event;
    event.kind = buffer[0] == 'o'   ? LinkEvent::Kind::kOpened
                 : buffer[0] == 'l' ? LinkEvent::Kind::kLine
                                    : LinkEvent::Kind::kClosed;
    event.text.assign(buffer + 1, static_cast<size_t>(length - 1));
    return event;
  }
  void Send(int, const std::string& line) override { PageSocketSendJs(line.c_str()); }
  void Close(int) override { PageSocketCloseJs(); }
  bool Flushed() override { return PageSocketFlushedJs() != 0; }
};

}  // namespace

std::unique_ptr<Link> ConnectPage(const WebSocketUrl& url) {
  return std::make_unique<PageLink>(url);
}
