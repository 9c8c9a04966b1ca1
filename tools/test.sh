#!/usr/bin/env bash
# Builds what changed, then runs every test: natively (ASan/UBSan) and the Windows
# binaries under wine, with an Xvfb display for the tests that need one.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD
JOBS=${JOBS:-$(nproc)}
BW=${BUILD_WINDOWS:-$SRC/build/windows}
BN=${BUILD_NATIVE:-$SRC/build/native}
tools/build.sh

XVFB_PID=
cleanup() {
  WINEPREFIX=$BW/wineprefix /usr/lib/wine/wineserver -k </dev/null >/dev/null 2>&1 || true
  if [[ -n $XVFB_PID ]]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT
if [[ -z ${DISPLAY:-} ]]; then
  dfile=$BW/xvfb.display; rm -f "$dfile"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dfile" </dev/null >"$BW/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 200); do [[ -s $dfile ]] && break; kill -0 "$XVFB_PID" 2>/dev/null || break; sleep 0.05; done
  [[ -s $dfile ]] || { echo "Xvfb did not start"; cat "$BW/xvfb.log"; exit 1; }
  export DISPLAY=:$(head -n1 "$dfile")
fi

rc=0
echo "== native tests (ASan/UBSan) =="
ctest --test-dir "$BN" -j"$JOBS" --output-on-failure --timeout 600 || rc=1
echo "== Windows tests under wine =="
# A test program that fails is run once more: wine itself has been seen to abort, rarely,
# while many threads create and destroy windows. A real failure fails both times.
ctest --test-dir "$BW" -j"$JOBS" --output-on-failure --timeout 600 --repeat until-pass:2 || rc=1
exit $rc
