#!/usr/bin/env bash
# Test fixture: boots (start) or stops (stop) the throwaway wine prefix named by WINEPREFIX.
# All wine output goes to a log file: wine's services must never hold CTest's pipe.
set -u
: "${WINEPREFIX:?WINEPREFIX must be set}"
WINE=/usr/lib/wine/wine64
[ -x "$WINE" ] || WINE=$(command -v wine64 || command -v wine)
SERVER=/usr/lib/wine/wineserver
[ -x "$SERVER" ] || SERVER=$(command -v wineserver)
log="$WINEPREFIX.log"
case "${1:-}" in
  start)
    mkdir -p "$(dirname "$WINEPREFIX")"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$WINE" wineboot -i </dev/null >>"$log" 2>&1
      "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >>"$log" 2>&1
    fi
    "$SERVER" -p </dev/null >>"$log" 2>&1 || true
    "$WINE" wineboot </dev/null >>"$log" 2>&1
    # Wine ships no Tahoma here and falls back to DejaVu Sans, some 14 % wider, which cuts the
    # window's fixed-width labels. The condensed face measures like Tahoma at 8 points.
    "$WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Tahoma /d 'DejaVu Sans Condensed' /f \
      </dev/null >>"$log" 2>&1
    [ -d "$WINEPREFIX/drive_c" ] || { echo "wine prefix was not created; see $log"; exit 1; }
    ;;
  stop)
    "$SERVER" -k </dev/null >>"$log" 2>&1 || true
    "$SERVER" -w </dev/null >>"$log" 2>&1 || true
    ;;
  *) echo "usage: $0 start|stop"; exit 2 ;;
esac
exit 0
