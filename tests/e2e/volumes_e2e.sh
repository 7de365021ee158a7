#!/usr/bin/env bash
# A setup split into volumes, under Wine: the demo built with volumes of a
# few KiB installs silently from them and uninstalls; a missing, incomplete,
# swapped or damaged volume stops the setup before anything is written, with
# the volume named.
#
#   volumes_e2e.sh SETUP_EXE NATIVE_BUILD_DIR WORK
setup_exe=$1 native=$2 WORK=$3
source "$(dirname "$0")/e2e_lib.sh"
source_root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in mksetup tnpinspect; do
  [ -x "$native/$tool" ] || { echo "skipped: $native/$tool not built (build the native preset first)"; exit 77; }
done
mkdir -p "$WORK"
demo=$WORK/demo
TARN_NATIVE=$native TARN_WINDOWS=$(dirname "$setup_exe") "$source_root/scripts/demo.sh" "$demo/TarnDemoSetup.exe" \
  >"$WORK/compile.txt" 2>&1 || { cat "$WORK/compile.txt"; exit 1; }
project=$demo/project
split=$WORK/split
rm -rf "$split" && mkdir -p "$split"
"$native/mksetup" -q -r "$project" --stub "$setup_exe" --volume-size 48K -o "$split/TarnDemoSetup.exe" \
  "$project/setup.tss" || { echo "FAIL: the split demo does not compile"; exit 1; }
volumes=$(find "$split" -name 'TarnDemoSetup-*.bin' | wc -l)
check "the demo is split into several volumes" test "$volumes" -ge 3
check "tnpinspect --verify passes every volume" "$native/tnpinspect" --verify "$split/TarnDemoSetup.exe"

fresh_prefix
c=$DRIVE_C
downloads=$c/Downloads
# put_setup: the setup program and its volumes in C:\Downloads, as published.
put_setup() { rm -rf "$downloads" && mkdir -p "$downloads" && cp "$split"/* "$downloads/"; }
instdir='C:\Games\Tarn Demo'
inst="$c/Games/Tarn Demo"

# ---- each wrong volume stops the setup before anything is written ----
last=$volumes
stops() {  # stops DESCRIPTION CODE TEXT: a silent run ends with CODE, TEXT in its log, nothing installed
  rm -f "$c/stop.txt"
  run_windows 'C:\Downloads\TarnDemoSetup.exe' -silent -suppressmsgboxes -log 'C:\stop.txt' -id "$instdir"
  expect_code "$2" "$1"
  check "$1: named in the log" log_has "$c/stop.txt" "$3"
  check "$1: nothing installed" test ! -e "$inst"
}
put_setup
rm "$downloads/TarnDemoSetup-2.bin"
stops "missing volume" 3 'The setup volume TarnDemoSetup-2.bin is missing'
check "missing volume: asked Retry/Cancel" log_has "$c/stop.txt" 'Retry/Cancel'
put_setup
truncate -s -1 "$downloads/TarnDemoSetup-$last.bin"
stops "incomplete volume" 3 "The setup volume TarnDemoSetup-$last.bin is incomplete"
put_setup
cp "$split/TarnDemoSetup-1.bin" "$downloads/TarnDemoSetup-2.bin"
stops "swapped volume" 3 'The setup volume TarnDemoSetup-2.bin is volume 1, not volume 2'
put_setup
# A byte of volume 2's payload changed (every bit flipped, so it surely
# differs): verification names the damaged entry.
python3 - "$downloads/TarnDemoSetup-2.bin" <<'PY'
import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(20000)
    byte = f.read(1)[0]
    f.seek(20000)
    f.write(bytes([byte ^ 0xFF]))
PY
stops "damaged volume" 1 'Error: Verification Failed. Setup is corrupt.'

# ---- the whole set installs and uninstalls ----
put_setup
run_windows 'C:\Downloads\TarnDemoSetup.exe' -silent -suppressmsgboxes -log 'C:\install.txt' -id "$instdir"
expect_code 0 "install from volumes"
check "the log names the volumes" log_has "$c/install.txt" "Volume $volumes of $volumes: C:\\Downloads\\TarnDemoSetup-$volumes.bin"
check "the log says when the files come from the next volume" log_has "$c/install.txt" "Reading TarnDemoSetup-2.bin"
same() { cmp -s "$1" "$2"; }
while IFS= read -r rel; do
  case "$rel" in data/*) continue ;; esac
  check "game file $rel" same "$project/payload/game/$rel" "$inst/$rel"
done < <(cd "$project/payload/game" && find . -type f | sed 's|^\./||' | sort)
check "the uninstaller is one file" test -f "$inst/TarnDemo_Uninstall.exe"
run_windows "$instdir\\TarnDemo_Uninstall.exe" -silent -suppressmsgboxes -log 'C:\uninstall.txt'
expect_code 0 "uninstall"
for _ in $(seq 1 100); do [ -e "$inst/TarnDemo.exe" ] || break; sleep 0.1; done
check "uninstalled" test ! -e "$inst/TarnDemo.exe"
finish
