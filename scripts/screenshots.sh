#!/usr/bin/env bash
# Makes the README's screenshots (docs/screenshots): the game in a window on a virtual display
# (Xvfb), drawn by software OpenGL, with the autopilot playing and no ads over the mall. Each run
# takes about half a minute.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build_game
OUT="$ROOT/docs/screenshots"
mkdir -p "$OUT"
DATA="$(mktemp -d)"
trap 'rm -rf "$DATA"' EXIT
shot() {  # name, window size, game seconds, more options
  local name=$1 size=$2 seconds=$3
  shift 3
  rm -rf "$DATA/run"
  LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1200x24" \
    "$BUILD/app/shopfloor" --scene Gameplay --data-dir "$DATA/run" --date 2027-03-01T10:00 --seed 7 \
    --window "$size" --seconds "$seconds" --screenshot "$OUT/$name.png" --ads consentUpdateFails=true "$@" > /dev/null
  echo "$OUT/$name.png" >&2
}
shot mall 1280x720 18
shot busy 1280x720 470 --autopilot --speed 4
shot portrait 540x960 230 --autopilot --speed 4
