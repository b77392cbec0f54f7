#!/usr/bin/env bash
# The README's two commands on small stand-in projects: one line per step while all goes well,
# and the log's last lines with its path when a build or a test fails.
# Usage: setup_output_test.sh SCRIPTS_DIR
set -uo pipefail
SCRIPTS="$(cd "${1:?the scripts folder}" && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# A copy of the scripts over a project of our own: its CMakeLists.txt, sources and a package
# list of what this machine has.
project() {
  local dir="$WORK/$1"
  mkdir -p "$dir/scripts"
  cp "$SCRIPTS/common.sh" "$SCRIPTS/play.sh" "$SCRIPTS/test.sh" "$dir/scripts/"
  echo "bash" >"$dir/scripts/packages.txt"
  cat >"$dir/game.cpp" <<'CPP'
#include <cstdio>
int main(int argc, char** argv) {
  std::printf("[01:00] wallet 2500, the game started with %d options\n", argc - 1);
  return 0;
}
CPP
  cat >"$dir/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(standin LANGUAGES CXX)
enable_testing()
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY \${CMAKE_BINARY_DIR}/app)
add_executable(shopfloor game.cpp)
add_executable(shopfloor-save game.cpp)
$2
CMAKE
  echo "$dir"
}

# Runs a script of a project; its output (both streams) in OUT, its exit code in CODE.
run() {
  local dir=$1 script=$2
  shift 2
  OUT="$(cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY -u SHOPFLOOR_BUILD SHOPFLOOR_JOBS=2 SHOPFLOOR_WEB_TESTS=0 \
    bash "scripts/$script" "$@" 2>&1 </dev/null)"
  CODE=$?
}

has() {
  grep -qF -- "$2" <<<"$OUT" || fail "$1: no \"$2\" in the output:"$'\n'"$OUT"
}

has_line() {
  grep -qE -- "$2" <<<"$OUT" || fail "$1: no line like /$2/ in the output:"$'\n'"$OUT"
}

lacks() {
  if grep -qF -- "$2" <<<"$OUT"; then fail "$1: \"$2\" in the output:"$'\n'"$OUT"; fi
}

lines_at_most() {
  local n
  n="$(wc -l <<<"$OUT")"
  (( n <= $2 )) || fail "$1: $n lines, more than $2:"$'\n'"$OUT"
}

# All goes well: play.sh builds only the game and plays it; test.sh builds the rest and runs
# the tests. Each prints its steps, one line each, and none of the tools' output.
good="$(project good "add_executable(extra game.cpp)
add_test(NAME one COMMAND extra)
add_test(NAME two COMMAND extra)")"
run "$good" play.sh --seed 3
(( CODE == 0 )) || fail "play.sh on a good project ended with $CODE:"$'\n'"$OUT"
has "play.sh" "configuring"
has "play.sh" "building the game"
has "play.sh" "[01:00] wallet 2500, the game started with 8 options"
lacks "play.sh" "Building CXX"
lines_at_most "play.sh" 5
[[ -e "$good/build/app/extra" ]] && fail "play.sh built what only the tests need"
[[ -s "$good/build/logs/play.log" ]] || fail "play.sh kept no log"
grep -q "Building CXX" "$good/build/logs/play.log" || fail "the log lacks the build's own output"

run "$good" test.sh
(( CODE == 0 )) || fail "test.sh on a good project ended with $CODE:"$'\n'"$OUT"
has "test.sh" "running 2 tests"
has "test.sh" "all passed"
lacks "test.sh" "Test #1"
lines_at_most "test.sh" 4
[[ -e "$good/build/app/extra" ]] || fail "test.sh did not build the rest"

# A source that does not compile: the step says so, the compiler's words are shown from the
# log, and the log's path.
broken="$(project broken "")"
echo 'int main() { return not_declared_here; }' >"$broken/game.cpp"
run "$broken" play.sh
(( CODE != 0 )) || fail "play.sh with a broken build ended with 0"
has_line "broken build" "^building the game.*: failed$"
has "broken build" "the last lines of $broken/build/logs/play.log"
has "broken build" "not_declared_here"
has "broken build" "the whole log: $broken/build/logs/play.log"

# A failing test: test.sh fails, naming it from the log's tail.
failing="$(project failing "add_test(NAME passes COMMAND shopfloor)
add_test(NAME breaks_on_purpose COMMAND false)")"
run "$failing" test.sh
(( CODE != 0 )) || fail "test.sh with a failing test ended with 0"
has_line "failing test" "^running 2 tests.*: failed$"
has "failing test" "breaks_on_purpose (Failed)"
has "failing test" "the whole log: $failing/build/logs/test.log"
lacks "failing test" "Test #1: passes"
lacks "failing test" "all passed"

# Packages: a stand-in package manager on the PATH knows "bash" and "make" as installed. As root
# the step installs only what is missing, naming it; without root it prints the one line to run.
mkdir -p "$WORK/bin"
cat >"$WORK/bin/dpkg-query" <<'SH'
#!/usr/bin/env bash
case "${@: -1}" in bash | make) printf 'install ok installed' ;; *) exit 1 ;; esac
SH
cat >"$WORK/bin/apt-get" <<'SH'
#!/usr/bin/env bash
echo "apt-get $*" >>"$APT_CALLS"
case " $* " in
  *" update "*) echo "Reading package lists..." ;;
  *" -s "*) for p in "${@: -2}"; do echo "Inst $p (1.0 Debian)"; done; echo "Inst libneeded (1.0 Debian)" ;;
  *) for p in libneeded "${@: -2}"; do echo "Setting up $p (1.0) ..."; done ;;
esac
SH
cat >"$WORK/bin/id" <<'SH'
#!/usr/bin/env bash
echo "$FAKE_UID"
SH
chmod +x "$WORK/bin/"*
printf 'bash\nmake\n# a comment\nnew-one\nnew-two\n' >"$good/scripts/packages.txt"
export APT_CALLS="$WORK/apt-calls"
PATH="$WORK/bin:$PATH" FAKE_UID=0 run "$good" play.sh
(( CODE == 0 )) || fail "play.sh installing packages ended with $CODE:"$'\n'"$OUT"
has_line "install" "^installing 2 packages.*: 3 with what they need"
has "install" "(new-one new-two)"
lines_at_most "install" 7
grep -q "install -y --no-install-recommends new-one new-two$" "$APT_CALLS" ||
  fail "apt-get was not asked for exactly the missing packages:"$'\n'"$(cat "$APT_CALLS")"
lacks "install" "Setting up"
PATH="$WORK/bin:$PATH" FAKE_UID=1000 run "$good" play.sh
(( CODE != 0 )) || fail "play.sh without root and with packages missing ended with 0"
has "not root" "missing 2 packages"
has "not root" "sudo apt-get install -y new-one new-two"
lacks "not root" "configuring"

if (( failures > 0 )); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the scripts' output: every check passed"
