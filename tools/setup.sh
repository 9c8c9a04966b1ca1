#!/usr/bin/env bash
# Installs the toolchain (Debian 12 packages) and builds both configurations:
#   build/windows  the Windows x64 binaries (mingw-w64), tested under wine
#   build/native   the portable libraries with AddressSanitizer + UBSan
set -euo pipefail
cd "$(dirname "$0")/.."
PKGS=(cmake ninja-build g++ googletest libgtest-dev zlib1g-dev libfftw3-dev
      g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 xvfb libgl1-mesa-dri)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
exec tools/build.sh
