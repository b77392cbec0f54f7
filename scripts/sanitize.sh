#!/usr/bin/env bash
# Builds everything with clang under the address and undefined-behaviour sanitizers (into
# build-sanitize/) and runs the whole test suite there. Any report fails the run; the only
# leak reports let through are those of scripts/sanitize.supp (system libraries).
# Usage: scripts/sanitize.sh [ctest options]   (e.g. -R MallTest)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages clang
SAN_BUILD="${SHOPFLOOR_SANITIZE_BUILD:-$ROOT/build-sanitize}"
SAN="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CXX=clang++ cmake -S "$ROOT" -B "$SAN_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHOPFLOOR_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$SAN" -DCMAKE_EXE_LINKER_FLAGS="$SAN" -DCMAKE_SHARED_LINKER_FLAGS="$SAN" >&2
cmake --build "$SAN_BUILD" -j"$JOBS" >&2

export ASAN_OPTIONS="detect_stack_use_after_return=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/sanitize.supp"
cd "$SAN_BUILD"
status=0
ctest --output-on-failure -j"$JOBS" -LE window "$@" || status=1
# The window tests draw with the software OpenGL driver, which the GL library unloads when a
# window closes; the leak check at exit then sees the driver's own buffers as lost, with no
# library to name them by. Loaded from the start, the driver stays until the end and its
# buffers stay reachable.
driver="$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1 || true)"
LD_PRELOAD="$driver" ctest --output-on-failure -j"$JOBS" -L window "$@" || status=1
if [[ $status == 0 ]]; then
  echo "sanitize: every test passed under the address and undefined-behaviour sanitizers"
else
  echo "sanitize: FAILED (reports above)"
fi
exit $status
