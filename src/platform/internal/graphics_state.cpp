// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/internal/graphics_state.h"

namespace {

GraphicsState state;

}  // namespace

GraphicsState& Graphics() {
  return state;
}

void ResetGraphicsState() {
  // Assigns a fresh object, so a field added later is reset too.
  state = GraphicsState{};
}
