// SPDX-License-Identifier: GPL-2.0-or-later
// Halt in the page. The page's build has no C++ exceptions: in the browser they would cost a
// JavaScript call around every call that might throw, and every one of those would have to be
// able to sleep as well. A JavaScript exception leaves the program's stack instead, without
// running destructors, which does not matter here: the page starts every run of the program in
// a fresh instance of the WebAssembly module and drops the old one.
#include <emscripten.h>

#include "platform/halt.h"

namespace {

// clang-format off
EM_JS(void, PageEnd, (int code), {
  trajekton.page.end(code);
});
// clang-format on

}  // namespace

void Halt(int code) {
  PageEnd(code);  // throws, so it never returns
  __builtin_trap();
}
