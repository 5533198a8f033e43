// Inside the machine: the state the services share. Only src/platform/ includes this.
#pragma once

#include <cstdint>

#include "platform/backend.h"

namespace machine {

// Text settings as SetTextJustify and SetTextStyle leave them; the defaults are InitGraph's.
struct TextSettings {
  int font = 0;
  int direction = 0;
  int charSize = 1;
  int horizontal = 0;  // kLeftText
  int vertical = 2;    // kTopText
};

struct GraphicsState {
  int colour = 15;
  int fillColour = 15;
  int fillPattern = 1;
  int currentX = 0;
  int currentY = 0;
  TextSettings text;
};

GraphicsState& Graphics();
// Back to what InitGraph gives: black screen, default colours, font and justification.
void ResetGraphics();
// The framebuffer changed: show it at the next wait.
void MarkFrameChanged();

// Sets one pixel, clipped to the screen, and marks the frame as changed.
void Plot(int x, int y, int colour);
// Bresenham line in `colour`, both end points drawn, clipped.
void DrawLine(int x1, int y1, int x2, int y2, int colour);

// The installed backend; the services may only run after UseBackend.
Backend& CurrentBackend();

// Sleeps until `deadline`, presenting the frame when it changed (at most once per display
// refresh) and pumping events. Returns early when `untilKey` and a keystroke is waiting. A quit
// request ends the program from here.
void WaitUntil(TimeNs deadline, bool untilKey = false);

}  // namespace machine
