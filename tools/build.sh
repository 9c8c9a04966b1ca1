#!/usr/bin/env bash
# Configures (first time) and builds both configurations.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD
JOBS=${JOBS:-$(nproc)}
BW=${BUILD_WINDOWS:-$SRC/build/windows}
BN=${BUILD_NATIVE:-$SRC/build/native}
[ -f "$BW/build.ninja" ] || cmake -S . -B "$BW" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$SRC/cmake/mingw-w64-x86_64-posix.cmake" >/dev/null
[ -f "$BN/build.ninja" ] || cmake -S . -B "$BN" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVELLA_SANITIZE=ON >/dev/null
cmake --build "$BW" -j"$JOBS"
cmake --build "$BN" -j"$JOBS"
