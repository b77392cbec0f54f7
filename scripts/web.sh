#!/usr/bin/env bash
# The game in a browser: builds the WebAssembly build into build-web/ and serves it.
#
#   scripts/web.sh                 build, then serve the page and print the address to open
#                                  (on this machine, and on a phone on the same network)
#   scripts/web.sh --build-only    build only
#   scripts/web.sh --test          build, then run the browser tests and the same-game test
#   scripts/web.sh --bench         build, then print the web build's figures beside their targets
#   scripts/web.sh --screenshot F  build, then write the README's picture of the page on a phone to F
#   --port N                       the port to serve on (default 8022)
#
# SDL2, Dear ImGui and Recast/Detour are built for WebAssembly from Debian's own source packages
# of the versions the desktop build uses, fetched with apt-get source through a private apt state
# under build-web/apt (the machine's apt configuration is left as it is) and kept between runs.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
WEB="${SHOPFLOOR_WEB_BUILD:-$ROOT/build-web}"
PORT=8022
MODE=serve
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build-only) MODE=build; shift ;;
    --test) MODE=test; shift ;;
    --bench) MODE=bench; shift ;;
    --screenshot) MODE=screenshot; SHOT="$(realpath -m "${2:?--screenshot needs a file}")"; shift 2 ;;
    --port) PORT="${2:?--port needs a number}"; shift 2 ;;
    --port=*) PORT="${1#--port=}"; shift ;;
    -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web: unknown option $1 (see scripts/web.sh --help)" >&2; exit 2 ;;
  esac
done
[[ "$PORT" =~ ^[0-9]+$ && "$PORT" -ge 1 && "$PORT" -le 65535 ]] || { echo "web: --port needs a number from 1 to 65535" >&2; exit 2; }

# Debian's emscripten finds acorn in Debian's shared Node.js folder, and keeps its prebuilt
# system libraries in a frozen cache of its own.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The desktop's -dev packages name the versions to build; their source packages are fetched.
WEB_PACKAGES=(emscripten node-acorn dpkg-dev chromium)
SOURCES=(libsdl2-dev libimgui-dev librecast-dev)

ensure_web_packages() {
  ensure_packages "${WEB_PACKAGES[@]}"
}

# A sources file for apt-get source: the machine's Debian entries with their types turned to
# deb-src, in a state folder of our own.
APT="$WEB/apt"
apt_private() {
  apt-get -o Dir::Etc::SourceList="$APT/sources.list" -o Dir::Etc::SourceParts="$APT/sources.list.d" \
    -o Dir::State="$APT/state" -o Dir::Cache="$APT/cache" -o Debug::NoLocking=1 \
    -o APT::Sandbox::User="$(id -un)" "$@"
}

write_source_list() {
  mkdir -p "$APT/sources.list.d" "$APT/state/lists/partial" "$APT/cache/archives/partial"
  : > "$APT/sources.list"
  local f
  # One-line entries: deb [options] URI suite components
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] || continue
    sed -n -E 's/^[[:space:]]*deb[[:space:]]+(.*\/debian(-security)?\/?[[:space:]].*)$/deb-src \1/p' "$f" >> "$APT/sources.list"
  done
  # deb822 entries: blocks whose URIs end in /debian or /debian-security.
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] || continue
    awk -v out="$APT/sources.list.d/debian.sources" '
      function flush() { if (block != "" && debian) print block "\n" > out; block = ""; debian = 0 }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { block = block "Types: deb-src\n"; next }
      /^URIs:/ { if ($0 ~ /\/debian(-security)?\/?([[:space:]]|$)/) debian = 1 }
      { block = block $0 "\n" }
      END { flush() }' "$f"
  done
  if [[ ! -s "$APT/sources.list" && ! -s "$APT/sources.list.d/debian.sources" ]]; then
    echo "web: the machine's apt sources name no Debian archive to fetch source packages from" >&2
    exit 1
  fi
}

# Unpacks the source of each -dev package into $WEB/src/<source>-<version> (once).
fetch_sources() {
  local need=() pkg src ver dir
  for pkg in "${SOURCES[@]}"; do
    src="$(dpkg-query -W -f='${source:Package}' "$pkg")"
    ver="$(dpkg-query -W -f='${source:Version}' "$pkg")"
    dir="$WEB/src/$src-$ver"
    [[ -f "$dir/.unpacked" ]] || need+=("$src=$ver")
  done
  [[ ${#need[@]} -eq 0 ]] && return 0
  write_source_list
  run_step "reading Debian's source lists" apt_private update
  mkdir -p "$WEB/src/dl"
  step_begin "fetching Debian's sources of ${need[*]}"
  (cd "$WEB/src/dl" && apt_private --download-only source "${need[@]}") >>"$LOG" 2>&1 || step_fail $?
  local spec dsc
  for spec in "${need[@]}"; do
    src="${spec%%=*}"
    ver="${spec#*=}"
    dsc="$(ls "$WEB/src/dl/${src}_${ver#*:}.dsc")"
    dir="$WEB/src/$src-$ver"
    rm -rf "$dir"
    dpkg-source --no-check -x "$dsc" "$dir" >>"$LOG" 2>&1 || step_fail $?
    touch "$dir/.unpacked"
  done
  step_end
}

source_dir() {
  local pkg="$1"
  echo "$WEB/src/$(dpkg-query -W -f='${source:Package}-${source:Version}' "$pkg")"
}


DEPS="$WEB/deps"
JOBS_WEB="${SHOPFLOOR_JOBS:-$(nproc)}"

# Recast/Detour with its own CMake files (a configure of a second or two); SDL2 and Dear ImGui are
# compiled by the game's build from their sources (cmake/web/sdl2.cmake: SDL's own configure runs
# some 160 compiler checks to learn what its source states for emscripten), and the header-only
# libraries come through small package configs of ours (cmake/web), since emscripten's toolchain
# does not look in the system's include folder, and pointing it there would hide emscripten's own
# C library.
build_deps() {
  local sdl recast imgui stamp
  sdl="$(source_dir libsdl2-dev)"
  recast="$(source_dir librecast-dev)"
  imgui="$(source_dir libimgui-dev)"
  stamp="recast $(basename "$recast"), sources $(basename "$sdl") $(basename "$imgui")"
  if [[ -f "$DEPS/.built" && "$(cat "$DEPS/.built")" == "$stamp" ]]; then return 0; fi
  rm -rf "$DEPS" "$WEB/deps-build"
  mkdir -p "$DEPS/include" "$DEPS/lib/cmake" "$WEB/deps-build"
  run_step "configuring Recast/Detour for WebAssembly ($(basename "$recast"))" \
    emcmake cmake -S "$recast" -B "$WEB/deps-build/recast" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$DEPS" \
    -DRECASTNAVIGATION_DEMO=OFF -DRECASTNAVIGATION_TESTS=OFF -DRECASTNAVIGATION_EXAMPLES=OFF -DBUILD_SHARED_LIBS=OFF
  run_watched "building Recast/Detour for WebAssembly" build_percent cmake --build "$WEB/deps-build/recast" -j"$JOBS_WEB" --target install
  step_end
  ln -sfn "$sdl" "$DEPS/sdl2"
  ln -sfn "$imgui" "$DEPS/imgui"
  # The header-only libraries, each its own folder so nothing else of /usr/include comes along.
  for d in glm nlohmann CLI fmt stb; do ln -sfn "/usr/include/$d" "$DEPS/include/$d"; done
  echo "$stamp" > "$DEPS/.built"
}

# The game's own CMake tree, configured with emscripten's toolchain: build-web itself, so that
# it reads as a build folder (and the sources fetched into it are no project's sources).
build_web_game() {
  # With Ninja, as the desktop's new build folders (configure in common.sh).
  local generator=()
  [[ -f "$WEB/CMakeCache.txt" ]] || ! command -v ninja >/dev/null || generator=(-G Ninja)
  run_step "configuring the web build" emcmake cmake -S "$ROOT" -B "$WEB" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DSHOPFLOOR_WEB_DEPS="$DEPS"
  run_watched "building the web game" build_percent cmake --build "$WEB" -j"$JOBS_WEB" --target shopfloor shopfloor-node
  step_end
}

# The page: our own HTML and loader beside what the build made.
SITE="$WEB/site"
assemble_site() {
  mkdir -p "$SITE"
  cp "$WEB/app/shopfloor.js" "$WEB/app/shopfloor.wasm" "$WEB/app/shopfloor.data" "$SITE/"
  cp "$ROOT/platform/web/index.html" "$ROOT/platform/web/shell.js" "$ROOT/platform/web/page.css" "$SITE/"
}

ensure_web_packages
fetch_sources
build_deps
build_web_game
assemble_site
[[ "$MODE" == test ]] || echo "the page is in $SITE" >&2

# The tests' one npm package (puppeteer-core, pinned in tests/web/package-lock.json), its
# download cache kept under build-web.
web_test_packages() {
  local dir="$ROOT/tests/web"
  if [[ ! -f "$dir/node_modules/.package-lock.json" || "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]]; then
    step_begin "installing the browser tests' npm packages"
    (cd "$dir" && npm ci --no-audit --no-fund --cache "$WEB/npm-cache") >>"$LOG" 2>&1 || step_fail $?
    step_end
  fi
}

case "$MODE" in
  build) ;;
  serve)
    exec node "$ROOT/platform/web/serve.mjs" "$SITE" "$PORT" ;;
  test)
    web_test_packages
    build_game  # the desktop game, which the same-game test runs beside the web build's
    cd "$ROOT/tests/web"
    export SHOPFLOOR_NATIVE="$BUILD/app/shopfloor" SHOPFLOOR_WEB_NODE="$WEB/app/shopfloor-node.js" SHOPFLOOR_WEB_SITE="$SITE"
    run_step "running the web build's tests (the page in chromium, the same game under node)" \
      node --test --test-concurrency=1 ./*.test.mjs ;;
  screenshot)
    web_test_packages
    cd "$ROOT/tests/web"
    SHOPFLOOR_WEB_SITE="$SITE" exec node phone_screenshot.mjs "$SHOT" ;;
  bench)
    web_test_packages
    build_game
    SHOPFLOOR_NATIVE="$BUILD/app/shopfloor" SHOPFLOOR_WEB_SITE="$SITE" exec node "$ROOT/bench/web/web_bench.mjs" ;;
esac
