#!/usr/bin/env bash
# The demo: the VST 2.4 test host loads the stereo plug-in library under wine, sets the bands of
# the factory preset "Vocal" through host parameters, renders a generated test signal (noise
# bursts, then a sweep) and writes build/demo/Orvella-demo.wav; it prints the bands and the
# measured gain at a few frequencies.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD
BW=${BUILD_WINDOWS:-$SRC/build/windows}
OUT=$SRC/build/demo
mkdir -p "$OUT"
export WINEPREFIX=$BW/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml,winedbg.exe=d
cmake/wine_prefix.sh start >/dev/null 2>&1
trap 'cmake/wine_prefix.sh stop >/dev/null 2>&1' EXIT
# "Vocal": four bands (state, frequency, gain, Q, shape, slope, placement per band).
band() { local b=$1; shift; local i=0; for v in "$@"; do printf -- '--text\n%d=%s\n' $((b * 7 + i)) "$v"; i=$((i + 1)); done; }
mapfile -t ARGS < <(band 0 Enabled "6500 Hz" "1 dB" 1 Bell "12 dB/oct" Stereo
                   band 1 Enabled "10000 Hz" "3 dB" 0.3 "High Shelf" "12 dB/oct" Stereo
                   band 2 Enabled "60 Hz" "-3 dB" 0.3 "Low Shelf" "12 dB/oct" Stereo
                   band 3 Enabled "30 Hz" "0 dB" 1 "Low Cut" "12 dB/oct" Stereo)
echo "Orvella demo: factory preset \"Vocal\" through the VST 2.4 test host ($BW/bin/Orvella.dll)"
/usr/lib/wine/wine64 "$BW/bin/vst2host.exe" "$BW/bin/Orvella.dll" --rate 48000 "${ARGS[@]}" --bands \
  --demo-signal --out "$OUT/Orvella-demo.wav" --measure 20,30,60,200,1000,3000,6500,10000,16000
