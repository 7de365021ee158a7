#!/usr/bin/env bash
# What the window costs: the same setup installed, installed again over its
# files and uninstalled, once silently and once through its wizard driven
# from outside on a virtual display (Xvfb), on a payload of many small files
# like a real game's. Prints the times of both and their ratio.
#
#   bench/window_vs_silent.sh [FILES]      FILES: how many (default 16000)
#
# Environment: WORK (scratch folder, default build/bench-window), SETUP_EXE
# (the setup program to measure, default build/win64/setup.exe: give another
# build's to compare), WINE64, WINESERVER.
#
# The payload: FILES files of 1 to 16 KiB (fixed seed), 100 to a folder. The
# windowed times include what a player waits for: the verification window,
# every page and the run; the driver presses each button as soon as the page
# has settled.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source bench/bench_common.sh
files=${1:-16000}

native=$root/build/native
windows=$root/build/win64
[ -f "$native/build.ninja" ] || cmake --preset native >/dev/null
cmake --build "$native" --target mksetup tarnarc >/dev/null
[ -f "$windows/build.ninja" ] || cmake --preset win64 >/dev/null
cmake --build "$windows" --target setup finaliser wizard_driver >/dev/null
setup_exe=${SETUP_EXE:-$windows/setup.exe}

work=${WORK:-$root/build/bench-window}
mkdir -p "$work"
TARN_NATIVE=$native TARN_WINDOWS=$windows scripts/demo.sh "$work/resources/demo.exe" >/dev/null
resources=$work/resources/project

# ---- the payload and the setup ----
payload=$work/payload
if [ ! -f "$payload/.count-$files" ]; then
  rm -rf "$payload"
  python3 - "$payload" "$files" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(2026)
for i in range(count):
    folder = os.path.join(root, "d%03d" % (i // 100))
    os.makedirs(folder, exist_ok=True)
    size = rng.randint(1024, 16384)
    with open(os.path.join(folder, "f%05d.dat" % i), "wb") as f:
        f.write(bytes(rng.getrandbits(8) for _ in range(size // 4)) * 4)
open(os.path.join(root, ".count-%d" % count), "w").close()
PY
fi
script=$work/bench.tss
write_bench_script "$script" payload
"$native/mksetup" -r "$resources" --stub "$setup_exe" -o "$work/BenchSetup.exe" "$script" >/dev/null

# ---- Wine and the display ----
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WINE=${WINE64:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-$(dirname "$WINE")/wineserver}
scripts/wine-prefix.sh up "$WINEPREFIX" >/dev/null
display=""
for n in $(seq 141 190); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap '"$WINESERVER" -k >/dev/null 2>&1 || true; kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display

c=$WINEPREFIX/drive_c
cp "$work/BenchSetup.exe" "$c/BenchSetup.exe"
cp "$windows/wizard_driver.exe" "$c/wizard_driver.exe"
instdir='C:\bench\inst'
inst=$c/bench/inst

seconds() {  # seconds COMMAND...: runs it, prints its wall time; fails with it
  local start end
  start=$(date +%s.%N)
  "$@" </dev/null >"$work/last-run.txt" 2>&1 || { echo "failed: $*" >&2; cat "$work/last-run.txt" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.2f", $2 - $1 }'
}
gone() {  # the finaliser removes the folder after the uninstaller ended
  for _ in $(seq 1 300); do [ -e "$inst" ] || return 0; sleep 0.1; done
  rm -rf "$inst"
}
silent_install() { "$WINE" 'C:\BenchSetup.exe' -silent -suppressmsgboxes -id "$instdir"; }
silent_uninstall() { "$WINE" "$instdir\\Bench_Uninstall.exe" -silent -suppressmsgboxes; }
window_install() {
  "$WINE" 'C:\wizard_driver.exe' 'C:\BenchSetup.exe' -suppressmsgboxes -- \
    next next "text=Choose the folder to install BenchGame into:" "dir=$instdir" next next finish cancel
}
window_uninstall() { "$WINE" 'C:\wizard_driver.exe' "$instdir\\Bench_Uninstall.exe" -suppressmsgboxes -- next finish cancel; }

# One untimed round first: Wine's own start-up and the disk cache settle.
seconds silent_install >/dev/null
seconds silent_uninstall >/dev/null
gone

s_install=$(seconds silent_install)
s_again=$(seconds silent_install)
s_uninstall=$(seconds silent_uninstall)
gone
w_install=$(seconds window_install)
w_again=$(seconds window_install)
w_uninstall=$(seconds window_uninstall)
gone

echo "Payload: $files files, $(du -sm "$payload" | cut -f1) MB; setup: $setup_exe"
printf '%-28s %10s %10s %8s\n' "" "silent s" "window s" "ratio"
row() { printf '%-28s %10s %10s %8s\n' "$1" "$2" "$3" "$(echo "$2 $3" | awk '{ printf "%.2fx", $2 / $1 }')"; }
row "install" "$s_install" "$w_install"
row "install over its files" "$s_again" "$w_again"
row "uninstall" "$s_uninstall" "$w_uninstall"
