// SPDX-License-Identifier: GPL-2.0-or-later
// Where the turns end, seen from the program's waits: the frame that closes each turn, at a point
// of the game that is the same in every run of the same keys, however fast the machine.
//
// Every step of a flight waits (its step delay), and nothing is drawn while the program waits, so
// the frame at a flight step's wait is fixed by the game's course alone. A wait for a key is not:
// whether ReadKey waits depends on whether the key was typed ahead. So the checkpoint of a turn
// is the frame at the last step of its flight, or, after a hit, the banner's (whose wait always
// comes). It is handed out at the first wait after the hand-over, or at exit.
//
// A flight step shows as a new flightTime. The one flight whose step shows no new value is a
// one-step flight right after another one-step flight (both 0.02 s: without gravity, two shells in
// a row that stand still or leave the screen at once); that turn then has no checkpoint, in the
// recording and in every replay alike.
#pragma once

#include <cstdint>
#include <optional>

class TurnWatch {
 public:
  // At every wait, with the framebuffer as it stands: the checkpoint hash of the turn that ended
  // since the last wait, if one did.
  std::optional<uint64_t> AtWait(const uint8_t* pixels);
  // When the program has ended: the turn that ended after its last wait, if any.
  std::optional<uint64_t> AtExit();

 private:
  bool HandedOver() const;

  double lastFlightTime_ = 0.0;
  uint8_t shooter_ = 0;         // whose shot flew since the last checkpoint; 0: none
  uint64_t flightEndHash_ = 0;  // the frame at the wait of the last flight's last step
};
