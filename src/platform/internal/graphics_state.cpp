#include "platform/internal/graphics_state.h"

namespace {

GraphicsState state;

}  // namespace

GraphicsState& Graphics() {
  return state;
}

void ResetGraphicsState() {
  state = GraphicsState{};
}
