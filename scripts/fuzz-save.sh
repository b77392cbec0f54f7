#!/usr/bin/env bash
# Builds the save-file fuzz target with clang and runs it for a bounded time.
# Usage: scripts/fuzz-save.sh [seconds]   (default 60)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_TO_RUN="${1:-60}"
BUILD="${SHOPFLOOR_FUZZ_BUILD:-$ROOT/build-fuzz-save}"
SAN="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHOPFLOOR_FUZZ=ON \
  -DSHOPFLOOR_BENCH=OFF -DCMAKE_CXX_FLAGS="$SAN" >&2
cmake --build "$BUILD" -j"$(nproc)" --target fuzz_save >&2
# A scratch corpus grows from the committed seeds; the seeds stay untouched.
WORK="$BUILD/fuzz-corpus"
mkdir -p "$WORK" "$BUILD/fuzz-artifacts"
exec "$BUILD/tests/save/fuzz_save" -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$BUILD/fuzz-artifacts/" -print_final_stats=1 "$WORK" "$ROOT/tests/save/corpus"
