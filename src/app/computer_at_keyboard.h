// SPDX-License-Identifier: GPL-2.0-or-later
// The computer player seated as the command line asks: what the executable and the browser page
// both do with --computer and --level (the page's ?computer=2&level=3).
#pragma once

#include <cstdint>
#include <memory>

#include "app/command_line.h"
#include "opponent/opponent_backend.h"

// The computer at `display`'s keyboard when `options` seat it; nothing when they do not.
inline std::unique_ptr<Backend> ComputerAtKeyboard(Backend& display, const Options& options) {
  if (!options.computerPlayers[1] && !options.computerPlayers[2]) return nullptr;
  OpponentSettings settings;
  settings.players = options.computerPlayers;
  settings.level = options.computerLevel.value_or(settings.level);
  settings.seed = static_cast<uint64_t>(display.TimeOfDay());
  return std::make_unique<OpponentBackend>(display, settings);
}
