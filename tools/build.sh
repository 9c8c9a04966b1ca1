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
# Warnings in the project's own code fail the build; ORVELLA_WERROR=OFF lets one through.
WERROR=${ORVELLA_WERROR:-ON}
[ -f "$BW/build.ninja" ] || cmake -S . -B "$BW" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$SRC/cmake/mingw-w64-x86_64-posix.cmake" -DORVELLA_WERROR="$WERROR" "${LAUNCH[@]}" >/dev/null
[ -f "$BN/build.ninja" ] || cmake -S . -B "$BN" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVELLA_SANITIZE=ON -DORVELLA_WERROR="$WERROR" "${LAUNCH[@]}" >/dev/null
for B in "$BW" "$BN"; do  # build folders configured before, or with the other setting
  grep -qx "ORVELLA_WERROR:BOOL=$WERROR" "$B/CMakeCache.txt" || cmake "$B" -DORVELLA_WERROR="$WERROR" >/dev/null
done
cmake --build "$BW" -j"$JOBS"
cmake --build "$BN" -j"$JOBS"
