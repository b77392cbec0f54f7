#!/usr/bin/env bash
# Builds everything and runs every test; options given here go on to ctest (e.g. -R Save).
# One line per step; the tools' output is in build/logs/test.log.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build "building the tests and benchmarks"
cd "$BUILD"
TESTS="$(ctest -N "$@" 2>>"$LOG" | sed -n 's/^Total Tests: *\([0-9]*\)$/\1/p' || true)"
TESTS="${TESTS:-0}"

# "  12/570 Test  #40: Save.Codec ....   Passed" as each test ends.
ctest_percent() {
  if [[ "$1" =~ ^\ *([0-9]+)/([0-9]+)\ Test ]]; then
    PERCENT=$(( BASH_REMATCH[1] * 100 / BASH_REMATCH[2] ))
  fi
  return 0
}

TAIL_SKIP='^ *Start +[0-9]+: | Passed +[0-9.]+ sec$'
what="$TESTS tests"
[[ "$TESTS" == 1 ]] && what="1 test"
run_watched "running $what" ctest_percent ctest --output-on-failure -j"$JOBS" "$@"
step_end "all passed"
# The web build: the page in headless chromium and the same game under node (scripts/web.sh);
# SHOPFLOOR_WEB_TESTS=0 leaves it out.
[[ "${SHOPFLOOR_WEB_TESTS:-1}" == 0 ]] || "$ROOT/scripts/web.sh" --test
