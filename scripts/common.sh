#!/usr/bin/env bash
# Shared by the scripts: installs missing Debian packages, configures and builds. Each step is
# one line on standard error (a long one with its percentage); the tools' own output goes to the
# command's log, build/logs/<script>.log, whose last lines and path are shown when a step fails.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${SHOPFLOOR_BUILD:-$ROOT/build}"

# Parallel build jobs (default: every processor).
JOBS="${SHOPFLOOR_JOBS:-$(nproc)}"

# What playing needs; scripts/test.sh builds the rest.
GAME_TARGETS=(shopfloor shopfloor-save)

LOG="$BUILD/logs/$(basename "$0" .sh).log"
TAIL_LINES=40
# Lines of the log a failure's tail leaves out, as an extended regular expression (the test run
# leaves out the tests that started and passed).
TAIL_SKIP=""

log_start() {
  [[ -n "${LOG_STARTED:-}" ]] && return 0
  mkdir -p "$(dirname "$LOG")"
  : >"$LOG"
  LOG_STARTED=1
}

# The line of the step under way. On a terminal its percentage is redrawn in place; elsewhere (a
# CI log) each quarter is added to the line as it is reached.
STEP=""
STEP_SHOWN=-1
STEP_START=0
TTY=0
[[ -t 2 ]] && TTY=1

step_begin() {
  log_start
  STEP="$1"
  STEP_SHOWN=-1
  STEP_START=$SECONDS
  printf '==== %s\n' "$STEP" >>"$LOG"
  printf '%s' "$STEP" >&2
}

step_percent() {
  local p=$1
  (( p > 100 )) && p=100
  (( p <= STEP_SHOWN )) && return 0
  if (( TTY )); then
    printf '\r\033[K%s %d%%' "$STEP" "$p" >&2
    STEP_SHOWN=$p
  elif (( p / 25 > STEP_SHOWN / 25 )); then
    printf ' %d%%' $(( p / 25 * 25 )) >&2
    STEP_SHOWN=$(( p / 25 * 25 ))
  fi
}

# Ends the step's line; what follows the step's name says how it went.
step_end() {
  local said=${1:-}
  local took=$(( SECONDS - STEP_START ))
  if (( TTY )); then printf '\r\033[K%s' "$STEP" >&2; fi
  [[ -n "$said" ]] && printf ': %s' "$said" >&2
  if (( took >= 2 )); then printf ' (%s)\n' "$(duration "$took")" >&2; else printf '\n' >&2; fi
}

duration() {
  local s=$1
  if (( s >= 60 )); then printf '%d min %d s' $(( s / 60 )) $(( s % 60 )); else printf '%d s' "$s"; fi
}

# The step failed: its log's last lines, the log's path, and the command's exit code.
step_fail() {
  local code=$1
  if (( TTY )); then printf '\r\033[K%s' "$STEP" >&2; fi
  printf ': failed\n' >&2
  printf -- '---- the last lines of %s:\n' "$LOG" >&2
  if [[ -n "$TAIL_SKIP" ]]; then
    grep -Ev -- "$TAIL_SKIP" "$LOG" | tail -n "$TAIL_LINES" >&2 || true
  else
    tail -n "$TAIL_LINES" "$LOG" >&2
  fi
  printf -- '---- %s failed (exit code %d); the whole log: %s\n' "$STEP" "$code" "$LOG" >&2
  exit "$code"
}

# Runs a command as one step, its output in the log.
run_step() {
  local title=$1
  shift
  step_begin "$title"
  local code=0
  "$@" >>"$LOG" 2>&1 || code=$?
  (( code == 0 )) || step_fail "$code"
  step_end
}

# Runs a command as one step whose output tells how far it is: `parse` (a function) reads each
# line and sets PERCENT, or leaves it empty.
PERCENT=""
run_watched() {
  local title=$1 parse=$2
  shift 2
  step_begin "$title"
  local code=0
  set +e
  "$@" 2>&1 | {
    while IFS= read -r line; do
      printf '%s\n' "$line" >>"$LOG"
      PERCENT=""
      "$parse" "$line"
      [[ -n "$PERCENT" ]] && step_percent "$PERCENT"
    done
    echo "$STEP_SHOWN" >"$LOG.shown"
  }
  code=${PIPESTATUS[0]}
  set -e
  STEP_SHOWN="$(cat "$LOG.shown" 2>/dev/null || echo -1)"
  rm -f "$LOG.shown"
  (( code == 0 )) || step_fail "$code"
  # A step that ended well got all the way (a build with less to do than it counted stops short).
  (( STEP_SHOWN < 0 )) || step_percent 100
}

# "[37/130] Building CXX object ..." from Ninja, "[ 37%] Building ..." from make.
build_percent() {
  if [[ "$1" =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
    PERCENT=$(( BASH_REMATCH[1] * 100 / BASH_REMATCH[2] ))
  elif [[ "$1" =~ ^\[\ *([0-9]+)%\] ]]; then
    PERCENT=${BASH_REMATCH[1]}
  fi
  return 0
}

# ---------------------------------------------------------------- packages

# The packages of packages.txt, and any named here (ensure_packages clang).
ensure_packages() {
  install_missing $(grep -v '^[[:space:]]*\(#\|$\)' "$ROOT/scripts/packages.txt") "$@"
}

# Installs those of the named packages that are missing when run as root; otherwise prints the
# one line that would, and stops. One line either way.
install_missing() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  if [[ ${#missing[@]} -eq 0 ]]; then
    return 0
  fi
  local what="${#missing[@]} package"
  (( ${#missing[@]} == 1 )) || what+="s"
  if [[ "$(id -u)" -ne 0 ]]; then
    echo "missing $what; install them with:" >&2
    echo "sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  run_step "reading the package lists for $what (${missing[*]})" apt-get update
  # How many packages the install sets up, those they need included, for its percentage.
  APT_TOTAL="$(apt-get install -s -y --no-install-recommends "${missing[@]}" 2>/dev/null | grep -c '^Inst ' || true)"
  APT_DONE=0
  run_watched "installing $what" apt_percent apt-get install -y --no-install-recommends "${missing[@]}"
  step_end "$APT_TOTAL with what they need"
}

apt_percent() {
  if [[ "$1" == "Setting up "* ]] && (( APT_TOTAL > 0 )); then
    APT_DONE=$(( APT_DONE + 1 ))
    PERCENT=$(( APT_DONE * 100 / APT_TOTAL ))
  fi
  return 0
}

# ---------------------------------------------------------------- build

# A new build folder builds with Ninja, which compiles every layer's files at once where make
# waits for each library before the next; a folder configured before keeps its generator.
configure() {
  local generator=()
  [[ -f "$BUILD/CMakeCache.txt" ]] || ! command -v ninja >/dev/null || generator=(-G Ninja)
  run_step "configuring" cmake -S "$ROOT" -B "$BUILD" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "$@"
}

# build [TITLE TARGET...]: configures, then builds the targets named (default: everything).
build() {
  local title="${1:-building everything}"
  (( $# > 0 )) && shift
  configure
  local targets=()
  (( $# > 0 )) && targets=(--target "$@")
  run_watched "$title" build_percent cmake --build "$BUILD" -j"$JOBS" "${targets[@]}"
  step_end
}

build_game() { build "building the game" "${GAME_TARGETS[@]}"; }
