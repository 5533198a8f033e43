// SPDX-License-Identifier: GPL-2.0-or-later
#include "text_fit.h"

#include <algorithm>
#include <cctype>

#include "platform/graph.h"
#include "platform/kamenicky_table.h"
#include "platform/screen.h"
#include "platform/text.h"

namespace {

// Measures every text where it will stand, then compares the resulting boxes. LayoutProblems
// checks the characters of each text, builds the lines it can appear in, has TextBox measure them,
// and finally tests all pairs of boxes, reserved areas included, that share a moment on screen.
// Faults are collected rather than ending the check at the first. Measuring goes through the
// global text style and the framebuffer, so the style must be set before a width is asked for, and
// whatever was on the framebuffer is lost.
bool IsStroked(int font) {
  return font != kDefaultFont;
}

std::string Quoted(std::string_view keybcs2) {
  return "\"" + Utf8Of(keybcs2) + "\"";
}

// An empty box has to be passed over: its default corner (0, 0) would otherwise stretch the result
// to the top left of the screen.
PixelBox Union(PixelBox a, const PixelBox& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Apart by at least one blank pixel in one direction.
bool Touch(const PixelBox& a, const PixelBox& b) {
  // Bounds are inclusive, hence the + 1. With a.right = 10, b.left = 11 still touches, while
  // b.left = 12 leaves column 11 blank and counts as apart.
  return !(a.right + 1 < b.left || b.right + 1 < a.left || a.bottom + 1 < b.top ||
           b.bottom + 1 < a.top);
}

std::string Where(const PixelBox& box) {
  return "x " + std::to_string(box.left) + ".." + std::to_string(box.right) + ", y " +
         std::to_string(box.top) + ".." + std::to_string(box.bottom);
}

// What must hold of the characters of a text, whatever its width.
void CheckRule(const TextPlace& place, std::string_view text, std::vector<std::string>& problems) {
  const std::string name(place.name);
  if (text.empty()) {
    problems.push_back(name + ": the text is empty");
    return;
  }
  const size_t marks = static_cast<size_t>(std::count(text.begin(), text.end(), kKeyMark));
  if (place.rule == TextRule::kMenuKey) {
    // If there is no mark, `at` is npos and at + 1 wraps to 0, which is a valid index as the text
    // is not empty; the count of marks then reports the fault. A mark at the very end gives '\0',
    // which fails the letter comparison unless the key is '\0' too.
    const size_t at = text.find(kKeyMark);
    const char letter = at + 1 < text.size() ? text[at + 1] : '\0';
    if (marks != 1 ||
        std::toupper(static_cast<unsigned char>(letter)) != static_cast<unsigned char>(place.key))
      problems.push_back(name + ": " + Quoted(text) + " must mark its key letter " +
                         std::string(1, place.key) + " (either case) with one " + kKeyMark +
                         " in front of it");
  } else if (marks != 0) {
    problems.push_back(name + ": " + Quoted(text) + " has a " + kKeyMark +
                       ", which only the menu lines have, in front of their key letter");
  }
  if (place.rule == TextRule::kLegendLine) {
    // KEYBCS2 has one byte per character, so size() counts characters. A line can fail both this
    // test and the next.
    if (text.size() != kLegendLength)
      problems.push_back(name + ": " + Quoted(text) + " has " + std::to_string(text.size()) +
                         " characters; the legend's lines all have " +
                         std::to_string(kLegendLength) + " (pad with blanks), so they line up");
    if (!text.starts_with(place.fixedStart))
      problems.push_back(name + ": " + Quoted(text) + " must begin with " +
                         Quoted(place.fixedStart) + ": the keys stay as they are");
  }
}

// One occupied area of the screen, either a text's line or a reserved area. `shown` is a bit set
// of the moments at which it is visible.
struct Covered {
  std::string what;
  uint8_t shown = 0;
  PixelBox box;
};

}  // namespace

PixelBox TextBox(const TextPlace& place, std::string_view text) {
  // TextWidth and OutTextXY both depend on this style, so it comes before either.
  SetTextStyle(place.font, kHorizDir, place.charSize);
  SetTextJustify(place.horizontal, kCenterText);
  const int width = TextWidth(text);
  // A centred text 101 pixels wide at x = 320 starts at 270 and ends at 370.
  const int left = place.horizontal == kCenterText ? place.x - width / 2 : place.x;
  const PixelBox advance{left, place.y, left + width - 1, place.y};
  if (!IsStroked(place.font)) {
    // Cells are 8 pixels high times the size, centred on y: size 2 covers y - 8 to y + 7.
    const int halfCellPx = 4 * place.charSize;
    return {advance.left, place.y - halfCellPx, advance.right, place.y + halfCellPx - 1};
  }
  // Every non-zero pixel is taken for part of the text, so the screen must be blank before drawing
  // and the colour non-zero.
  ClearDevice();
  SetColor(15);
  OutTextXY(place.x, place.y, text);
  PixelBox lit;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (GetPixel(x, y) != 0) lit = Union(lit, {x, y, x, y});
  ClearDevice();
  // A text of blanks lights nothing but still takes up its advance, returned as a box one row
  // high.
  if (lit.Empty()) return advance;
  // The advance may reach past the strokes (or the strokes past a clipped screen edge).
  return {std::min(lit.left, advance.left), lit.top, std::max(lit.right, advance.right),
          lit.bottom};
}

std::vector<std::string> LayoutProblems(const std::array<std::string_view, kTextCount>& texts) {
  std::vector<std::string> problems;
  std::vector<Covered> covered;
  for (size_t i = 0; i < kTextCount; ++i) {
    const TextPlace& place = kTextPlaces[i];
    const std::string_view text = texts[i];
    CheckRule(place, text, problems);
    if (place.rule == TextRule::kSwitchWord) continue;  // measured on its label's line
    const std::string shown = WithoutKeyMark(text);
    // The line as it can stand: the text with the widest value after it, or with each of the
    // words that follow it.
    std::vector<std::string> lines;
    // Looks for the switch words whose place names this text as the one they follow; each gives a
    // line of its own to measure.
    for (size_t j = 0; j < kTextCount; ++j)
      if (kTextPlaces[j].rule == TextRule::kSwitchWord && kTextPlaces[j].follows == TextId(i))
        lines.push_back(shown + std::string(texts[j]));
    // Reached by texts without switch words, so there is always at least one line to measure.
    if (lines.empty()) lines.push_back(shown + std::string(place.widestValue));
    // Grows to cover every variant of the line, so the pair test below holds whichever word or
    // value is showing. The screen edge is tested for each variant, so the message can quote the
    // one that fails.
    PixelBox box;
    for (const std::string& line : lines) {
      const PixelBox lineBox = TextBox(place, line);
      box = Union(box, lineBox);
      if (lineBox.left < 0 || lineBox.right >= kScreenWidth || lineBox.top < 0 ||
          lineBox.bottom >= kScreenHeight)
        problems.push_back(std::string(place.name) + ": " + Quoted(line) + " covers " +
                           Where(lineBox) + ", past the edge of the 640x480 screen");
    }
    covered.push_back({std::string(place.name) + " " + Quoted(shown), place.shown, box});
  }
  // Reserved areas join the same list, so they are also compared with each other: two that share a
  // moment must not touch either.
  for (const ReservedArea& area : kReservedAreas)
    covered.push_back({std::string(area.what), area.shown,
                       PixelBox{area.left, area.top, area.right, area.bottom}});
  // Starting b after a tests each pair once. Masks 011 and 110 share a moment and are compared;
  // 001 and 110 never appear together and may overlap.
  for (size_t a = 0; a < covered.size(); ++a)
    for (size_t b = a + 1; b < covered.size(); ++b)
      if ((covered[a].shown & covered[b].shown) && Touch(covered[a].box, covered[b].box))
        problems.push_back(covered[a].what + " (" + Where(covered[a].box) + ") touches " +
                           covered[b].what + " (" + Where(covered[b].box) + ")");
  return problems;
}

std::string Utf8Of(std::string_view keybcs2) {
  std::string out;
  for (const char c : keybcs2) {
    // char may be signed, so the cast keeps bytes from 0x80 up from becoming negative indices.
    const char32_t cp = kKeybcs2ToUnicode[static_cast<unsigned char>(c)];
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // Two bytes: U+010D becomes C4 8D.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // Three bytes, enough up to U+FFFF: U+2592 becomes E2 96 92.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}
