// SPDX-License-Identifier: GPL-2.0-or-later
// The graphics kernel's start and its drawing services, named after the old kernel's. Everything
// draws straight into the 640x480 framebuffer of 16 colour indices and clips to the screen; the
// backend shows it the next time the program waits. Text is in text.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/graphics_constants.h"
#include "platform/screen.h"

// Chooses the best driver and mode: VGA 640x480, 16 colours.
void DetectGraph(int16_t& graphDriver, int16_t& graphMode);
// Opens the display (empty path: no driver files are needed); GraphResult tells if it worked.
void InitGraph(int16_t& graphDriver, int16_t& graphMode, std::string_view driverPath);
// grOk after a good start, grNotDetected when no real display could be opened.
int16_t GraphResult();

// Whole screen to colour 0; the current position goes to (0, 0).
void ClearDevice();
// Colour of lines, outlines and text.
void SetColor(int colour);
int GetColor();
// Pattern (only solid is drawn) and colour of Bar.
void SetFillStyle(int pattern, int colour);
// Filled rectangle, both corners included, in the fill colour; no outline.
void Bar(int x1, int y1, int x2, int y2);
// Bresenham line, both end points drawn, in the current colour.
void Line(int x1, int y1, int x2, int y2);
// Midpoint ellipse outline in the current colour (only the whole ellipse, 0 to 360, is drawn).
void Ellipse(int x, int y, int startAngle, int endAngle, int xRadius, int yRadius);
// One pixel in `colour`, whatever the current colour.
void PutPixel(int x, int y, int colour);
// The colour index at (x, y); 0 outside the screen.
int GetPixel(int x, int y);
// Current position, used by OutText.
void MoveTo(int x, int y);
int GetX();
int GetY();
