#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (ASan + UBSan) and runs each for SECONDS (default 60),
# PARALLEL at a time (default 4), then prints every harness's execution count. Not part of CI.
#   fuzz/run.sh [SECONDS] [harness-name-filter]
# ThreadSanitizer runs of the threaded tests: tools/tsan.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD
JOBS=${JOBS:-4}
PARALLEL=${PARALLEL:-4}

SECONDS_EACH=${1:-60}
FILTER=${2:-}
BF=${BUILD_FUZZ:-$SRC/build/fuzz}
# libFuzzer's runtime comes with clang's runtime libraries.
if ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  sudo apt-get install -y libclang-rt-14-dev || apt-get install -y libclang-rt-14-dev
fi
[ -f "$BF/build.ninja" ] || cmake -S . -B "$BF" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVELLA_FUZZ=ON >/dev/null
targets=()
for f in fuzz/fuzz_*.cpp; do
  name=$(basename "$f" .cpp)
  [[ -z $FILTER || $name == *$FILTER* ]] && targets+=("$name")
done
cmake --build "$BF" -j"$JOBS" --target "${targets[@]}" png_seeds
# The PNG reader starts from valid images; the other decoders find their headers themselves.
mkdir -p "$BF/corpus/fuzz_png"
[ -n "$(ls -A "$BF/corpus/fuzz_png")" ] || "$BF/fuzz/png_seeds" "$BF/corpus/fuzz_png"

mkdir -p "$BF/logs"
run_one() {
  local name=$1
  mkdir -p "$BF/corpus/$name" "$BF/artifacts/$name"
  (cd "$BF/artifacts/$name" &&
   ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   nice "$BF/fuzz/$name" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
     "$BF/corpus/$name" >"$BF/logs/$name.log" 2>&1) || echo "$name: FAILED (see $BF/logs/$name.log)"
}
running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if (( running >= PARALLEL )); then wait -n || true; running=$((running - 1)); fi
done
wait
for name in "${targets[@]}"; do
  runs=$(grep -o 'Done [0-9]* runs' "$BF/logs/$name.log" | tail -1 | grep -o '[0-9]*' || true)
  printf '%-22s %s executions\n' "$name" "${runs:-?}"
done
