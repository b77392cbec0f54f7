#!/usr/bin/env bash
# The balance report: what a designer's change of a price does to the first hours of play.
#
#   scripts/balance-report.sh [--minutes N] [--seeds 1,3,7,11] [--out DIR]
#       build, play the default game from a fresh data folder with the autopilot once per seed
#       (240 game minutes each, seeds 1, 3, 7 and 11), and write the report of them into DIR
#       (default build/balance; --out docs/balance redraws the one beside the README)
#   scripts/balance-report.sh FILE... OUT
#       draw `shopfloor --metrics` files (one per run) into the folder OUT
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Debian's own interpreter, which sees Debian's matplotlib (another python3 may come first on
# the PATH).
PYTHON=/usr/bin/python3
[[ -x "$PYTHON" ]] || PYTHON=python3

usage() {
  echo "usage: scripts/balance-report.sh [--minutes N] [--seeds S,S,...] [--out DIR]   or   scripts/balance-report.sh FILE... OUT" >&2
  exit 2
}

draw() {
  install_missing python3-matplotlib
  "$PYTHON" "$ROOT/scripts/balance_report.py" "$@"
}

if [[ $# -ge 1 && "$1" != --* ]]; then
  [[ $# -ge 2 ]] || usage
  draw "$@"
  exit
fi

MINUTES=240
SEEDS=1,3,7,11
OUT="$BUILD/balance"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --minutes) MINUTES="${2:?--minutes needs a number}"; shift 2 ;;
    --seeds | --seed) SEEDS="${2:?$1 needs seeds, e.g. 1,3,7,11}"; shift 2 ;;
    --out) OUT="${2:?--out needs a folder}"; shift 2 ;;
    *) echo "balance-report: unknown option $1" >&2; usage ;;
  esac
done
[[ "$MINUTES" =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "balance-report: --minutes takes a number of game minutes" >&2; exit 2; }
[[ "$SEEDS" =~ ^[0-9]+(,[0-9]+)*$ ]] || { echo "balance-report: --seeds takes whole numbers with commas between" >&2; exit 2; }
IFS=, read -r -a seeds <<<"$SEEDS"
[[ "$OUT" = /* ]] || OUT="$PWD/$OUT"

ensure_packages
build_game
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# A fixed date, so that each run repeats exactly for its seed.
RUN=(--headless --autopilot --minutes "$MINUTES" --date 2027-03-01T09:00)

# One game per seed, as many at once as there are jobs.
play() {
  local seed=$1
  if ! "$BUILD/app/shopfloor" "${RUN[@]}" --seed "$seed" --data-dir "$WORK/data-$seed" \
      --metrics "$WORK/metrics-seed$seed.csv" >"$WORK/run-$seed.txt" 2>&1; then
    echo "failed" >"$WORK/failed-$seed"
  fi
}
step_begin "playing ${#seeds[@]} seed(s) (${SEEDS//,/, }), $MINUTES game minutes each"
done=0
for seed in "${seeds[@]}"; do
  while (( $(jobs -rp | wc -l) >= JOBS )); do wait -n || true; done
  play "$seed" &
done
while (( $(jobs -rp | wc -l) > 0 )); do
  wait -n || true
  done=$(( ${#seeds[@]} - $(jobs -rp | wc -l) ))
  step_percent $(( done * 100 / ${#seeds[@]} ))
done
wait
step_percent 100
for seed in "${seeds[@]}"; do
  cat "$WORK/run-$seed.txt" >>"$LOG"
  if [[ -e "$WORK/failed-$seed" ]]; then
    printf ': seed %s did not end cleanly\n' "$seed" >&2
    tail -n 20 "$WORK/run-$seed.txt" >&2
    echo "balance-report: $OUT is left as it was; the runs' output is in $LOG" >&2
    exit 1
  fi
done
step_end

files=()
for seed in "${seeds[@]}"; do files+=("$WORK/metrics-seed$seed.csv"); done
run_step "drawing the report" draw "${files[@]}" "$WORK/report" --seeds "$SEEDS" \
  --figures "$(printf '[metrics-seed%s.csv](metrics-seed%s.csv) ' $(for s in "${seeds[@]}"; do echo "$s $s"; done))" \
  --command "scripts/balance-report.sh --minutes $MINUTES --seeds $SEEDS
# which builds the game and plays it from a fresh data folder once per seed S:
shopfloor ${RUN[*]} --seed S --data-dir FRESH_FOLDER --metrics metrics-seedS.csv"
mkdir -p "$OUT"
rm -f "$OUT"/metrics*.csv
cp "${files[@]}" "$WORK/report/balance.png" "$WORK/report/shops.png" "$WORK/report/balance.md" "$OUT/"
echo "written to $OUT" >&2
