#!/usr/bin/env bash
# Builds the game and plays it: in a window when there is a display, for a person to play;
# otherwise headless, with the autopilot playing and printing its progress. Options given here
# go on to the game (e.g. --minutes 5 --seed 3). Only the game and the save tool are built;
# scripts/test.sh builds the rest.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build_game
DATA="${SHOPFLOOR_DATA:-$ROOT/build/play-data}"
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]] && "$BUILD/app/shopfloor" --check-window 2>>"$LOG"; then
  echo "playing in a window; saves in $DATA" >&2
  exec "$BUILD/app/shopfloor" --data-dir "$DATA" "$@"
fi
args=(--headless --autopilot --data-dir "$DATA")
# Five game minutes unless the caller says how long (--seconds N or --seconds=N, the same for minutes).
timed=0
for a in "$@"; do
  case "$a" in --seconds | --seconds=* | --minutes | --minutes=*) timed=1 ;; esac
done
[[ $timed == 1 ]] || args+=(--minutes 5)
echo "no display: the autopilot plays headless (--minutes N for longer); saves in $DATA" >&2
exec "$BUILD/app/shopfloor" "${args[@]}" "$@"
