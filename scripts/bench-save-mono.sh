#!/usr/bin/env bash
# Times the wallet's save graph through our codec and through the reference
# serializer under Mono in one run, and prints how many times faster ours is.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${SHOPFLOOR_BUILD:-$ROOT/build}"
# Extra configure options, e.g. -DSHOPFLOOR_SKIP=... while other folders do not build.
read -r -a EXTRA <<< "${SHOPFLOOR_CMAKE_ARGS:-}"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release "${EXTRA[@]}" >&2
cmake --build "$BUILD" -j"$(nproc)" --target bench_save >&2
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mcs -nologo -optimize+ -out:"$WORK/Shopfloor.exe" "$ROOT/bench/save/MonoTiming.cs"
"$BUILD/bench/save/bench_save" --benchmark_filter='EncodeWallet|DecodeWallet' > "$WORK/cpp.txt"
mono "$WORK/Shopfloor.exe" > "$WORK/mono.txt"
awk '
  $1 == "FIGURE" { v[$2] = $3 }
  END {
    if (!("EncodeWallet" in v) || !("MonoEncode" in v)) { print "missing figures" > "/dev/stderr"; exit 1 }
    re = v["MonoEncode"] / v["EncodeWallet"]; rd = v["MonoDecode"] / v["DecodeWallet"]
    printf "encode wallet: ours %8.1f ns, reference under Mono %9.1f ns, %6.1fx faster   target >= 40x   %s\n", v["EncodeWallet"], v["MonoEncode"], re, (re >= 40 ? "ok" : "MISSED")
    printf "decode wallet: ours %8.1f ns, reference under Mono %9.1f ns, %6.1fx faster   target >= 40x   %s\n", v["DecodeWallet"], v["MonoDecode"], rd, (rd >= 40 ? "ok" : "MISSED")
    exit (re >= 40 && rd >= 40) ? 0 : 1
  }' "$WORK/cpp.txt" "$WORK/mono.txt"
