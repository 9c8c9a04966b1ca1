#!/usr/bin/env bash
# Prints the benchmark figures: a native optimised build (no sanitizers) and the Windows
# build under wine. An optional argument keeps only the benchmarks whose name contains it.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD
JOBS=${JOBS:-$(nproc)}
BB=${BUILD_BENCH:-$SRC/build/bench}
BW=${BUILD_WINDOWS:-$SRC/build/windows}
[ -f "$BB/build.ninja" ] || cmake -S . -B "$BB" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
[ -f "$BW/build.ninja" ] || cmake -S . -B "$BW" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$SRC/cmake/mingw-w64-x86_64-posix.cmake" >/dev/null
cmake --build "$BB" -j"$JOBS" --target orvella_bench
cmake --build "$BW" -j"$JOBS" --target orvella_bench
echo "######## native (g++ -O3, no sanitizers) ########"
"$BB/bin/orvella_bench" "$@"
echo "######## Windows build under wine ########"
export WINEPREFIX=$BW/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml,winedbg.exe=d
cmake/wine_prefix.sh start
trap 'cmake/wine_prefix.sh stop' EXIT
/usr/lib/wine/wine64 "$BW/bin/orvella_bench.exe" "$@"
