#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Each layer's library compiled with an include planted in it: a header of a layer it may not use
# must not be found, and one it may use must build, so a failure is the include folder's and
# nothing else's.
#
#   tests/layers/planted_compiles.sh BUILD_DIR TARGET|LAYER|HEADER|forbidden-or-allowed...
set -uo pipefail
build_dir=$1
shift
scratch=$(mktemp)
trap 'rm -f "$scratch"' EXIT

failed=0
for c in "$@"; do
  IFS='|' read -r target layer header verdict <<<"$c"
  if cmake --build "$build_dir" --target "$target" >"$scratch" 2>&1; then
    built=yes
  else
    built=no
  fi
  # GCC: "fatal error: HEADER: No such file or directory"; Clang: "'HEADER' file not found".
  if grep -qF -e "$header: No such file or directory" -e "'$header' file not found" "$scratch"; then
    missing=yes
  else
    missing=no
  fi
  if [[ $verdict == forbidden && $built == no && $missing == yes ]]; then
    echo "ok: $layer cannot include $header"
  elif [[ $verdict == allowed && $built == yes ]]; then
    echo "ok: $layer includes $header"
  else
    echo "FAIL: $layer with $header ($verdict): built $built, header missing $missing:" >&2
    tail -20 "$scratch" >&2
    failed=1
  fi
done
exit "$failed"
