#!/usr/bin/env bash
# Builds a fuzz target with clang and runs it for a bounded time over its committed seeds:
# "save" reads save files (tests/save/corpus), "recording" reads session recordings
# (tests/app/corpus).
# Usage: scripts/fuzz.sh save|recording [seconds]   (default 60)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
case "${1:-}" in
  save) TARGET=fuzz_save; SEEDS="$ROOT/tests/save/corpus"; DIR=tests/save ;;
  recording) TARGET=fuzz_recording; SEEDS="$ROOT/tests/app/corpus"; DIR=tests/app ;;
  *) echo "usage: scripts/fuzz.sh save|recording [seconds]" >&2; exit 2 ;;
esac
SECONDS_TO_RUN="${2:-60}"
BUILD="${SHOPFLOOR_FUZZ_BUILD:-$ROOT/build-fuzz}"
SAN="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHOPFLOOR_FUZZ=ON \
  -DSHOPFLOOR_BENCH=OFF -DCMAKE_CXX_FLAGS="$SAN" >&2
cmake --build "$BUILD" -j"${SHOPFLOOR_JOBS:-$(nproc)}" --target "$TARGET" >&2
# A scratch corpus grows from the committed seeds; the seeds stay untouched.
WORK="$BUILD/$TARGET-corpus"
mkdir -p "$WORK" "$BUILD/$TARGET-artifacts"
exec "$BUILD/$DIR/$TARGET" -max_total_time="$SECONDS_TO_RUN" -max_len=262144 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$BUILD/$TARGET-artifacts/" -print_final_stats=1 "$WORK" "$SEEDS"
