// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sdl/x11_events.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>

#include "platform/backend/backend.h"
#include "platform/backend/end_at_once.h"

namespace x11 {

namespace {

Window watchedWindow = 0;
bool windowGoing = false;
XErrorHandler previousErrorHandler = nullptr;

void WriteAll(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

int OnXError(Display* display, XErrorEvent* error) {
  if (windowGoing) return 0;
  if (error->resourceid == watchedWindow &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    EndForLostDisplay("the game's window was destroyed");
  }
  return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

int OnXIoError(Display*) {
  EndForLostDisplay("the connection to the display was lost");
}

}  // namespace

void EndForLostDisplay(const char* why) {
  WriteAll("trajekton: ");
  WriteAll(why);
  WriteAll("\n");
  // Never back into SDL or Xlib, whose connection is gone; a recording still gets its end.
  EndProgramAtOnce(kExitDisplayLost);
}

void EndOnDisplayLoss(Window window) {
  watchedWindow = window;
  windowGoing = false;
  previousErrorHandler = XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIoError);
}

void ExpectWindowGone() {
  windowGoing = true;
}

EventGate::EventGate(Display* display, Window window)
    : display_(display),
      window_(window),
      protocols_(XInternAtom(display, "WM_PROTOCOLS", False)),
      deleteWindow_(XInternAtom(display, "WM_DELETE_WINDOW", False)) {}

void EventGate::DropKept() {
  for (XEvent& event : kept_) {
    if (event.type == GenericEvent) XFreeEventData(display_, &event.xcookie);
  }
  kept_.clear();
}

void EventGate::DiscardQueued() {
  DropKept();
  XSync(display_, False);
  while (XQLength(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == GenericEvent && XGetEventData(display_, &event.xcookie)) {
      XFreeEventData(display_, &event.xcookie);
    }
  }
}

bool EventGate::Queued() const {
  // Reading, not only Xlib's own queue: events that came in with a reply while SDL pumped wait in
  // XCB's queue, and the descriptor does not announce them again.
  return XEventsQueued(display_, QueuedAfterReading) > 0;
}

void EventGate::Flush() const {
  XFlush(display_);
}

void EventGate::WithQueueClosed(void (*work)(void*), void* context) const {
  // While XCB owns the event queue, Xlib reads no events into its own: the server's news stays
  // in XCB's queue until Xlib owns it again and the next Admit takes it in.
  XSetEventQueueOwner(display_, XCBOwnsEventQueue);
  work(context);
  XSetEventQueueOwner(display_, XlibOwnsEventQueue);
}

// SDL 2.26 looks through the whole of Xlib's event queue at every key release (its test for an
// auto-repeat that follows), and its pump reads all that the server has sent before it returns:
// N queued key events cost N squared. Taken here first, with the key presses the buffer cannot
// take dropped, the queue SDL works through stays short.
EventGate::Outcome EventGate::Admit(int keyRoom) {
  // Everything the server has sent so far, into Xlib's queue, and out of it one by one: the queue
  // is left holding only what is kept.
  XEventsQueued(display_, QueuedAfterReading);
  const int count = XQLength(display_);
  if (count == 0) return Outcome::kNothing;
  kept_.clear();
  int keyPresses = 0;
  int modifierPresses = 0;
  bool lostAny = false;
  for (int i = 0; i < count; ++i) {
    XEvent event;
    XNextEvent(display_, &event);
    // An extension's event (XInput 2) carries its data apart, and Xlib frees that at the next
    // XNextEvent unless it is claimed: claimed here, it goes back into the queue with the event.
    if (event.type == GenericEvent) XGetEventData(display_, &event.xcookie);
    switch (event.type) {
      case ClientMessage:
        if (event.xclient.window == window_ && event.xclient.message_type == protocols_ &&
            static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_) {
          DropKept();  // the rest does not matter any more
          return Outcome::kCloseRequested;
        }
        break;
      case DestroyNotify:
        if (event.xdestroywindow.window == window_) {
          DropKept();
          return Outcome::kWindowDestroyed;
        }
        break;
      case KeyPress: {
        const unsigned code = event.xkey.keycode & 0xFF;
        const KeySym keysym = XLookupKeysym(&event.xkey, 0);
        const bool modifier = IsModifierKey(keysym);
        const bool room = modifier ? modifierPresses < kMaxModifierPresses : keyPresses < keyRoom;
        if (!room) {
          // A key SDL holds down already is released as usual; any other loses its release too.
          if (!down_.test(code)) lostPress_.set(code);
          lostAny = true;
          continue;
        }
        ++(modifier ? modifierPresses : keyPresses);
        down_.set(code);
        lostPress_.reset(code);
        break;
      }
      case KeyRelease: {
        const unsigned code = event.xkey.keycode & 0xFF;
        if (!down_.test(code) && lostPress_.test(code)) {
          lostPress_.reset(code);
          continue;
        }
        down_.reset(code);
        break;
      }
      default:
        break;
    }
    kept_.push_back(event);
  }
  if (lostAny) {
    // What SDL reads when the keyboard's state may have changed unseen (on focus, for one): it
    // asks the server which keys are down and how Num Lock and Caps Lock stand.
    XEvent keymap{};
    keymap.type = KeymapNotify;
    keymap.xkeymap.display = display_;
    keymap.xkeymap.window = None;
    kept_.push_back(keymap);
  }
  // Back in order: each event put back goes to the head of the queue. An extension's event goes
  // back with a copy of its data (Xlib copies it), so the claimed data is freed here.
  for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) XPutBackEvent(display_, &*it);
  DropKept();
  return Outcome::kPass;
}

}  // namespace x11
