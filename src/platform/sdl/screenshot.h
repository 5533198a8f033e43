// PrintScreen: the framebuffer as a PNG file in the current directory.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The file name for a screenshot taken at `when` (local time); `attempt` 1 gives
// trajekton-YYYYMMDD-HHMMSS.png, 2 and on add -2, -3, ... before the extension.
std::string ScreenshotName(const std::tm& when, int attempt);

// Writes `pixels` (kScreenWidth x kScreenHeight colour indices) as an RGB PNG under a name no
// file has yet; never overwrites. Returns the name, or an empty string when nothing was written.
std::string SaveScreenshot(const uint8_t* pixels);
