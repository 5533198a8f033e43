// SPDX-License-Identifier: GPL-2.0-or-later
// The X connection beneath SDL, when SDL runs on X11: the program ends plainly when the display
// goes away, and the connection is read ahead of SDL so that no flood of input makes SDL's event
// pump slow.
#pragma once

#include <X11/Xlib.h>

#include <bitset>
#include <vector>

// An event as the X protocol carries it, by X11/Xproto.h's own name.
struct _xEvent;  // NOLINT(bugprone-reserved-identifier)

namespace x11 {

// From now on a lost connection to the X server, or an X error about `window` (another client
// destroyed it), ends the program at once with kExitDisplayLost and one line on standard error,
// instead of Xlib's messages and exit 1.
void EndOnDisplayLoss(Window window);
// The program is closing its window itself: errors about the window are no fault from now on.
void ExpectWindowGone();
// The line on standard error for a display lost while playing, without its "trajekton: ".
[[noreturn]] void EndForLostDisplay(const char* why);

// How a held key repeats on this server: the delay before the first repeat and the interval
// between repeats, in ms; false when the server does not say.
bool KeyboardRepeatMs(Display* display, unsigned& delayMs, unsigned& intervalMs);

// The X connection's events on their way to SDL: the gate reads what the server sent before SDL
// pumps, answers a close request at once and leaves SDL only what the keyboard buffer can take,
// so that no flood of input makes the pump slow or fills the memory. Admit, then pump
// WithQueueClosed; before a sleep, ask whether EventsWaiting.
class EventGate {
 public:
  // `maxKeyPresses`: keystrokes the keyboard buffer holds when empty.
  EventGate(Display* display, Window window, int maxKeyPresses);
  ~EventGate();
  EventGate(const EventGate&) = delete;
  EventGate& operator=(const EventGate&) = delete;

  // kNothing: the server sent nothing since the last call, and SDL has nothing to pump.
  enum class Outcome { kNothing, kPass, kCloseRequested, kWindowDestroyed };
  // Reads all the server has sent. Key presses beyond `keyRoom` (keystrokes the type-ahead buffer
  // can still take) are lost, as on the PC, with their releases; a few modifier changes are kept,
  // and when anything was lost SDL is told to read the keyboard's state afresh.
  Outcome Admit(int keyRoom);
  // The connection's descriptor, readable when the server sent something.
  int Descriptor() const { return ConnectionNumber(display_); }
  // Before the program sleeps on the descriptor: sends what Xlib still holds and takes in what
  // XCB has read; true when events wait already, which the descriptor does not announce again
  // (those that came in with a reply, say). Costs nothing when the connection was synced since
  // it was last used.
  bool EventsWaiting();
  // A round trip with Xlib owning the queue has just ended (as every window update on X11 does):
  // nothing is left unsent, and whatever XCB read is in Xlib's queue.
  void MarkSynced() { synced_ = true; }
  // Requests may have been made or events read since.
  void MarkUsed() { synced_ = false; }
  // Before the connection closes: what is still queued goes, with the data it carries, which
  // closing the connection would not free.
  void DiscardQueued();
  // Runs `work` (SDL's event pump) on the events admitted and on nothing that arrives meanwhile:
  // a pump would otherwise go on reading the connection for as long as the server sends.
  void WithQueueClosed(void (*work)(void*), void* context);

 private:
  // One event out of Xlib's queue during Admit: kPass to keep it, kNothing to drop it (a key
  // press the buffer has no room for, and its release), or the window's end.
  Outcome Sort(const XEvent& event, int keyRoom);
  // What Admit kept, back into the queue in order; with a note to look at the keyboard anew when
  // `keyboardUnseen` (key events were dropped).
  void PutBackKept(bool keyboardUnseen);
  // Which presses and releases a batch keeps, by key code: a press while there is room, and the
  // release of any key whose press was not lost.
  struct KeyTally {
    bool Take(const XKeyEvent& key, int room, const std::bitset<256>& modifiers);
    void StartBatch();

    int keyPresses = 0;
    int modifierPresses = 0;
    bool lostAny = false;
    std::bitset<256> down;       // keys whose press was kept and whose release not yet
    std::bitset<256> lostPress;  // keys whose press was lost: their release goes too
  };

  // Xlib's converter of key events while the gate stands: false keeps the event out of the queue.
  static int ConvertKeyEvent(Display* display, XEvent* event, _xEvent* wire);
  // Which key codes are modifiers, read from the keyboard mapping (never while Xlib reads).
  void ReadModifierKeys();
  // Forgets the events kept so far, freeing what they carry.
  void DropKept();

  // Modifier presses kept in one batch: enough for any typing, few enough to stay cheap.
  static constexpr int kMaxModifierPresses = 16;

  Display* display_ = nullptr;
  Window window_ = 0;
  int maxKeyPresses_ = 0;
  Atom protocols_ = 0;
  Atom deleteWindow_ = 0;
  using Converter = int (*)(Display*, XEvent*, _xEvent*);
  Converter previousPress_ = nullptr;  // Xlib's own converters, called first and put back
  Converter previousRelease_ = nullptr;
  std::bitset<256> modifierKeys_;
  bool modifiersStale_ = false;  // the keyboard mapping changed since modifierKeys_ was read
  bool synced_ = false;          // see MarkSynced
  std::vector<XEvent> kept_;     // this batch's events for SDL, in order
  KeyTally queued_;              // what entered Xlib's queue since SDL last pumped it
  KeyTally admitted_;            // what SDL was given
};

}  // namespace x11
