// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/web/page_socket.h"

#include <emscripten.h>

namespace {

// A line is at most this long; the page refuses longer ones (and what it adds, its kind).
constexpr int kMaxEventBytes = 300;

// clang-format off
EM_JS(void, PageSocketOpenJs, (const char* url), {
  trajekton.page.socket.open(UTF8ToString(url));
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

}  // namespace

void PageSocketOpen(const std::string& url) {
  PageSocketOpenJs(url.c_str());
}

void PageSocketSend(const std::string& line) {
  PageSocketSendJs(line.c_str());
}

void PageSocketClose() {
  PageSocketCloseJs();
}

bool PageSocketFlushed() {
  return PageSocketFlushedJs() != 0;
}

bool PageSocketTake(PageSocketEvent& event) {
  char buffer[kMaxEventBytes + 1] = {};
  const int length = PageSocketNextJs(buffer, sizeof buffer);
  if (length < 1) return false;
  event.kind = buffer[0] == 'o'   ? PageSocketEvent::Kind::kOpened
               : buffer[0] == 'l' ? PageSocketEvent::Kind::kLine
                                  : PageSocketEvent::Kind::kClosed;
  event.text.assign(buffer + 1, static_cast<size_t>(length - 1));
  return true;
}
