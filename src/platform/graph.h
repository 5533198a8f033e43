// The graphics kernel: a 640x480 framebuffer of 16 colour indices and the drawing services the
// game calls, named after the old kernel's. Everything draws straight into the framebuffer and
// clips to the screen; the backend shows it the next time the program waits.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Results of GraphResult.
constexpr int16_t grOk = 0;
constexpr int16_t grNotDetected = -2;

// Driver and mode that DetectGraph reports for the one display we have: VGA, 640x480x16.
constexpr int16_t kVgaDriver = 9;
constexpr int16_t kVgaHiMode = 2;

// Text justification (SetTextJustify).
constexpr int kLeftText = 0;
constexpr int kCenterText = 1;
constexpr int kRightText = 2;
constexpr int kBottomText = 0;
constexpr int kTopText = 2;

// Fonts (SetTextStyle).
constexpr int kDefaultFont = 0;
constexpr int kTriplexFont = 1;
constexpr int kSmallFont = 2;
constexpr int kSansSerifFont = 3;
constexpr int kGothicFont = 4;
constexpr int kHorizDir = 0;

constexpr int kSolidFill = 1;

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

// Text in the current font, colour and justification at the current position, which then moves
// right by the text's width (left-justified text).
void OutText(std::string_view text);
// Text at (x, y); the current position stays.
void OutTextXY(int x, int y, std::string_view text);
void SetTextJustify(int horizontal, int vertical);
// Font 0 is the 8x8 bitmap font (size n: n x n blocks, 8n pixels a character); 1-4 are stroked.
void SetTextStyle(int font, int direction, int charSize);
// Width and height in pixels of `text` in the current font and size.
int TextWidth(std::string_view text);
int TextHeight(std::string_view text);

// The framebuffer, kScreenWidth * kScreenHeight colour indices, row by row.
const uint8_t* FrameBuffer();

// The standard 16-colour VGA palette as 0xRRGGBB.
extern const uint32_t kVgaPalette[16];
