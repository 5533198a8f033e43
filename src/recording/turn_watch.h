// SPDX-License-Identifier: GPL-2.0-or-later
// Where the turns end, seen from the program's waits: the frame that closes each turn, at a point
// of the game that is the same in every run of the same keys, however fast the machine. The
// recorder writes what it hands out as checkpoints; the replayer checks it against them. A turn
// can have no checkpoint (a one-step flight right after another one); it then has none in the
// recording and in every replay alike.
#pragma once

#include <cstdint>
#include <optional>

class TurnWatch {
 public:
  // Frames hashed as recordings of `format` hash them.
  explicit TurnWatch(int format) : format_(format) {}

  // At every wait, with the framebuffer as it stands: the checkpoint hash of the turn that ended
  // since the last wait, if one did.
  std::optional<uint64_t> AtWait(const uint8_t* pixels);
  // When the program has ended: the turn that ended after its last wait, if any.
  std::optional<uint64_t> AtExit();

 private:
  bool HandedOver() const;

  int format_ = 0;
  double lastFlightTime_ = 0.0;
  uint8_t shooter_ = 0;         // whose shot flew since the last checkpoint; 0: none
  uint64_t flightEndHash_ = 0;  // the frame at the wait of the last flight's last step
};
