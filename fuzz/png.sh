#!/usr/bin/env bash
# Builds and runs the PNG reader's fuzzer: fuzz/png.sh [seconds] (default 600).
# Seeds are written by the build (small valid images); findings land in build/fuzz/png-crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=build/fuzz
mkdir -p "$OUT/png-corpus" "$OUT/png-crashes"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -msse2 -I. \
  fuzz/fuzz_png.cpp gui/*.cpp foundation/UpdatedObject.cpp foundation/NotifyEvent.cpp -lz -o "$OUT/fuzz_png"
clang++ -std=c++20 -O1 -I. fuzz/png_seeds.cpp -lz -o "$OUT/png_seeds"
"$OUT/png_seeds" "$OUT/png-corpus"
"$OUT/fuzz_png" "$OUT/png-corpus" -max_total_time="${1:-600}" -timeout=5 -rss_limit_mb=2048 -max_len=8192 \
  -artifact_prefix="$OUT/png-crashes/" -print_final_stats=1
