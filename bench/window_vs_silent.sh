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

prepare_bench "$root/build/bench-window" "mksetup tarnarc" "setup finaliser wizard_driver"
setup_exe=${SETUP_EXE:-$windows/setup.exe}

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
# There is no window manager on the virtual display. Wine then waits up to
# 2 s for one each time a top-level window it hands to the window manager
# goes away (the verification window, the wizard): a wait real Windows does
# not have. Windows Wine draws itself have no such wait.
"$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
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
# Each run writes its -log file to C:\run.log; work() reads from it how long
# the work itself took: from the first file, folder or registry change to
# the last one.
silent_install() { "$WINE" 'C:\BenchSetup.exe' -silent -suppressmsgboxes -log 'C:\run.log' -id "$instdir"; }
silent_uninstall() { "$WINE" "$instdir\\Bench_Uninstall.exe" -silent -suppressmsgboxes -log 'C:\run.log'; }
window_install() {
  "$WINE" 'C:\wizard_driver.exe' 'C:\BenchSetup.exe' -suppressmsgboxes -log 'C:\run.log' -- \
    next next "text=Choose the folder to install BenchGame into:" "dir=$instdir" next next finish cancel
}
window_uninstall() {
  "$WINE" 'C:\wizard_driver.exe' "$instdir\\Bench_Uninstall.exe" -suppressmsgboxes -log 'C:\run.log' -- next finish cancel
}
work() {
  tr -d '\r' <"$c/run.log" | awk '/  (File|Folder|Registry) / {
      split($2, t, ":"); s = t[1] * 3600 + t[2] * 60 + t[3]; if (first == "") first = s; last = s }
    END { printf "%.2f", last - first }'
}
timed() {  # timed NAME COMMAND: wall time into NAME, work time into NAME_work
  local wall
  wall=$(seconds "$2")
  printf -v "$1" '%s' "$wall"
  printf -v "${1}_work" '%s' "$(work)"
}

# One untimed round first: Wine's own start-up and the disk cache settle.
seconds silent_install >/dev/null
seconds silent_uninstall >/dev/null
gone

timed s_install silent_install
timed s_again silent_install
timed s_uninstall silent_uninstall
gone
timed w_install window_install
timed w_again window_install
timed w_uninstall window_uninstall
gone

echo "Payload: $files files, $(du -sm "$payload" | cut -f1) MB; setup: $setup_exe"
echo "wall: the whole program run; work: its first to its last change (the -log file's times)"
printf '%-24s %9s %9s %7s   %9s %9s %7s\n' "" "silent s" "window s" "ratio" "silent s" "window s" "ratio"
printf '%-24s %27s   %27s\n' "" "------------ wall -----------" "------------ work -----------"
ratio() { echo "$1 $2" | awk '{ if ($1 > 0) printf "%.2fx", $2 / $1; else printf "-" }'; }
row() {
  printf '%-24s %9s %9s %7s   %9s %9s %7s\n' "$1" "$2" "$3" "$(ratio "$2" "$3")" "$4" "$5" "$(ratio "$4" "$5")"
}
row "install" "$s_install" "$w_install" "$s_install_work" "$w_install_work"
row "install over its files" "$s_again" "$w_again" "$s_again_work" "$w_again_work"
row "uninstall" "$s_uninstall" "$w_uninstall" "$s_uninstall_work" "$w_uninstall_work"
