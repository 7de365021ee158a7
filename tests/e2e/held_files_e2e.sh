#!/usr/bin/env bash
# The real setup program under Wine against files other programs hold and
# files it may not write: a target held open without sharing for two seconds
# (installed once it is free), one held for longer (the Retry/Cancel box,
# answered Cancel unattended: exit code 3 with the install log and the
# uninstaller saved), read-only targets for the installation and for the
# uninstallation, and an install folder whose files lie beyond 260
# characters, installed and uninstalled.
#
#   held_files_e2e.sh SETUP_EXE NATIVE_BUILD_DIR WORK HOLDER_EXE
# HOLDER_EXE: tests/win32/child_program.cpp ("hold FILE MILLISECONDS").
setup_exe=$1 native=$2 WORK=$3 holder=$4
source "$(dirname "$0")/e2e_lib.sh"
source_root=$(cd "$(dirname "$0")/../.." && pwd)
[ -x "$native/mksetup" ] || { echo "skipped: $native/mksetup not built (build the native preset first)"; exit 77; }
mkdir -p "$WORK"
# The demo's page sets and languages serve as the setup's resources.
TARN_NATIVE=$native TARN_WINDOWS=$(dirname "$setup_exe") "$source_root/scripts/demo.sh" "$WORK/demo/demo.exe" \
  >"$WORK/compile.txt" 2>&1 || { cat "$WORK/compile.txt"; exit 1; }
rm -rf "$WORK/payload"
mkdir -p "$WORK/payload/data"
printf 'the new game' >"$WORK/payload/game.exe"
printf 'read me' >"$WORK/payload/data/readme.txt"
cat >"$WORK/held.tss" <<'TSS'
name "Held Test"
shortname "HeldTest"
installdir "C:\held\inst"
changelog changes.rtf
pages DemoInstall
language English
prefix Held
uninstallpages DemoUninstall
uninstalllanguage English
file payload\
TSS
# The demo's pages show a change log; the script names it beside itself.
cp "$WORK/demo/project/changes.rtf" "$WORK/changes.rtf"
"$native/mksetup" -r "$WORK/demo/project" --stub "$setup_exe" -o "$WORK/HeldSetup.exe" "$WORK/held.tss" \
  >>"$WORK/compile.txt" 2>&1 || { cat "$WORK/compile.txt"; exit 1; }
fresh_prefix
c=$DRIVE_C
cp "$WORK/HeldSetup.exe" "$c/HeldSetup.exe"
cp "$holder" "$c/holder.exe"
inst=$c/held/inst
install() {  # install LOGNAME [ARGS...]
  local name=$1; shift
  rm -f "$c/$name.txt"
  run_windows 'C:\HeldSetup.exe' -silent -suppressmsgboxes -log "C:\\$name.txt" "$@"
}
# hold WINDOWS_FILE HOST_FILE MILLISECONDS: the holder opens the file without
# sharing it; returns once it has (its marker file is there).
hold() {
  rm -f "$2.held"
  "$WINE" 'C:\holder.exe' hold "$1" "$3" </dev/null >/dev/null 2>&1 &
  HOLDER=$!
  for _ in $(seq 1 300); do [ -e "$2.held" ] && return 0; sleep 0.1; done
  fail "the holder did not open $1"
}

install first -id 'C:\held\inst'
expect_code 0 "first installation"
check "game installed" test "$(cat "$inst/game.exe")" = "the new game"

# A read-only target (a game copied from a disc) is replaced.
printf 'old' >"$inst/game.exe"
chmod a-w "$inst/game.exe"
install readonly -id 'C:\held\inst'
expect_code 0 "over a read-only file"
check "read-only file replaced" test "$(cat "$inst/game.exe")" = "the new game"

# Held for two seconds (a virus scanner): waited for, then replaced.
printf 'old' >"$inst/game.exe"
hold 'C:\held\inst\game.exe' "$inst/game.exe" 2000
install brief -id 'C:\held\inst'
expect_code 0 "over a file held for two seconds"
check "held file replaced once free" test "$(cat "$inst/game.exe")" = "the new game"
check "no question asked" bash -c "! grep -q 'Retry/Cancel' '$c/brief.txt'"
wait "$HOLDER"

# Held for longer (the game still running): the box, Cancel, exit code 3,
# and what was installed stays removable.
rm -f "$inst/Held_install.log" "$inst/Held_Uninstall.exe"
printf 'old' >"$inst/game.exe"
hold 'C:\held\inst\game.exe' "$inst/game.exe" 15000
install long -id 'C:\held\inst'
expect_code 3 "over a file held for good"
check "the box names the file" log_has "$c/long.txt" "Unable to replace the file \"C:\\held\\inst\\game.exe\""
check "the box asks to close the game" log_has "$c/long.txt" "close the game and retry"
check "answered Cancel" log_has "$c/long.txt" "Retry/Cancel"
check "the held file is unchanged" test "$(cat "$inst/game.exe")" = "old"
check "install log saved" test -s "$inst/Held_install.log"
check "uninstaller saved" test -s "$inst/Held_Uninstall.exe"
check "exit code in the log" log_has "$c/long.txt" "Exit code: 3"
wait "$HOLDER"
rm -f "$inst/game.exe.held"

# The uninstallation clears read-only before deleting.
install again -id 'C:\held\inst'
expect_code 0 "installed again"
chmod a-w "$inst/game.exe" "$inst/data/readme.txt"
run_windows 'C:\held\inst\Held_Uninstall.exe' -silent -suppressmsgboxes -log 'C:\uninstall.txt'
expect_code 0 "uninstall of read-only files"
check "read-only files removed" test ! -e "$inst/game.exe" -a ! -e "$inst/data/readme.txt"
for _ in $(seq 1 100); do [ -e "$inst" ] || break; sleep 0.1; done

# Beyond 260 characters: the files lie 300 characters deep.
part=$(printf 'long-folder-name-%.0s' 1 2 3)  # 51 characters
deep="C:\\deep\\$part\\$part\\$part\\$part\\$part\\short-folder-name"
host_deep="$c/deep/$part/$part/$part/$part/$part/short-folder-name"
install deep -id "$deep"
expect_code 0 "install into a folder of ${#deep} characters"
check "deep file installed ($((${#deep} + 16)) characters)" test "$(cat "$host_deep/data/readme.txt")" = "read me"
run_windows "$deep\\Held_Uninstall.exe" -silent -suppressmsgboxes -log 'C:\deep-uninstall.txt'
expect_code 0 "uninstall from the deep folder"
check "deep files removed" test ! -e "$host_deep/data/readme.txt" -a ! -e "$host_deep/game.exe"
finish
