#!/usr/bin/env bash
# run-on-display.sh SHOTDIR PROGRAM [ARGS...]
# Starts a virtual display, runs a Windows test program on it under Wine with
# a time limit, and stops the display again. The program writes its
# screenshots to SHOTDIR (passed as TARN_SCREENSHOT_DIR).
set -uo pipefail
shots="$1"; shift
mkdir -p "$shots"
here="$(cd "$(dirname "$0")" && pwd)"
display=""
for n in $(seq 91 140); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null' EXIT
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY="$display"
export TARN_SCREENSHOT_DIR="$(winepath_dir="$shots"; echo "Z:${winepath_dir//\//\\}")"
timeout -k 10 300 "$here/../../scripts/wine-run.sh" "$@"
rc=$?
python3 "$here/bmp_to_png.py" "$shots" || true
exit $rc
