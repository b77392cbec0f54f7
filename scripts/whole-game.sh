#!/usr/bin/env bash
# A week in the life of a player: from a fresh data folder, the autopilot opens the game at the
# splash, claims the day's reward, plays through the tutorial, pads, hiring, upgrades, courier
# visits and ads, goes back to the menu now and then, and quits; the next session resumes from
# the files, later in the day or on the next one. The store's rules are checked every frame,
# and every save file must read back after every session. Prints each session's summary.
# Usage: scripts/whole-game.sh [DAYS] [MINUTES] [SESSIONS_A_DAY]   (defaults: 7 45 2)
# SHOPFLOOR_PREBUILT=1 plays the build in SHOPFLOOR_BUILD as it is (the test command's short run).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
DAYS="${1:-7}"
MINUTES="${2:-45}"
PER_DAY="${3:-2}"
usage() { echo "usage: scripts/whole-game.sh [DAYS] [MINUTES] [SESSIONS_A_DAY]" >&2; exit 2; }
[[ "$DAYS" =~ ^[1-9][0-9]*$ && "$MINUTES" =~ ^[1-9][0-9]*$ && "$PER_DAY" =~ ^[1-9]$ ]] || usage
if [[ "${SHOPFLOOR_PREBUILT:-}" != 1 ]]; then
  ensure_packages
  build_game
fi
WORK="$BUILD/whole-game"
rm -rf "$WORK"
mkdir -p "$WORK"
DATA="$WORK/data"
failed=0
session=0
for (( day = 0; day < DAYS; day++ )); do
  for (( s = 0; s < PER_DAY; s++ )); do
    session=$(( session + 1 ))
    # The first session of a day in the morning, the others spread over the afternoon and
    # evening. A day's reward opens 24 hours after the last claim, which came a few seconds into
    # the morning session: each morning starts a few minutes later than the one before.
    late=$(( s == 0 ? day * 5 % 180 : 0 ))
    hour=$(( 9 + s * 11 / PER_DAY + late / 60 ))
    minute=$(( late % 60 ))
    when="$(date -u -d "2027-03-01 +$day days" +%Y-%m-%d)T$(printf '%02d:%02d' "$hour" "$minute")"
    log="$WORK/session-$session.txt"
    set +e
    "$BUILD/app/shopfloor" --headless --autopilot --minutes "$MINUTES" --seed "$session" --date "$when" \
      --data-dir "$DATA" >"$log" 2>&1
    code=$?
    set -e
    echo "== session $session, day $(( day + 1 )), $when: exit code $code"
    grep -E '^(summary|menu|daily|tutorial|pads|unlocked|timeline)' "$log" | sed 's/^/   /' || true
    if (( code != 0 )); then
      failed=1
      grep -E 'rule broken|error' "$log" | head -n 5 | sed 's/^/   /' || true
    fi
    # The day's first session claims the day's reward; a later one that day finds none open.
    claimed="$(grep -oE 'days claimed [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+$' || echo none)"
    want=$(( s == 0 ? 1 : 0 ))
    if [[ "$claimed" != "$want" ]]; then
      echo "   expected $want daily reward(s) claimed in this session, the summary says $claimed" >&2
      failed=1
    fi
    for f in "$DATA"/*.save; do
      [[ -e "$f" ]] || continue
      if ! "$BUILD/app/save_tool/shopfloor-save" check "$f" >/dev/null 2>&1; then
        echo "   $(basename "$f") does not read back" >&2
        failed=1
      fi
    done
  done
done
echo "whole game: $session sessions over $DAYS days of $MINUTES game minutes each; logs in $WORK"
if (( failed )); then
  echo "whole game: FAILED (a session broke a rule, ended badly or left a file that does not read)" >&2
  exit 1
fi
echo "whole game: every session played with no rule broken and every file reads back"
