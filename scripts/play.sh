#!/usr/bin/env bash
# Builds the game and plays it: in a window when there is a display, for a person to play;
# otherwise headless, with the autopilot playing and printing its progress. Options given here
# go on to the game (e.g. --minutes 5 --seed 3).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build
DATA="${SHOPFLOOR_DATA:-$ROOT/build/play-data}"
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]] && "$BUILD/app/shopfloor" --check-window; then
  exec "$BUILD/app/shopfloor" --data-dir "$DATA" "$@"
fi
args=(--headless --autopilot --data-dir "$DATA")
# Five game minutes unless the caller says how long (--seconds N or --seconds=N, the same for minutes).
timed=0
for a in "$@"; do
  case "$a" in --seconds | --seconds=* | --minutes | --minutes=*) timed=1 ;; esac
done
[[ $timed == 1 ]] || args+=(--minutes 5)
exec "$BUILD/app/shopfloor" "${args[@]}" "$@"
