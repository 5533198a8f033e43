// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sdl/x11_events.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>

#include "platform/backend/backend.h"
#include "platform/backend/end_at_once.h"

namespace x11 {

namespace {

Window watchedWindow = 0;
// The gate whose filter Xlib's converter of key events runs (there is one X connection).
EventGate* convertingGate = nullptr;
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

bool KeyboardRepeatMs(Display* display, unsigned& delayMs, unsigned& intervalMs) {
  return XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delayMs, &intervalMs) && intervalMs > 0;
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

EventGate::EventGate(Display* display, Window window, int maxKeyPresses)
    : display_(display),
      window_(window),
      maxKeyPresses_(maxKeyPresses),
      protocols_(XInternAtom(display, "WM_PROTOCOLS", False)),
      deleteWindow_(XInternAtom(display, "WM_DELETE_WINDOW", False)) {
  ReadModifierKeys();
  convertingGate = this;
  previousPress_ = XESetWireToEvent(display_, KeyPress, ConvertKeyEvent);
  previousRelease_ = XESetWireToEvent(display_, KeyRelease, ConvertKeyEvent);
}

EventGate::~EventGate() {
  XESetWireToEvent(display_, KeyPress, previousPress_);
  XESetWireToEvent(display_, KeyRelease, previousRelease_);
  convertingGate = nullptr;
}

// Xlib reads everything the connection holds whenever it reads at all (at every round trip, such
// as the one after each painted frame), and each event it queues costs some 200 bytes, kept for
// reuse once freed: a flood read in one go would hold the memory of all of it. So key events are
// sorted out already as Xlib reads them, through its hook for converting them: more presses than
// one pump could ever deliver never enter the queue.
int EventGate::ConvertKeyEvent(Display* display, XEvent* event, _xEvent* wire) {
  EventGate& gate = *convertingGate;
  const Converter previous =
      (wire->u.u.type & 0x7F) == KeyPress ? gate.previousPress_ : gate.previousRelease_;
  if (!previous(display, event, wire)) return False;
  // Room for as many presses as the keyboard buffer holds: the pump that delivers them can take
  // no more, whatever the game has read by then. Admit sorts out the rest.
  return gate.queued_.Take(event->xkey, gate.maxKeyPresses_, gate.modifierKeys_) ? True : False;
}

void EventGate::ReadModifierKeys() {
  modifierKeys_.reset();
  int minCode = 0;
  int maxCode = 0;
  XDisplayKeycodes(display_, &minCode, &maxCode);
  for (int code = minCode; code <= maxCode && code < 256; ++code) {
    XKeyEvent key{};
    key.display = display_;
    key.keycode = static_cast<unsigned>(code);
    if (IsModifierKey(XLookupKeysym(&key, 0))) modifierKeys_.set(static_cast<size_t>(code));
  }
}

bool EventGate::KeyTally::Take(const XKeyEvent& key, int room, const std::bitset<256>& modifiers) {
  const unsigned code = key.keycode & 0xFF;
  if (key.type == KeyRelease) {
    if (!down.test(code) && lostPress.test(code)) {
      lostPress.reset(code);
      return false;
    }
    down.reset(code);
    return true;
  }
  const bool modifier = modifiers.test(code);
  int& presses = modifier ? modifierPresses : keyPresses;
  if (presses >= (modifier ? kMaxModifierPresses : room)) {
    // A key held down already is released as usual; any other loses its release too.
    if (!down.test(code)) lostPress.set(code);
    lostAny = true;
    return false;
  }
  ++presses;
  down.set(code);
  lostPress.reset(code);
  return true;
}

void EventGate::KeyTally::StartBatch() {
  keyPresses = 0;
  modifierPresses = 0;
  lostAny = false;
}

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
  queued_.StartBatch();
}

bool EventGate::EventsWaiting() {
  if (synced_) return XQLength(display_) > 0;
  // A queue that holds events already is neither flushed nor read: the pump comes first.
  const bool waiting = XEventsQueued(display_, QueuedAfterFlush) > 0;
  synced_ = !waiting;
  return waiting;
}

void EventGate::WithQueueClosed(void (*work)(void*), void* context) {
  // While XCB owns the event queue, Xlib reads no events into its own: the server's news stays
  // in XCB's queue until Xlib owns it again and the next Admit takes it in.
  XSetEventQueueOwner(display_, XCBOwnsEventQueue);
  work(context);
  XSetEventQueueOwner(display_, XlibOwnsEventQueue);
  // The pump took the whole queue.
  queued_.StartBatch();
}

// SDL 2.26 looks through the whole of Xlib's event queue at every key release (its test for an
// auto-repeat that follows), and its pump reads all that the server has sent before it returns:
// N queued key events cost N squared. Taken here first, with the key presses the buffer cannot
// take dropped, the queue SDL works through stays short.
EventGate::Outcome EventGate::Admit(int keyRoom) {
  // After a new keyboard mapping, which SDL's pump has given to Xlib by now; the requests this
  // takes come before the queue is sorted.
  if (modifiersStale_) {
    modifiersStale_ = false;
    ReadModifierKeys();
  }
  // Everything the server has sent so far, into Xlib's queue, and out of it one by one: the queue
  // is left holding only what is kept.
  XEventsQueued(display_, QueuedAfterReading);
  const int count = XQLength(display_);
  bool lostAny = queued_.lostAny;
  queued_.lostAny = false;
  if (count == 0 && !lostAny) {
    queued_.StartBatch();
    return Outcome::kNothing;
  }
  kept_.clear();
  admitted_.StartBatch();
  for (int i = 0; i < count; ++i) {
    XEvent event;
    XNextEvent(display_, &event);
    // An extension's event (XInput 2) carries its data apart, and Xlib frees that at the next
    // XNextEvent unless it is claimed: claimed here, it goes back into the queue with the event.
    if (event.type == GenericEvent) XGetEventData(display_, &event.xcookie);
    const Outcome sorted = Sort(event, keyRoom);
    if (sorted == Outcome::kNothing) continue;
    if (sorted != Outcome::kPass) {
      DropKept();  // the rest does not matter any more
      return sorted;
    }
    kept_.push_back(event);
  }
  PutBackKept(lostAny || admitted_.lostAny);
  return Outcome::kPass;
}

EventGate::Outcome EventGate::Sort(const XEvent& event, int keyRoom) {
  switch (event.type) {
    case ClientMessage:
      if (event.xclient.window == window_ && event.xclient.message_type == protocols_ &&
          static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_)
        return Outcome::kCloseRequested;
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == window_) return Outcome::kWindowDestroyed;
      break;
    case MappingNotify:
      modifiersStale_ = modifiersStale_ || event.xmapping.request == MappingKeyboard ||
                        event.xmapping.request == MappingModifier;
      break;
    case KeyPress:
    case KeyRelease:
      if (!admitted_.Take(event.xkey, keyRoom, modifierKeys_)) return Outcome::kNothing;
      break;
    default:
      break;
  }
  return Outcome::kPass;
}

void EventGate::PutBackKept(bool keyboardUnseen) {
  if (keyboardUnseen) {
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
}

}  // namespace x11
