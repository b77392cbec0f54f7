#!/usr/bin/env bash
# Builds the game and plays it. This build has no window yet, so it plays headless and prints
# its progress while the autopilot plays; options given here go on to the game (e.g. --minutes 5 --seed 3).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build
DATA="${SHOPFLOOR_DATA:-$ROOT/build/play-data}"
args=(--headless --autopilot --data-dir "$DATA")
# Two game minutes unless the caller says how long.
[[ " $* " == *" --seconds "* || " $* " == *" --minutes "* ]] || args+=(--minutes 2)
exec "$BUILD/app/shopfloor" "${args[@]}" "$@"
