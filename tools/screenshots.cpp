// SPDX-License-Identifier: GPL-2.0-or-later
// The pictures of the documentation, or the golden screens of the tests, as PNG files.
//
// Usage: screenshots OUTDIR [SCALE [LANG [NAME...]]]  -> OUTDIR/logo.png, title.png, menu.png,
//        info.png, match-trace.png, banner.png; SCALE (default 1) enlarges by nearest neighbour;
//        LANG (default cs) is the language of the texts; NAMEs choose some of the six.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "documentation_screens.h"
#include "game/texts.h"
#include "platform/screen.h"
#include "png_image.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTDIR [SCALE [LANG [NAME...]]]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int scale = argc >= 3 ? std::atoi(argv[2]) : 1;
  if (scale < 1 || scale > 8) {
    std::fprintf(stderr, "screenshots: SCALE must be 1 to 8\n");
    return 2;
  }
  const std::string language = argc >= 4 ? argv[3] : std::string(kOriginalLanguage);
  if (!IsLanguage(language)) {
    std::fprintf(stderr, "screenshots: there is no catalogue for the language '%s'\n",
                 language.c_str());
    return 2;
  }
  const std::vector<std::string> wanted(argv + std::min(argc, 4), argv + argc);
  std::vector<std::string> problems;
  const std::vector<NamedScreen> shots = DrawDocumentationScreens(language, problems);
  int failures = static_cast<int>(problems.size());
  for (const std::string& problem : problems)
    std::fprintf(stderr, "screenshots: %s\n", problem.c_str());
  for (const std::string& name : wanted)
    if (std::none_of(shots.begin(), shots.end(),
                     [&](const NamedScreen& s) { return s.fileName == name; })) {
      std::fprintf(stderr, "screenshots: no screen %s\n", name.c_str());
      ++failures;
    }
  for (const NamedScreen& shot : shots) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), shot.fileName) == wanted.end())
      continue;
    IndexedImage image{kScreenWidth, kScreenHeight, shot.pixels};
    if (scale > 1) image = ScaleUp(image, scale);
    if (!WritePalettePng(dir + "/" + shot.fileName, image)) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
