#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: the emulator CTest uses for
# the win64 tree. The 64-bit loader is called directly because the wine
# front-end refuses to start on kernels without 32-bit support.
set -euo pipefail
: "${WINEPREFIX:=${HOME}/.wine-tarn}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers: the programs need neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
WINE_LOADER="${TARN_WINE:-/usr/lib/wine/wine64}"
if [ ! -d "$WINEPREFIX" ]; then
  "$(dirname "$0")/wine-prefix.sh" up "$WINEPREFIX" >/dev/null
fi
exec "$WINE_LOADER" "$@"
