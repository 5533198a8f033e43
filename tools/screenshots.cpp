// SPDX-License-Identifier: GPL-2.0-or-later
// The pictures of the documentation, or the golden screens of the tests, as PNG files.
//
// Usage: screenshots OUTDIR [SCALE]  -> OUTDIR/logo.png, title.png, menu.png, info.png,
//        match-trace.png, banner.png; SCALE (default 1) enlarges by nearest neighbour.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "documentation_screens.h"
#include "platform/screen.h"
#include "png_image.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUTDIR [SCALE]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int scale = argc == 3 ? std::atoi(argv[2]) : 1;
  if (scale < 1 || scale > 8) {
    std::fprintf(stderr, "screenshots: SCALE must be 1 to 8\n");
    return 2;
  }
  std::vector<std::string> problems;
  const std::vector<NamedScreen> shots = DrawDocumentationScreens(problems);
  int failures = static_cast<int>(problems.size());
  for (const std::string& problem : problems) std::fprintf(stderr, "screenshots: %s\n", problem.c_str());
  for (const NamedScreen& shot : shots) {
    IndexedImage image{kScreenWidth, kScreenHeight, shot.pixels};
    if (scale > 1) image = ScaleUp(image, scale);
    if (!WritePalettePng(dir + "/" + shot.fileName, image)) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
