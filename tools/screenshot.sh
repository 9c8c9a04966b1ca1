#!/usr/bin/env bash
# Regenerates docs/orvella.png, the picture at the top of the README: the VST 2.4 test host opens
# the equaliser's window (GDI, 850 x 524) with the factory preset "Vocal" and feeds noise through
# the plug-in while the analyser runs, then reads the window back. Run after tools/build.sh and
# review the picture before committing it; CI writes its own copy into build/windows only.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD
BW=${BUILD_WINDOWS:-$SRC/build/windows}
OUT=${1:-$SRC/docs/orvella.png}
export WINEPREFIX=$BW/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml,winedbg.exe=d
XVFB_PID=
cleanup() {
  cmake/wine_prefix.sh stop >/dev/null 2>&1 || true
  if [[ -n $XVFB_PID ]]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT
if [[ -z ${DISPLAY:-} ]]; then
  dfile=$(mktemp); Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dfile" </dev/null >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 200); do [[ -s $dfile ]] && break; sleep 0.05; done
  export DISPLAY=:$(head -n1 "$dfile"); rm -f "$dfile"
fi
cmake/wine_prefix.sh start >/dev/null 2>&1
KEY=Software/Veltrane/Orvella/2.0
mkdir -p "$(dirname "$OUT")"
/usr/lib/wine/wine64 "$BW/bin/vst2host.exe" "$BW/bin/Orvella.dll" --graphics 0 \
  --user-value $KEY/EnableMIDIProgramChanges=1 --user-value $KEY/InterfaceLayout=1 \
  --program Vocal --noise 2000 --editor "Z:$OUT"
# The window's flat colours pack well with the strongest compression.
if command -v optipng >/dev/null; then optipng -quiet -o2 "$OUT"; fi
