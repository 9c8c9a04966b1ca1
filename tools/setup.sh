#!/usr/bin/env bash
# Installs the toolchain (Debian 12 packages), builds both configurations and runs the demo:
#   build/windows  the Windows x64 binaries (mingw-w64): the plug-in build/windows/bin/Orvella.dll,
#                  the VST 2.4 test host and the test programs, tested under wine
#   build/native   the portable libraries with AddressSanitizer + UBSan
#   build/demo     Orvella-demo.wav, rendered by the test host through the plug-in
set -euo pipefail
cd "$(dirname "$0")/.."
PKGS=(cmake ninja-build g++ googletest libgtest-dev zlib1g-dev libfftw3-dev
      g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 xvfb libgl1-mesa-dri locales
      fonts-dejavu-core fonts-dejavu-extra)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# A comma-decimal locale, so that the tests of locale-independent number texts run.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
tools/build.sh
tools/demo.sh
