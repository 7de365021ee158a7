#!/usr/bin/env bash
# wine-prefix.sh up|down PREFIX
# up: create the prefix once and keep a wineserver alive for the test run.
# down: stop that wineserver.
set -euo pipefail
action="$1"
export WINEPREFIX="$2"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WINE_DIR=/usr/lib/wine
case "$action" in
  up)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      "$WINE_DIR/wine64" wineboot --init >/dev/null 2>&1 || true
      "$WINE_DIR/wineserver" -w
      # Wine links the user's Desktop, Documents... to the host's home folder;
      # make them real folders of the prefix so nothing a test installs
      # lands outside it.
      for link in "$WINEPREFIX"/drive_c/users/*/*; do
        if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
      done
    fi
    "$WINE_DIR/wineserver" -p >/dev/null 2>&1 || true
    # Start Wine's background services now, detached from any output: a
    # service started by a test would inherit the test's output pipe and make
    # CTest wait for it.
    "$WINE_DIR/wine64" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
    test -f "$WINEPREFIX/system.reg"
    ;;
  down)
    "$WINE_DIR/wineserver" -k >/dev/null 2>&1 || true
    ;;
  *) echo "usage: $0 up|down PREFIX" >&2; exit 2 ;;
esac
