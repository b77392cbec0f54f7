#!/usr/bin/env bash
# Kills headless runs of the game exactly at every rename and flush of a first launch and of the
# game's actions (a purchase, a claim, a pad's completion, a skin bought, a gift), then at random
# moments of autopilot runs, and after every kill checks that every save file passes
# shopfloor-save check, no file was set aside, the first-play grant is neither lost nor given
# twice, an action stands whole or not at all, and the cash never goes back.
# The test suite runs about a minute of this; this script runs as many kills as asked.
# Usage: scripts/kill-test.sh [KILLS] [SEED]   (default 2000 kills, a random seed)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
KILLS="${1:-2000}"
SEED="${2:-$RANDOM}"
[[ "$KILLS" =~ ^[1-9][0-9]*$ ]] || { echo "usage: scripts/kill-test.sh [KILLS] [SEED]" >&2; exit 2; }
[[ "$SEED" =~ ^[0-9]+$ ]] || { echo "usage: scripts/kill-test.sh [KILLS] [SEED]" >&2; exit 2; }
ensure_packages
build "building the game and the kill test" "${GAME_TARGETS[@]}" kill_test
echo "kill test: $KILLS kills, seed $SEED" >&2
exec "$BUILD/tests/attacks/kill_test" --kills "$KILLS" --seed "$SEED" --shopfloor "$BUILD/app/shopfloor" \
  --save-tool "$BUILD/app/save_tool/shopfloor-save" --assets "$ROOT/assets" \
  --preload "$BUILD/tests/attacks/libsf_fault_inject.so" --work "$BUILD/kill-test-work"
