// SPDX-License-Identifier: GPL-2.0-or-later
// The X connection beneath SDL, when SDL runs on X11: the program ends plainly when the display
// goes away, and the connection is read ahead of SDL so that no flood of input makes SDL's event
// pump slow.
#pragma once

#include <X11/Xlib.h>

#include <bitset>
#include <vector>

namespace x11 {

// From now on a lost connection to the X server, or an X error about `window` (another client
// destroyed it), ends the program at once with kExitDisplayLost and one line on standard error,
// instead of Xlib's messages and exit 1.
void EndOnDisplayLoss(Window window);
// The program is closing its window itself: errors about the window are no fault from now on.
void ExpectWindowGone();
// The line on standard error for a display lost while playing, without its "trajekton: ".
[[noreturn]] void EndForLostDisplay(const char* why);

// The X connection's events on their way to SDL: the gate reads what the server sent before SDL
// pumps, answers a close request at once and leaves SDL only what the keyboard buffer can take,
// so that no flood of input makes the pump slow. Admit, then pump WithQueueClosed.
class EventGate {
 public:
  EventGate(Display* display, Window window);

  // kNothing: the server sent nothing since the last call, and SDL has nothing to pump.
  enum class Outcome { kNothing, kPass, kCloseRequested, kWindowDestroyed };
  // Reads all the server has sent. Key presses beyond `keyRoom` (keystrokes the type-ahead buffer
  // can still take) are lost, as on the PC, with their releases; a few modifier changes are kept,
  // and when anything was lost SDL is told to read the keyboard's state afresh.
  Outcome Admit(int keyRoom);
  // The connection's descriptor, readable when the server sent something.
  int Descriptor() const { return ConnectionNumber(display_); }
  // Events already read from the connection (with a reply, say), which the descriptor does not
  // announce again.
  bool Queued() const;
  // Before the connection closes: what is still queued goes, with the data it carries, which
  // closing the connection would not free.
  void DiscardQueued();
  // Sends what SDL's requests left in Xlib's buffer, before the program sleeps.
  void Flush() const;
  // Runs `work` (SDL's event pump) on the events admitted and on nothing that arrives meanwhile:
  // a pump would otherwise go on reading the connection for as long as the server sends.
  void WithQueueClosed(void (*work)(void*), void* context) const;

 private:
  // Forgets the events kept so far, freeing what they carry.
  void DropKept();

  // Modifier presses kept in one batch: enough for any typing, few enough to stay cheap.
  static constexpr int kMaxModifierPresses = 16;

  Display* display_ = nullptr;
  Window window_ = 0;
  Atom protocols_ = 0;
  Atom deleteWindow_ = 0;
  std::vector<XEvent> kept_;    // this batch's events for SDL, in order
  std::bitset<256> down_;       // keys whose press SDL was given and whose release not yet
  std::bitset<256> lostPress_;  // keys whose press was lost: their release goes too
};

}  // namespace x11
