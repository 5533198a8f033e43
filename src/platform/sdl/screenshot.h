// SPDX-License-Identifier: GPL-2.0-or-later
// PrintScreen: the framebuffer as a PNG file in the user's pictures folder, and the word of it
// in the window's title and on standard error.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/backend/backend.h"

struct SDL_Window;

// The file name for a screenshot taken at `when` (local time); `attempt` 1 gives
// trajekton-YYYYMMDD-HHMMSS.png, 2 and on add -2, -3, ... before the extension.
std::string ScreenshotName(const std::tm& when, int attempt);

// What the desktop says the pictures folder is; an empty string where it says nothing.
struct PicturesFolderHints {
  std::string xdgUserDir;      // what `xdg-user-dir PICTURES` printed, "" without the command
  std::string xdgPicturesDir;  // $XDG_PICTURES_DIR
  std::string home;            // $HOME
};
// The hints of this session, from the command and the environment.
PicturesFolderHints CurrentPicturesFolderHints();
// The first of xdg-user-dir's answer (unless it is just the home folder), $XDG_PICTURES_DIR
// and ~/Pictures that is a directory; "." (the current directory) when none is.
std::string ChoosePicturesFolder(const PicturesFolderHints& hints);

struct ScreenshotResult {
  bool saved = false;
  std::string text;  // the file's path when saved, otherwise why it was not
};

// Writes `pixels` (kScreenWidth x kScreenHeight colour indices) as an RGB PNG into `folder` under
// a name no file has yet, taken at `when`. Never overwrites a file and never writes through a
// link that stands at the name; a file left half-written (a full disk) is removed.
ScreenshotResult SaveScreenshotIn(const std::string& folder, const uint8_t* pixels,
                                  const std::tm& when);
// The same into the pictures folder, at the present time.
ScreenshotResult SaveScreenshot(const uint8_t* pixels);

// A line for the player about `result`, which also goes to standard error at once.
std::string AnnounceScreenshot(const ScreenshotResult& result);

// A note shown in the window's title for a while, the usual title coming back afterwards.
class WindowTitleNote {
 public:
  static constexpr TimeNs kShownNs = 2'000'000'000;

  void Show(SDL_Window* window, const std::string& note, TimeNs nowNs);
  // The title without a note: shown now, or once the note's time is over.
  void SetUsualTitle(SDL_Window* window, const std::string& title);
  // Puts the usual title back once the note's time is over; cheap to call on every wake-up.
  void RestoreWhenDue(SDL_Window* window, TimeNs nowNs);
  // When RestoreWhenDue has something to do; kForever while no note is shown.
  TimeNs DueNs() const { return shown_ ? untilNs_ : kForever; }

 private:
  bool shown_ = false;
  TimeNs untilNs_ = 0;
  std::string usualTitle_;
};
