#!/usr/bin/env bash
# Configures (first time) and builds both configurations.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD
JOBS=${JOBS:-$(nproc)}
BW=${BUILD_WINDOWS:-$SRC/build/windows}
BN=${BUILD_NATIVE:-$SRC/build/native}
LAUNCH=()
if command -v ccache >/dev/null; then
  # Relative paths in the cache key, so several checkouts share one cache.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$SRC")} CCACHE_NOHASHDIR=1
  LAUNCH=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
[ -f "$BW/build.ninja" ] || cmake -S . -B "$BW" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$SRC/cmake/mingw-w64-x86_64-posix.cmake" "${LAUNCH[@]}" >/dev/null
[ -f "$BN/build.ninja" ] || cmake -S . -B "$BN" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVELLA_SANITIZE=ON "${LAUNCH[@]}" >/dev/null
cmake --build "$BW" -j"$JOBS"
cmake --build "$BN" -j"$JOBS"
