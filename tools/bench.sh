#!/usr/bin/env bash
# Prints the benchmark figures: a native optimised build (no sanitizers) and the Windows
# build under wine. An optional argument keeps only the benchmarks whose name contains it
# (for example "EQ display": the editor's repaint and band-drag frame).
#
#   tools/bench.sh --peers [ROUNDS] [CORE]
# runs the native "peer" workloads and the peer timing kit (../shared/tools/peers/peers.sh) back to
# back, alternating, pinned to one core (default 2), ROUNDS times (default 3), and prints the best
# ns/frame of each side with their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD
JOBS=${JOBS:-$(nproc)}
BB=${BUILD_BENCH:-$SRC/build/bench}
BW=${BUILD_WINDOWS:-$SRC/build/windows}
[ -f "$BB/build.ninja" ] || cmake -S . -B "$BB" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "${1:-}" = "--peers" ]; then
  rounds=${2:-3}; core=${3:-2}
  peers=${PEERS_SH:-$SRC/../shared/tools/peers/peers.sh}
  cmake --build "$BB" -j"$JOBS" --target orvella_bench
  out=$(mktemp -d)
  for r in $(seq "$rounds"); do
    taskset -c "$core" "$BB/bin/orvella_bench" "peer " | grep ns/frame >"$out/own.$r"
    taskset -c "$core" "$peers" 3 bells lowcut96 block256 block1024 block4096 auto-freq fir fir-auto-freq \
      | grep ns/frame >"$out/peer.$r"
  done
  # Own workload -> the peer workload it is compared with.
  python3 - "$out" "$rounds" <<'PY'
import re, sys
d, rounds = sys.argv[1], int(sys.argv[2])
def best(kind):
    b = {}
    for r in range(1, rounds + 1):
        for line in open(f"{d}/{kind}.{r}"):
            name = line.split()[0]
            f = dict(re.findall(r"(\S+?)=([-+\d.]+)", line))
            if name not in b or float(f["ns/frame"]) < float(b[name]["ns/frame"]): b[name] = f
    return b
own, peer = best("own"), best("peer")
pairs = [("bells", "bells"), ("lowcut96", "lowcut96"), ("block256", "block256"), ("block1024", "block1024"),
         ("block4096", "block4096"), ("auto-freq", "auto-freq")] + \
        [(f"fir{i}", "fir") for i in range(5)] + [("natural", "fir"), ("moving-natural", "fir-auto-freq"),
         ("moving1-natural", "fir-auto-freq"), ("moving-fir4", "fir-auto-freq")]
print(f"{'workload':18} {'own ns/fr':>10} {'peer ns/fr':>10} {'ratio':>6} {'p99/med':>8} {'worst us':>9} {'over25%':>8}")
for o, p in pairs:
    if o not in own or p not in peer: continue
    a, b = float(own[o]["ns/frame"]), float(peer[p]["ns/frame"])
    print(f"{o:18} {a:10.2f} {b:10.2f} {a / b:6.2f} {float(own[o]['p99/median']):8.2f} "
          f"{float(own[o]['worst_us']):9.1f} {own[o]['over25%']:>8}")
PY
  rm -rf "$out"
  exit 0
fi
[ -f "$BW/build.ninja" ] || cmake -S . -B "$BW" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$SRC/cmake/mingw-w64-x86_64-posix.cmake" >/dev/null
cmake --build "$BB" -j"$JOBS" --target orvella_bench
cmake --build "$BW" -j"$JOBS" --target orvella_bench
echo "######## native (g++ -O3, no sanitizers) ########"
"$BB/bin/orvella_bench" "$@"
echo "######## Windows build under wine ########"
export WINEPREFIX=$BW/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml,winedbg.exe=d
# The GUI figures open windows: an Xvfb display when there is none.
XVFB_PID=
stop() {
  cmake/wine_prefix.sh stop
  if [[ -n $XVFB_PID ]]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
}
if [[ -z ${DISPLAY:-} ]]; then
  dfile=$BW/xvfb-bench.display; rm -f "$dfile"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dfile" </dev/null >"$BW/xvfb-bench.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 200); do [[ -s $dfile ]] && break; kill -0 "$XVFB_PID" 2>/dev/null || break; sleep 0.05; done
  [[ -s $dfile ]] && export DISPLAY=:$(head -n1 "$dfile")
fi
cmake/wine_prefix.sh start
trap stop EXIT
/usr/lib/wine/wine64 "$BW/bin/orvella_bench.exe" "$@"

# The host path runs unless a filter leaves it out.
case "${1:-host path}" in *host*|*path*) ;; *) exit 0 ;; esac
echo "######## host path: the plug-in library through the VST 2.4 test host, under wine ########"
cmake --build "$BW" -j"$JOBS" --target orvella_plugin vst2host >/dev/null
# 24 bells, 30 Hz to 16 kHz, +2 dB, Q 1; 48 kHz, blocks of 64.
ARGS=()
FREQS=()
for k in $(seq 0 23); do
  f=$(awk -v k="$k" 'BEGIN { printf "%.3f", 30 * (16000 / 30) ^ (k / 23) }')
  ARGS+=(--text "$((k * 7))=Enabled" --text "$((k * 7 + 4))=Bell" --text "$((k * 7 + 1))=$f Hz"
         --text "$((k * 7 + 2))=2 dB" --text "$((k * 7 + 3))=1")
  FREQS+=($((k * 7 + 1)))
done
AUTOMATE=$(IFS=,; echo "${FREQS[*]}")
# The machine drifts: in-process and host runs alternate, and each figure is the best of ROUNDS.
ROUNDS=${ROUNDS:-5}
declare -A best
keep() { local k=$1 v=$2; [[ -z ${best[$k]:-} ]] && best[$k]=$v && return 0
         awk -v a="$v" -v b="${best[$k]}" 'BEGIN { exit !(a < b) }' && best[$k]=$v; return 0; }
MODES=("Zero Latency" "Natural Phase" "Linear Phase")
for round in $(seq "$ROUNDS"); do
  REF=$(/usr/lib/wine/wine64 "$BW/bin/orvella_bench.exe" "host path reference" | tr -d '\r')
  for i in 0 1 2; do
    line=$(echo "$REF" | grep -F "${MODES[$i]}")
    keep "ref$i-0" "$(echo "$line" | awk '{ print $(NF-2) }')"
    keep "ref$i-1" "$(echo "$line" | awk '{ print $NF }')"
    set=$(awk -v i="$i" 'BEGIN { printf "%.2f", i / 2 }')
    for auto in 0 1; do
      extra=()
      ((auto)) && extra=(--automate "$AUTOMATE")
      keep "host$i-$auto" "$(/usr/lib/wine/wine64 "$BW/bin/vst2host.exe" "$BW/bin/Orvella.dll" --rate 48000 \
        --block 64 --set "168=$set" "${ARGS[@]}" --bench 2 "${extra[@]}" | tr -d '\r' | awk '/^bench:/ { print $2 }')"
    done
  done
done
echo "  ns per stereo frame, best of $ROUNDS alternating rounds (48 kHz, blocks of 64, 24 bells 30 Hz-16 kHz, +2 dB, Q 1)"
printf '  %-15s %9s %9s %7s   %9s %9s %7s\n' mode in-proc host ratio in-proc host ratio
for i in 0 1 2; do
  awk -v m="${MODES[$i]}" -v a="${best[ref$i-0]}" -v b="${best[host$i-0]}" -v c="${best[ref$i-1]}" -v d="${best[host$i-1]}" \
    'BEGIN { printf "  %-15s %9.1f %9.1f %+6.1f%%   %9.1f %9.1f %+6.1f%%\n", m, a, b, (b / a - 1) * 100, c, d, (d / c - 1) * 100 }'
done
echo "  (settled | every band's frequency automated every block; ratio = host path over in-process)"
