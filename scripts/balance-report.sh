#!/usr/bin/env bash
# The balance report: what a designer's change of a price does to the first hours of play.
#
#   scripts/balance-report.sh FILE OUT    draw a `shopfloor --metrics FILE` file into the folder
#                                         OUT (balance.png, balance.md)
#   scripts/balance-report.sh [--minutes N] [--seed S]
#                                         build, play the default game from a fresh data folder
#                                         with the autopilot (240 game minutes, seed 7) and write
#                                         its report to docs/balance/ beside the README
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Debian's own interpreter, which sees Debian's matplotlib (another python3 may come first on
# the PATH).
PYTHON=/usr/bin/python3
[[ -x "$PYTHON" ]] || PYTHON=python3

draw() {
  install_missing python3-matplotlib
  "$PYTHON" "$ROOT/scripts/balance_report.py" "$@"
}

if [[ $# -ge 1 && "$1" != --* ]]; then
  if [[ $# -ne 2 ]]; then
    echo "usage: scripts/balance-report.sh FILE OUT   or   scripts/balance-report.sh [--minutes N] [--seed S]" >&2
    exit 2
  fi
  draw "$1" "$2"
  exit
fi

MINUTES=240
SEED=7
while [[ $# -gt 0 ]]; do
  case "$1" in
    --minutes) MINUTES="${2:?--minutes needs a number}"; shift 2 ;;
    --seed) SEED="${2:?--seed needs a number}"; shift 2 ;;
    *) echo "balance-report: unknown option $1" >&2; exit 2 ;;
  esac
done

ensure_packages
build_game
OUT="$ROOT/docs/balance"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# A fixed date, so that the run repeats exactly for its seed.
RUN=(--headless --autopilot --minutes "$MINUTES" --seed "$SEED" --date 2027-03-01T09:00)
echo "Playing the default game: ${RUN[*]}" >&2
if ! "$BUILD/app/shopfloor" "${RUN[@]}" --data-dir "$WORK/data" --metrics "$WORK/metrics.csv" >"$WORK/run.txt" 2>&1; then
  tail -n 20 "$WORK/run.txt" >&2
  echo "balance-report: the run did not end cleanly; $OUT is left as it was" >&2
  exit 1
fi
tail -n 1 "$WORK/run.txt" >&2
mkdir -p "$OUT"
draw "$WORK/metrics.csv" "$WORK/report" --figures metrics.csv --command "scripts/balance-report.sh --minutes $MINUTES --seed $SEED
# which builds the game and plays it from a fresh data folder:
shopfloor ${RUN[*]} --data-dir FRESH_FOLDER --metrics metrics.csv"
cp "$WORK/metrics.csv" "$WORK/report/balance.png" "$WORK/report/balance.md" "$OUT/"
echo "balance-report: written to $OUT" >&2
