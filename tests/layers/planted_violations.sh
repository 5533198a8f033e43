#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The layering check against includes planted in a copy of the tree: each breaks one rule, bare
# and relative spellings included, and each must fail the check with that rule's message. The
# unplanted copy must pass, so a failure is the plant's and nothing else's.
#
#   tests/layers/planted_violations.sh SOURCE_ROOT
set -uo pipefail
source_root=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The sources the check reads, and nothing else of the tree.
mkdir -p "$scratch/tree"
(cd "$source_root" && find src tests tools bench -name node_modules -prune -o \
  \( -name '*.h' -o -name '*.cpp' \) -type f -print0 | xargs -0 cp --parents -t "$scratch/tree")

failed=0
if ! "$source_root/scripts/check-layers" "$scratch/tree" >/dev/null 2>"$scratch/err"; then
  echo "FAIL: the tree as it is fails the check:" >&2
  cat "$scratch/err" >&2
  exit 1
fi

# file to plant | its include line | the rule's message the check must print
cases=(
  'src/platform/web/planted.cpp|#include "../../app/computer_at_keyboard.h"|the platform reaches outside itself'
  'src/platform/planted.cpp|#include "../game/game_state.h"|the platform reaches outside itself'
  'src/platform/planted.h|#include "recording/recorder.h"|the platform reaches outside itself'
  'src/recording/planted.cpp|#include "platform/internal/framebuffer.h"|the platform'"'"'s private header used outside the platform and its tests'
  'src/app/planted.cpp|#include "../platform/internal/wait_loop.h"|the platform'"'"'s private header used outside the platform and its tests'
  'tools/planted.cpp|#include "platform/internal/keyboard_buffer.h"|the platform'"'"'s private header used outside the platform and its tests'
  'src/platform/planted.cpp|#include "platform/sdl/sdl_backend.h"|a backend chosen outside the composition'
  'src/recording/planted.cpp|#include "platform/headless/headless_backend.h"|a backend chosen outside the composition'
  'src/game/planted.cpp|#include "recording/recorder.h"|the game reaches up to a layer above it'
  'src/game/planted.cpp|#include "../opponent/strategy.h"|the game reaches up to a layer above it'
  'src/game/planted.cpp|#include "app/command_line.h"|the game reaches up to a layer above it'
  'src/support/planted.cpp|#include "game/duel.h"|the support routines reach up to a layer above them'
  'src/opponent/planted.cpp|#include "app/run_program_on.h"|a layer reaches up to the composition'
  'src/net/planted.cpp|#include "../app/online_game.h"|a layer reaches up to the composition'
  'src/recording/planted.cpp|#include "net/host.h"|a layer reaches up to online play'
  'src/opponent/planted.cpp|#include "../net/link.h"|a layer reaches up to online play'
  'src/platform/planted.cpp|#include "net/protocol.h"|the platform reaches outside itself'
  'src/game/planted.cpp|#include "net/live_replayer.h"|the game reaches up to a layer above it'
  'src/support/planted.cpp|#include "../net/relay.h"|the support routines reach up to a layer above them'
  'src/app/planted.cpp|#include "../../tests/support/scripted_backend.h"|the program includes what is not the program'
  'src/game/planted.cpp|#include <SDL.h>|SDL outside src/platform/sdl'
  'src/app/planted.cpp|#include <emscripten.h>|emscripten outside src/platform/web'
  'src/net/planted.cpp|#include <emscripten.h>|emscripten outside src/platform/web'
  'src/platform/sdl/planted.cpp|#include <libwebsockets.h>|libwebsockets outside src/net'
  'src/platform/planted.cpp|#include "no_such_header.h"|an include that no file of the tree answers'
  'src/game/planted.cpp|#include "platform/backend/backend.h"|the backend interface used below the wrappers'
  'src/support/planted.h|#include "../platform/backend/backend_wrapper.h"|the backend interface used below the wrappers'
  'src/opponent/planted.cpp|#include "recording/recorder.h"|the computer player reaches into the recording'
  'src/opponent/planted.h|#include "../recording/turn_watch.h"|the computer player reaches into the recording'
  'src/net/planted.cpp|#include "opponent/strategy.h"|a layer reaches into the computer player'
  'src/recording/planted.cpp|#include "../opponent/match_follow.h"|a layer reaches into the computer player'
  'src/net/planted.cpp|#include "game/game_state.h"|the game'"'"'s state record read above the game'
  'src/app/planted.cpp|#include "../game/game_state.h"|the game'"'"'s state record read above the game'
  'src/opponent/planted.cpp|#include "game/game_state.h"|the game'"'"'s state record read above the game'
  'src/platform/backend/planted.cpp|#include "../../game/game_state.h"|the platform reaches outside itself'
)

for c in "${cases[@]}"; do
  IFS='|' read -r file line message <<<"$c"
  printf '%s\n' "$line" >"$scratch/tree/$file"
  if "$source_root/scripts/check-layers" "$scratch/tree" >/dev/null 2>"$scratch/err"; then
    echo "FAIL: $file with $line passed the check" >&2
    failed=1
  elif ! grep -qF "check-layers: $message: $file includes" "$scratch/err"; then
    echo "FAIL: $file with $line failed, but not with \"$message\":" >&2
    cat "$scratch/err" >&2
    failed=1
  else
    echo "ok: $file with $line: $message"
  fi
  rm "$scratch/tree/$file"
done
exit "$failed"
