#!/usr/bin/env bash
# Builds the game and plays it: in a window where a display exists, otherwise headless.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -z "${SHOPFLOOR_HEADLESS:-}" ]] && "$BUILD/app/shopfloor" --has-window >/dev/null 2>&1; then
  exec "$BUILD/app/shopfloor" "$@"
fi
exec "$BUILD/app/shopfloor" --headless --minutes 2 "$@"
