#!/usr/bin/env bash
# Plays the default mall headless with the autopilot (the store's rules checked every frame)
# for HOURS of real time, and reports the game's memory over time: about sixty samples of its
# resident size beside the game time and the autopilot's progress, then the growth after the
# warm-up. Exits with the game's code: 3 when the store broke one of its rules.
# Usage: scripts/soak.sh HOURS [SEED]   (e.g. scripts/soak.sh 0.1, scripts/soak.sh 8 3)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
HOURS="${1:-}"
SEED="${2:-1}"
usage() { echo "usage: scripts/soak.sh HOURS [SEED]" >&2; exit 2; }
[[ "$HOURS" =~ ^([0-9]+([.][0-9]*)?|[.][0-9]+)$ ]] || usage
[[ "$SEED" =~ ^[0-9]+$ ]] || usage
TOTAL="$(awk -v h="$HOURS" 'BEGIN { printf "%d", h * 3600 }')"
(( TOTAL >= 10 )) || { echo "soak: HOURS must come to 10 s or more" >&2; exit 2; }
ensure_packages
build_game
WORK="$BUILD/soak"
rm -rf "$WORK"
mkdir -p "$WORK"
OUT="$WORK/progress.txt"
ERR="$WORK/errors.txt"
# Game time far beyond any soak; the run ends with SIGTERM, which the game takes as the end of its time.
"$BUILD/app/shopfloor" --headless --autopilot --minutes 100000000 --seed "$SEED" --data-dir "$WORK/data" \
  >>"$OUT" 2>"$ERR" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
INTERVAL=$(( TOTAL / 60 )); (( INTERVAL >= 5 )) || INTERVAL=5
kib() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0; }
echo "soak: $HOURS h, seed $SEED, a sample every $INTERVAL s; data in $WORK"
printf '%8s  %10s  %10s  %10s  %s\n' "real" "game" "RSS MiB" "peak MiB" "autopilot"
start=$SECONDS
samples=()
while kill -0 "$pid" 2>/dev/null; do
  sleep "$INTERVAL" &
  wait $! || true
  kill -0 "$pid" 2>/dev/null || break
  rss="$(kib VmRSS)"
  hwm="$(kib VmHWM)"
  last="$(grep '^\[' "$OUT" | tail -n 1 || true)"
  : >"$OUT"  # keeps the file small; the last line is all a sample needs
  game="${last%%]*}"; game="${game#[}"
  samples+=("$rss")
  printf '%7ds  %10s  %10.1f  %10.1f  %s\n' $(( SECONDS - start )) "${game:--}" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$hwm" 'BEGIN { print k / 1024 }')" "${last#*] }"
  (( SECONDS - start >= TOTAL )) && break
done
kill -TERM "$pid" 2>/dev/null || true
code=0
wait "$pid" || code=$?
trap - EXIT
grep '^summary:' "$OUT" || true
cat "$ERR" >&2
n=${#samples[@]}
if (( n >= 2 )); then
  # The first tenth of the run is warm-up: pools, caches and the log's buffers fill.
  w=$(( n / 10 )); (( w >= 1 )) || w=1
  awk -v a="${samples[$((w - 1))]}" -v b="${samples[$((n - 1))]}" -v s=$(( (n - w) * INTERVAL )) 'BEGIN {
    printf "memory: %.1f MiB after the warm-up, %.1f MiB at the end: %+.1f MiB (%+.1f%%) over %d s, %+.2f MiB an hour\n",
      a / 1024, b / 1024, (b - a) / 1024, (a > 0 ? 100 * (b - a) / a : 0), s, (s > 0 ? (b - a) / 1024 * 3600 / s : 0) }'
fi
if (( code != 0 )); then echo "soak: the game ended with exit code $code" >&2; fi
exit "$code"
