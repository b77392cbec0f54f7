#!/usr/bin/env bash
# Shared by play.sh and test.sh: installs missing Debian packages, then configures and builds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${SHOPFLOOR_BUILD:-$ROOT/build}"

# Parallel build jobs (default: every processor).
JOBS="${SHOPFLOOR_JOBS:-$(nproc)}"

# The packages of packages.txt, and any named here (ensure_packages clang).
ensure_packages() {
  install_missing $(grep -v '^[[:space:]]*\(#\|$\)' "$ROOT/scripts/packages.txt") "$@"
}

# Installs those of the named packages that are missing when run as root; otherwise prints the
# one line that would, and stops.
install_missing() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  if [[ "$(id -u)" -eq 0 ]]; then
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  else
    echo "sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
}

build() {
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release "$@" >&2
  cmake --build "$BUILD" -j"$JOBS" >&2
}
