#!/usr/bin/env bash
# Builds the threaded tests natively under ThreadSanitizer and runs them (not part of CI's
# test run). Extra arguments go to the test program, e.g. --gtest_repeat=20.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD
JOBS=${JOBS:-4}
BT=${BUILD_TSAN:-$SRC/build/tsan}
LAUNCH=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$SRC")} CCACHE_NOHASHDIR=1
  LAUNCH=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
[ -f "$BT/build.ninja" ] || cmake -S . -B "$BT" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVELLA_TSAN=ON "${LAUNCH[@]}" >/dev/null
cmake --build "$BT" -j"$JOBS" --target test_gui test_equaliser test_framework test_hosts
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# Posting from other threads while the UI thread drains; the GUI lock; timers changed elsewhere.
"$BT/bin/test_gui" --gtest_filter='PostedMessages.*:GuiLock.*:Timers.*' "$@"
# Four host threads setting parameters while the audio thread renders, in every mode.
"$BT/bin/test_equaliser" --gtest_filter='OrvellaProcessorThreads.*' "$@"
# The processor base, the model's notification and the host faces' locks.
"$BT/bin/test_framework" "$@"
"$BT/bin/test_hosts" "$@"
