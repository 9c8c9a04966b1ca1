#!/usr/bin/env bash
# Fuzzes the component state codec natively with libFuzzer under ASan/UBSan.
#   fuzz/component_state.sh [seconds]   (default 600)
# Not part of the test run. Crashes land in build/fuzz/component_state/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-600}
OUT=build/fuzz/component_state
mkdir -p "$OUT/corpus" "$OUT/crashes"
clang++ -std=c++20 -O1 -g -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  fuzz/fuzz_component_state.cpp hosts/vst3/ComponentState.cpp -o "$OUT/fuzz_component_state"
# Seeds: a version-2 state with a name and three values, a version-1 state, a bare header.
python3 - "$OUT/corpus" <<'PY'
import struct, sys, os
d = sys.argv[1]
def state(version, name, values, bypass=0.0, extra=True, flags=1):
    b = b'Vltr' + struct.pack('<II', version, len(name)) + name
    if version == 2:
        b += struct.pack('<f', bypass)
    b += struct.pack('<i', len(values)) + b''.join(struct.pack('<f', v) for v in values)
    if extra:
        b += struct.pack('<II', 1, flags)
    return b
seeds = {
    'v2': b'\x04' + state(2, b'Init', [0.5, 1.0, -3.0], 1.0),
    'v1': b'\x10' + state(1, b'Old', [0.25, 0.75], extra=False),
    'surplus': b'\x02' + state(2, b'', [1.0, 2.0, 3.0, 4.0]),
    'header': b'\x00' + b'Vltr\x02\x00\x00\x00',
}
for k, v in seeds.items():
    open(os.path.join(d, k), 'wb').write(v)
PY
"$OUT/fuzz_component_state" "$OUT/corpus" -max_total_time="$SECONDS_TO_RUN" -artifact_prefix="$OUT/crashes/" \
  -print_final_stats=1 2>&1 | tee "$OUT/last-run.log" | grep -E "^#|stat::|ERROR|SUMMARY|Done" | tail -25
