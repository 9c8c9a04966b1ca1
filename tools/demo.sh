#!/usr/bin/env bash
# The demo: the VST 2.4 test host loads the stereo plug-in library under wine, selects the
# factory preset "Vocal" with MIDI program changes, renders a generated test signal (noise
# bursts, then a sweep) and writes build/demo/Orvella-demo.wav; it prints the preset's bands and
# the measured gain at a few frequencies.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD
BW=${BUILD_WINDOWS:-$SRC/build/windows}
OUT=$SRC/build/demo
mkdir -p "$OUT"
export WINEPREFIX=$BW/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml,winedbg.exe=d
cmake/wine_prefix.sh start >/dev/null 2>&1
# Program changes select presets only when the user allows it (the plug-in's own setting);
# allowed for the demo, then back to how it was.
KEY='HKCU\Software\Veltrane\Orvella\2.0'
reg() { /usr/lib/wine/wine64 reg "$@" >/dev/null 2>&1; }
OLD=$(/usr/lib/wine/wine64 reg query "$KEY" /v EnableMIDIProgramChanges 2>/dev/null | tr -d '\r' |
      awk '$1 == "EnableMIDIProgramChanges" { print $3 }' || true)
restore() {
  if [[ -n $OLD ]]; then reg add "$KEY" /v EnableMIDIProgramChanges /t REG_DWORD /d "$((OLD))" /f
  else reg delete "$KEY" /v EnableMIDIProgramChanges /f; fi
  cmake/wine_prefix.sh stop >/dev/null 2>&1
}
trap restore EXIT
reg add "$KEY" /v EnableMIDIProgramChanges /t REG_DWORD /d 1 /f
echo "Orvella demo: factory preset \"Vocal\" through the VST 2.4 test host ($BW/bin/Orvella.dll)"
/usr/lib/wine/wine64 "$BW/bin/vst2host.exe" "$BW/bin/Orvella.dll" --rate 48000 --program Vocal --bands \
  --demo-signal --out "$OUT/Orvella-demo.wav" --measure 20,30,60,200,1000,3000,6500,10000,16000
