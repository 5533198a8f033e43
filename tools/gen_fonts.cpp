// SPDX-License-Identifier: GPL-2.0-or-later
// Build-time generator of the graphics kernel's font tables (see src/platform/internal/fonts.h):
//  - the 8x8 bitmap font for all 256 KEYBCS2 codes, taken from a Linux console font (PSF1 or PSF2,
//    gzipped) through its Unicode table; what the console font lacks is composed from a base
//    letter and an accent, or drawn here, or shown as a hollow box, never left empty;
//  - the four stroked fonts from Hershey .jhf files, with the code page's accented letters composed
//    from the base glyph and an accent stroke, and every other code traced from its bitmap glyph.
// Usage: gen_fonts <console font .psf.gz> <hershey font dir> <output .cpp>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <hersheyfont.h>
}

#include "platform/internal/fonts.h"
#include "platform/kamenicky_table.h"

namespace {

using Bitmap = std::array<uint8_t, 8>;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "gen_fonts: %s\n", message.c_str());
  std::exit(1);
}

bool IsBlankByte(int byte) {
  const char32_t cp = kKeybcs2ToUnicode[byte];
  return byte == 0 || cp == 0x20 || cp == 0xA0;
}

// ---------------------------------------------------------------------------------------------
// Accented letters of the code page: base letter and accent.

enum class Accent { kAcute, kCaron, kRing, kDiaeresis, kCircumflex, kApostrophe };

struct Decomposition {
  char32_t codePoint;
  char base;
  Accent accent;
};

// The caron of ď, ť, ľ and Ľ is written as an apostrophe beside the ascender, as Czech and Slovak
// print it.
constexpr Decomposition kDecompositions[] = {
    {U'á', 'a', Accent::kAcute},      {U'é', 'e', Accent::kAcute},
    {U'í', 'i', Accent::kAcute},      {U'ó', 'o', Accent::kAcute},
    {U'ú', 'u', Accent::kAcute},      {U'ý', 'y', Accent::kAcute},
    {U'ĺ', 'l', Accent::kAcute},      {U'ŕ', 'r', Accent::kAcute},
    {U'Á', 'A', Accent::kAcute},      {U'É', 'E', Accent::kAcute},
    {U'Í', 'I', Accent::kAcute},      {U'Ó', 'O', Accent::kAcute},
    {U'Ú', 'U', Accent::kAcute},      {U'Ý', 'Y', Accent::kAcute},
    {U'Ĺ', 'L', Accent::kAcute},      {U'Ŕ', 'R', Accent::kAcute},
    {U'č', 'c', Accent::kCaron},      {U'ě', 'e', Accent::kCaron},
    {U'ň', 'n', Accent::kCaron},      {U'ř', 'r', Accent::kCaron},
    {U'š', 's', Accent::kCaron},      {U'ž', 'z', Accent::kCaron},
    {U'Č', 'C', Accent::kCaron},      {U'Ď', 'D', Accent::kCaron},
    {U'Ě', 'E', Accent::kCaron},      {U'Ň', 'N', Accent::kCaron},
    {U'Ř', 'R', Accent::kCaron},      {U'Š', 'S', Accent::kCaron},
    {U'Ť', 'T', Accent::kCaron},      {U'Ž', 'Z', Accent::kCaron},
    {U'ď', 'd', Accent::kApostrophe}, {U'ť', 't', Accent::kApostrophe},
    {U'ľ', 'l', Accent::kApostrophe}, {U'Ľ', 'L', Accent::kApostrophe},
    {U'ů', 'u', Accent::kRing},       {U'Ů', 'U', Accent::kRing},
    {U'ä', 'a', Accent::kDiaeresis},  {U'ö', 'o', Accent::kDiaeresis},
    {U'ü', 'u', Accent::kDiaeresis},  {U'Ä', 'A', Accent::kDiaeresis},
    {U'Ö', 'O', Accent::kDiaeresis},  {U'Ü', 'U', Accent::kDiaeresis},
    {U'ô', 'o', Accent::kCircumflex}, {U'Ô', 'O', Accent::kCircumflex},
};

std::optional<Decomposition> Decompose(char32_t cp) {
  for (const Decomposition& d : kDecompositions)
    if (d.codePoint == cp) return d;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The console font.

std::vector<uint8_t> ReadGzip(const char* path) {
  gzFile file = gzopen(path, "rb");
  if (!file) Fail(std::string("cannot open ") + path);
  std::vector<uint8_t> data;
  uint8_t buffer[4096];
  int n = 0;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
  const bool failed = n < 0;
  gzclose(file);
  if (failed) Fail(std::string("cannot read ") + path);
  return data;
}

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// Decodes one UTF-8 sequence of the PSF2 Unicode table; advances `at`.
char32_t DecodeUtf8(const std::vector<uint8_t>& d, size_t& at) {
  const uint8_t lead = d[at++];
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (; extra > 0 && at < d.size(); --extra) cp = (cp << 6) | (d[at++] & 0x3F);
  return cp;
}

// The console font's 8x8 glyphs by Unicode code point.
std::map<char32_t, Bitmap> ReadConsoleFont(const char* path) {
  const std::vector<uint8_t> d = ReadGzip(path);
  size_t glyphCount = 0, glyphBytes = 0, glyphsAt = 0, height = 0, width = 8;
  bool psf2 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    const uint8_t mode = d[2];
    if (!(mode & 0x06)) Fail("the console font has no Unicode table");
    glyphCount = (mode & 0x01) ? 512 : 256;
    glyphBytes = height = d[3];
    glyphsAt = 4;
  } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572) {
    psf2 = true;
    glyphsAt = Le32(d, 8);
    if (!(Le32(d, 12) & 1)) Fail("the console font has no Unicode table");
    glyphCount = Le32(d, 16);
    glyphBytes = Le32(d, 20);
    height = Le32(d, 24);
    width = Le32(d, 28);
  } else {
    Fail(std::string(path) + " is not a PSF font");
  }
  if (height != 8 || width != 8 || glyphBytes != 8) Fail("the console font is not 8x8");
  size_t at = glyphsAt + glyphCount * glyphBytes;
  if (at > d.size()) Fail("the console font is truncated");

  std::map<char32_t, Bitmap> byCodePoint;
  auto add = [&](char32_t cp, size_t glyph) {
    Bitmap bitmap;
    std::copy_n(d.begin() + glyphsAt + glyph * glyphBytes, 8, bitmap.begin());
    byCodePoint.emplace(cp, bitmap);  // the first glyph listed for a code point wins
  };
  // Each glyph's entry lists its code points, then optional sequences (which we skip), then an
  // end mark: 16-bit 0xFFFE/0xFFFF in PSF1, bytes 0xFE/0xFF in PSF2.
  for (size_t glyph = 0; glyph < glyphCount && at < d.size(); ++glyph) {
    bool inSequences = false;
    while (at < d.size()) {
      if (psf2) {
        if (d[at] == 0xFF) {
          ++at;
          break;
        }
        if (d[at] == 0xFE) {
          ++at;
          inSequences = true;
          continue;
        }
        const char32_t cp = DecodeUtf8(d, at);
        if (!inSequences) add(cp, glyph);
      } else {
        if (at + 1 >= d.size()) {
          at = d.size();
          break;
        }
        const char32_t v = d[at] | d[at + 1] << 8;
        at += 2;
        if (v == 0xFFFF) break;
        if (v == 0xFFFE) {
          inSequences = true;
          continue;
        }
        if (!inSequences) add(v, glyph);
      }
    }
  }
  return byCodePoint;
}

bool IsEmpty(const Bitmap& b) {
  return std::all_of(b.begin(), b.end(), [](uint8_t row) { return row == 0; });
}

Bitmap FromArt(const char* const (&rows)[8]) {
  Bitmap b{};
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      if (rows[r][c] == '#') b[r] |= 0x80 >> c;
  return b;
}

// Symbols of the code page that some console fonts lack, drawn in the style of the VGA font.
std::optional<Bitmap> DrawnSymbol(char32_t cp) {
  switch (cp) {
    case 0x25BA:  // ►
      return FromArt({"#.......", "###.....", "#####...", "#######.", "#####...", "###.....",
                      "#.......", "........"});
    case 0x25C4:  // ◄
      return FromArt({"......#.", "....###.", "..#####.", "#######.", "..#####.", "....###.",
                      "......#.", "........"});
    case 0x221E:  // ∞
      return FromArt({"........", "........", ".##.##..", "#..#..#.", "#..#..#.", ".##.##..",
                      "........", "........"});
    case 0x2229:  // ∩
      return FromArt({"........", "..###...", ".##.##..", "##...##.", "##...##.", "##...##.",
                      "##...##.", "........"});
    case 0x2261:  // ≡
      return FromArt({"........", "#######.", "........", "#######.", "........", "#######.",
                      "........", "........"});
    default:
      return std::nullopt;
  }
}

const Bitmap kHollowBox = FromArt({"........", ".######.", ".#....#.", ".#....#.", ".#....#.",
                                   ".#....#.", ".######.", "........"});

// Other code points that show the same symbol, tried when the font lacks the exact one.
std::vector<char32_t> Equivalents(char32_t cp) {
  switch (cp) {
    case 0x25BA:
      return {0x25B6, 0x25B8};  // ► as ▶ or ▸
    case 0x25C4:
      return {0x25C0, 0x25C2};  // ◄ as ◀ or ◂
    case 0x2219:
      return {0x00B7};  // ∙ as ·
    case 0x00B7:
      return {0x2219};
    case 0x2302:
      return {0x25B3};  // ⌂
    default:
      return {};
  }
}

// An accent in two rows of the cell, as the VGA font draws its own accented letters.
std::array<uint8_t, 2> BitmapAccent(Accent accent) {
  switch (accent) {
    case Accent::kAcute:
      return {0b00011000, 0b00110000};
    case Accent::kCaron:
      return {0b01101100, 0b00111000};
    case Accent::kRing:
      return {0b00111000, 0b00101000};
    case Accent::kDiaeresis:
      return {0b01101100, 0b00000000};
    case Accent::kCircumflex:
      return {0b00111000, 0b01101100};
    case Accent::kApostrophe:  // in the last column, a gap from the ascender
      return {0b00000001, 0b00000001};
  }
  return {};
}

// Base letter with the accent in the top two rows. Letters that reach into those rows (capitals,
// ascenders) are squeezed into the rows below first, keeping their bottom row, as the VGA font
// does with Č. The apostrophe sits beside the ascender and needs no room.
Bitmap ComposeBitmap(Bitmap base, char baseLetter, Accent accent) {
  const auto accentRows = BitmapAccent(accent);
  // The accent takes the place of the dot of i and j.
  if (baseLetter == 'i' || baseLetter == 'j') base[0] = base[1] = 0;
  Bitmap out = base;
  if (accent != Accent::kApostrophe) {
    int top = 0, bottom = 7;
    while (top < 8 && base[top] == 0) ++top;
    while (bottom > top && base[bottom] == 0) --bottom;
    if (top < 2) {
      // Resample rows top..bottom onto 2..bottom (the descender row 7 stays where it is).
      const int oldRows = bottom - top + 1;
      const int newRows = bottom - 2 + 1;
      out.fill(0);
      for (int r = bottom + 1; r < 8; ++r) out[r] = base[r];
      for (int i = 0; i < newRows; ++i) {
        const int from =
            newRows == 1 ? top : top + (i * (oldRows - 1) + (newRows - 1) / 2) / (newRows - 1);
        out[2 + i] = base[from];
      }
    }
  }
  out[0] |= accentRows[0];
  out[1] |= accentRows[1];
  return out;
}

// The bitmap glyph of every KEYBCS2 byte; `notes` collects what had to be made up.
std::array<Bitmap, 256> BuildBitmapFont(const std::map<char32_t, Bitmap>& console,
                                        std::vector<std::string>& notes) {
  std::array<Bitmap, 256> font{};
  auto lookUp = [&](char32_t cp) -> std::optional<Bitmap> {
    const auto it = console.find(cp);
    if (it != console.end() && !IsEmpty(it->second)) return it->second;
    for (char32_t other : Equivalents(cp)) {
      const auto alt = console.find(other);
      if (alt != console.end() && !IsEmpty(alt->second)) return alt->second;
    }
    return std::nullopt;
  };
  for (int byte = 0; byte < 256; ++byte) {
    if (IsBlankByte(byte)) continue;
    const char32_t cp = kKeybcs2ToUnicode[byte];
    char note[64];
    if (auto glyph = lookUp(cp)) {
      font[byte] = *glyph;
      continue;
    }
    const auto decomposition = Decompose(cp);
    const auto base =
        decomposition ? lookUp(static_cast<char32_t>(decomposition->base)) : std::nullopt;
    if (base) {
      font[byte] = ComposeBitmap(*base, decomposition->base, decomposition->accent);
      std::snprintf(note, sizeof note, "0x%02X U+%04X composed", byte, unsigned(cp));
    } else if (auto drawn = DrawnSymbol(cp)) {
      font[byte] = *drawn;
      std::snprintf(note, sizeof note, "0x%02X U+%04X drawn", byte, unsigned(cp));
    } else {
      font[byte] = kHollowBox;
      std::snprintf(note, sizeof note, "0x%02X U+%04X shown as a box", byte, unsigned(cp));
    }
    notes.push_back(note);
  }
  return font;
}

// ---------------------------------------------------------------------------------------------
// The stroked fonts.

struct Point {
  int x = 0;
  int y = 0;
};
using Stroke = std::vector<Point>;

struct Glyph {
  std::vector<Stroke> strokes;
  int advance = 0;
};

struct Box {
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
};

Box Bounds(const std::vector<Stroke>& strokes) {
  Box box{1000, -1000, 1000, -1000};
  for (const Stroke& s : strokes)
    for (const Point& p : s) {
      box.minX = std::min(box.minX, p.x);
      box.maxX = std::max(box.maxX, p.x);
      box.minY = std::min(box.minY, p.y);
      box.maxY = std::max(box.maxY, p.y);
    }
  return box;
}

struct StrokeFontSource {
  const char* file;  // .jhf name in the Hershey directory
  const char* name;  // C++ name stem
  int accentWeight;  // parallel strokes of an accent, to match the weight of the letters
};

// Index font - 1 of SetTextStyle. Triplex is the triple-stroked Roman, small the single-stroked
// Roman, sans-serif the double-stroked Futura-like face, gothic the English blackletter.
constexpr StrokeFontSource kStrokeSources[fonts::kStrokeFontCount] = {
    {"rowmant.jhf", "Triplex", 2},
    {"rowmans.jhf", "Small", 1},
    {"futuram.jhf", "SansSerif", 2},
    {"gothiceng.jhf", "Gothic", 2},
};

Glyph FromHershey(const hershey_glyph* g) {
  Glyph glyph;
  glyph.advance = g->width;
  for (const hershey_path* path = g->paths; path; path = path->next) {
    Stroke stroke;
    for (int i = 0; i < path->nverts; ++i) stroke.push_back({path->verts[i].x, path->verts[i].y});
    if (!stroke.empty()) glyph.strokes.push_back(stroke);
  }
  // Some glyphs give no width (the triplex J's left and right bounds are equal in the data):
  // give them the same bearing on the right as on the left.
  if (!glyph.strokes.empty()) {
    const Box box = Bounds(glyph.strokes);
    if (glyph.advance <= box.maxX) glyph.advance = box.maxX + std::max(box.minX, 1);
  }
  return glyph;
}

struct FontMetrics {
  int capHeight = 0;
  int xHeight = 0;
  int descent = 0;
};

// Accent geometry in font units.
constexpr int kAccentGap = 2;     // between the letter's top and the accent
constexpr int kAccentHeight = 6;  // acute, caron, circumflex
constexpr int kAccentHalfWidth = 5;
constexpr int kRingRadius = 4;

// `shape` repeated `weight` times, each copy one unit further right: a bolder accent for the
// multi-stroked faces, drawn the way their own letters are.
void AddWeighted(std::vector<Stroke>& strokes, const Stroke& shape, int weight) {
  for (int copy = 0; copy < weight; ++copy) {
    Stroke s = shape;
    for (Point& p : s) p.x += copy;
    strokes.push_back(s);
  }
}

void AddRing(std::vector<Stroke>& strokes, int cx, int cy, int radius) {
  constexpr int kSegments = 16;
  Stroke ring;
  for (int i = 0; i <= kSegments; ++i) {
    const double a = 2 * 3.14159265358979 * i / kSegments;
    ring.push_back({cx + static_cast<int>(std::lround(radius * std::cos(a))),
                    cy + static_cast<int>(std::lround(radius * std::sin(a)))});
  }
  strokes.push_back(ring);
}

// The face's own dot (that of its i), so a diaeresis has the weight of the letters.
std::vector<Stroke> DotOf(const Glyph& i, const FontMetrics& m) {
  std::vector<Stroke> dot;
  for (const Stroke& s : i.strokes)
    if (Bounds({s}).minY > m.xHeight) dot.push_back(s);
  if (dot.empty()) dot = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}};
  const Box box = Bounds(dot);
  for (Stroke& s : dot)
    for (Point& p : s) {
      p.x -= (box.minX + box.maxX) / 2;
      p.y -= box.minY;
    }
  return dot;
}

Glyph ComposeStroked(Glyph base, char baseLetter, Accent accent, const FontMetrics& m, int weight,
                     const std::vector<Stroke>& dot) {
  if (baseLetter == 'i' || baseLetter == 'j') {
    // The accent replaces the dot: drop every stroke lying wholly above the x-height.
    std::erase_if(base.strokes, [&](const Stroke& s) { return Bounds({s}).minY > m.xHeight; });
  }
  const Box box = Bounds(base.strokes);
  const int cx = (box.minX + box.maxX) / 2;
  const int y0 = box.maxY + kAccentGap;
  const int h = kAccentHeight;
  const int w = kAccentHalfWidth;
  const int shift = (weight - 1) / 2;  // weighted copies grow to the right; centre the whole
  switch (accent) {
    case Accent::kAcute:
      // A wedge, narrow at the foot, as the faces' own strokes taper.
      for (int top = 0; top < (weight > 1 ? weight + 1 : 1); ++top)
        base.strokes.push_back({{cx - 2, y0}, {cx + 2 + top, y0 + h}});
      break;
    case Accent::kCaron:
      AddWeighted(base.strokes,
                  {{cx - w - shift, y0 + h - 1}, {cx - shift, y0}, {cx + w - shift, y0 + h - 1}},
                  weight);
      break;
    case Accent::kCircumflex:
      AddWeighted(base.strokes,
                  {{cx - w - shift, y0}, {cx - shift, y0 + h - 1}, {cx + w - shift, y0}}, weight);
      break;
    case Accent::kRing:
      AddRing(base.strokes, cx, y0 + kRingRadius, kRingRadius);
      if (weight > 1) AddRing(base.strokes, cx, y0 + kRingRadius, kRingRadius - 1);
      break;
    case Accent::kDiaeresis:
      for (int dx : {-w + 1, w - 1})
        for (Stroke s : dot) {
          for (Point& p : s) {
            p.x += cx + dx;
            p.y += y0;
          }
          base.strokes.push_back(s);
        }
      break;
    case Accent::kApostrophe: {
      // Beside the ascender: right of the highest part of the letter, from its top down.
      int xs = box.minX;
      for (const Stroke& s : base.strokes)
        for (const Point& p : s)
          if (p.y >= box.maxY - 1) xs = std::max(xs, p.x);
      xs += 2;
      AddWeighted(base.strokes, {{xs + 1, box.maxY}, {xs, box.maxY - 5}}, weight);
      base.advance = std::max(base.advance, xs + weight + 3);
      break;
    }
  }
  return base;
}

// The German sharp s, which no Hershey face has: a stem as tall as the face's "b", closed over the
// top into a small bowl and a larger one down to the baseline, drawn in the box of that "b" with
// the weight of the face's accents. The outline is in hundredths of the box, x right, y up.
Glyph SharpS(const Glyph& b, int weight) {
  constexpr Point kOutline[] = {{0, 0},   {0, 75},  {5, 88},  {18, 97}, {35, 100},
                                {52, 97}, {63, 88}, {67, 78}, {64, 68}, {55, 60},
                                {38, 56}, {62, 52}, {78, 44}, {85, 32}, {85, 22},
                                {78, 10}, {65, 2},  {50, 0},  {35, 2}};
  const Box box = Bounds(b.strokes);
  // The stem stands where the stem of the b does: its leftmost column.
  const int width = box.maxX - box.minX;
  const int height = box.maxY;
  Stroke outline;
  for (const Point& p : kOutline)
    outline.push_back({box.minX + (p.x * width + 50) / 100, (p.y * height + 50) / 100});
  Glyph glyph;
  glyph.advance = b.advance;
  AddWeighted(glyph.strokes, outline, weight);
  return glyph;
}

// A code the Hershey face has no letter for: its bitmap glyph, each row's runs of set pixels
// filled with strokes one font unit apart, over a cell whose rows 0-6 span the cap height. At the
// natural size that is solid; larger it is hatched, but always the right symbol.
Glyph TraceBitmap(const Bitmap& bitmap, const FontMetrics& m) {
  auto xOf = [](int c) { return 1 + c * 5 / 2; };  // 2.5 units a column
  auto yOf = [&](int r) { return m.capHeight - r * m.capHeight / 6; };
  auto set = [&](int c, int r) { return c >= 0 && c < 8 && (bitmap[r] & (0x80 >> c)); };
  Glyph glyph;
  glyph.advance = xOf(8) + 1;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      if (!set(c, r) || set(c - 1, r)) continue;
      int end = c;
      while (set(end + 1, r)) ++end;
      const int x1 = xOf(c), x2 = std::max(x1, xOf(end + 1) - 1);
      for (int y = yOf(r); y > yOf(r + 1) || y == yOf(r); --y)
        glyph.strokes.push_back({{x1, y}, {x2, y}});
    }
  return glyph;
}

struct StrokeFontOut {
  FontMetrics metrics;
  std::array<Glyph, 256> glyphs;
};

StrokeFontOut BuildStrokeFont(const std::string& dir, const StrokeFontSource& source,
                              const std::array<Bitmap, 256>& bitmaps) {
  const std::string path = dir + "/" + source.file;
  hershey_font* hf = hershey_jhf_font_load(path.c_str());
  if (!hf) Fail("cannot load " + path);
  std::array<Glyph, 128> ascii;
  for (int c = 0x20; c < 0x7F; ++c) ascii[c] = FromHershey(hershey_font_glyph(hf, c));
  hershey_font_free(hf);

  StrokeFontOut font;
  auto top = [&](char c) { return ascii[c].strokes.empty() ? 0 : Bounds(ascii[c].strokes).maxY; };
  font.metrics.capHeight = top('H');
  font.metrics.xHeight = top('x');
  font.metrics.descent = ascii['p'].strokes.empty() ? 0 : -Bounds(ascii['p'].strokes).minY;
  if (font.metrics.capHeight <= 0 || font.metrics.xHeight <= 0)
    Fail(path + " has no letters H and x");
  const std::vector<Stroke> dot = DotOf(ascii['i'], font.metrics);
  const int spaceAdvance = ascii[' '].advance > 0 ? ascii[' '].advance : font.metrics.capHeight / 2;

  for (int byte = 0; byte < 256; ++byte) {
    Glyph& out = font.glyphs[byte];
    if (IsBlankByte(byte)) {
      out.advance = spaceAdvance;
      continue;
    }
    if (byte > 0x20 && byte < 0x7F && !ascii[byte].strokes.empty()) {
      out = ascii[byte];
      continue;
    }
    const auto decomposition = Decompose(kKeybcs2ToUnicode[byte]);
    if (decomposition && !ascii[decomposition->base].strokes.empty()) {
      out = ComposeStroked(ascii[decomposition->base], decomposition->base, decomposition->accent,
                           font.metrics, source.accentWeight, dot);
      continue;
    }
    if (kKeybcs2ToUnicode[byte] == U'ß' && !ascii['b'].strokes.empty()) {
      out = SharpS(ascii['b'], source.accentWeight);
      continue;
    }
    out = TraceBitmap(bitmaps[byte], font.metrics);
  }
  return font;
}

// ---------------------------------------------------------------------------------------------
// Output.

void WriteBitmapFont(std::ofstream& out, const std::array<Bitmap, 256>& font) {
  out << "const uint8_t kBitmapFont[256][kBitmapCellPx] = {\n";
  for (int byte = 0; byte < 256; ++byte) {
    char line[112];
    std::snprintf(line, sizeof line,
                  "    {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X},",
                  font[byte][0], font[byte][1], font[byte][2], font[byte][3], font[byte][4],
                  font[byte][5], font[byte][6], font[byte][7]);
    std::snprintf(line + std::strlen(line), 16, "  // 0x%02X", byte);
    out << line << "\n";
  }
  out << "};\n\n";
}

// The four fonts' points, kept once: the fonts share many glyphs (the box drawing, the digits of
// some), and a glyph drawn like one before it, in its font or another, takes that one's points.
// The tables are downloaded by the browser page, which a copy of a glyph would only make larger.
struct StrokePool {
  std::vector<fonts::StrokePoint> points;
  std::map<std::vector<std::pair<int8_t, int8_t>>, uint16_t> firstOf;
};

std::array<fonts::StrokeGlyph, 256> PoolStrokeFont(StrokePool& pool, const StrokeFontSource& source,
                                                   const StrokeFontOut& font) {
  std::array<fonts::StrokeGlyph, 256> glyphs{};
  auto narrow = [&](int v) {
    if (v <= fonts::kPenUp || v > INT8_MAX)
      Fail(std::string(source.file) + ": a step between points out of range");
    return static_cast<int8_t>(v);
  };
  for (int byte = 0; byte < 256; ++byte) {
    const Glyph& g = font.glyphs[byte];
    if (g.advance < 0 || g.advance > UINT8_MAX) Fail(std::string(source.file) + ": bad advance");
    std::vector<std::pair<int8_t, int8_t>> drawn;  // the points' steps (fonts::StrokePoint)
    Point last{0, 0};
    for (size_t s = 0; s < g.strokes.size(); ++s) {
      if (s > 0) drawn.emplace_back(fonts::kPenUp, 0);
      for (const Point& p : g.strokes[s]) {
        drawn.emplace_back(narrow(p.x - last.x), narrow(p.y - last.y));
        last = p;
      }
    }
    if (drawn.size() > UINT16_MAX) Fail(std::string(source.file) + ": too many points");
    glyphs[byte].count = static_cast<uint16_t>(drawn.size());
    glyphs[byte].advance = static_cast<uint8_t>(g.advance);
    if (drawn.empty()) continue;
    const auto known = pool.firstOf.find(drawn);
    if (known != pool.firstOf.end()) {
      glyphs[byte].first = known->second;
      continue;
    }
    if (pool.points.size() + drawn.size() > UINT16_MAX)
      Fail(std::string(source.file) + ": too many points");
    glyphs[byte].first = static_cast<uint16_t>(pool.points.size());
    for (const auto& [x, y] : drawn) pool.points.push_back({x, y});
    pool.firstOf.emplace(std::move(drawn), glyphs[byte].first);
  }
  return glyphs;
}

void WriteStrokeGlyphs(std::ofstream& out, const StrokeFontSource& source,
                       const std::array<fonts::StrokeGlyph, 256>& glyphs) {
  out << "const StrokeGlyph k" << source.name << "Glyphs[256] = {";
  for (int byte = 0; byte < 256; ++byte) {
    if (byte % 6 == 0) out << "\n   ";
    out << " {" << glyphs[byte].first << ", " << glyphs[byte].count << ", "
        << int(glyphs[byte].advance) << "},";
  }
  out << "\n};\n\n";
}

void WriteStrokePoints(std::ofstream& out, const std::vector<fonts::StrokePoint>& points) {
  out << "const StrokePoint kStrokePoints[] = {";
  for (size_t i = 0; i < points.size(); ++i) {
    if (i % 10 == 0) out << "\n   ";
    if (points[i].dx == fonts::kPenUp)
      out << " {kPenUp, 0},";
    else
      out << " {" << int(points[i].dx) << ", " << int(points[i].dy) << "},";
  }
  out << "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen_fonts <console font .psf.gz> <hershey dir> <output .cpp>\n");
    return 2;
  }
  std::vector<std::string> notes;
  const auto bitmaps = BuildBitmapFont(ReadConsoleFont(argv[1]), notes);
  std::array<StrokeFontOut, fonts::kStrokeFontCount> strokeFonts;
  for (int f = 0; f < fonts::kStrokeFontCount; ++f)
    strokeFonts[f] = BuildStrokeFont(argv[2], kStrokeSources[f], bitmaps);

  const std::string tmpPath = std::string(argv[3]) + ".tmp";
  {
    std::ofstream out(tmpPath);
    out << "// Generated by tools/gen_fonts.cpp from " << argv[1] << " and the Hershey fonts in "
        << argv[2] << ". Do not edit.\n";
    for (const std::string& note : notes) out << "// " << note << "\n";
    out << "\n#include \"platform/internal/fonts.h\"\n\nnamespace fonts {\n\n";
    WriteBitmapFont(out, bitmaps);
    out << "namespace {\n\n";
    StrokePool pool;
    for (int f = 0; f < fonts::kStrokeFontCount; ++f)
      WriteStrokeGlyphs(out, kStrokeSources[f],
                        PoolStrokeFont(pool, kStrokeSources[f], strokeFonts[f]));
    WriteStrokePoints(out, pool.points);
    out << "}  // namespace\n\n";
    out << "const StrokeFont kStrokeFonts[kStrokeFontCount] = {\n";
    for (int f = 0; f < fonts::kStrokeFontCount; ++f) {
      const FontMetrics& m = strokeFonts[f].metrics;
      out << "    {" << m.capHeight << ", " << m.xHeight << ", " << m.descent << ", k"
          << kStrokeSources[f].name << "Glyphs, kStrokePoints},\n";
    }
    out << "};\n\n}  // namespace fonts\n";
    if (!out) Fail(std::string("cannot write ") + tmpPath);
  }
  if (std::rename(tmpPath.c_str(), argv[3]) != 0) Fail(std::string("cannot write ") + argv[3]);
  return 0;
}
