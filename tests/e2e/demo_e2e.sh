#!/usr/bin/env bash
# End to end under Wine: the demo setup installs silently, everything it
# should create is there and right (files byte for byte, registry, shortcuts,
# patched archives, install log, uninstaller), then the uninstaller removes it
# all and the finaliser removes the rest. Installed again, an uninstaller that
# finds a link inside the install folder deletes nothing through it.
#
#   demo_e2e.sh SETUP_EXE NATIVE_BUILD_DIR WORK
#
# NATIVE_BUILD_DIR holds mksetup, tarnarc and tnplog (built by the native
# preset); finaliser.exe is taken from beside SETUP_EXE.
setup_exe=$1 native=$2 WORK=$3
source "$(dirname "$0")/e2e_lib.sh"
source_root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in mksetup tarnarc tnplog; do
  [ -x "$native/$tool" ] || { echo "skipped: $native/$tool not built (build the native preset first)"; exit 77; }
done
mkdir -p "$WORK"
demo=$WORK/demo
TARN_NATIVE=$native TARN_WINDOWS=$(dirname "$setup_exe") "$source_root/scripts/demo.sh" "$demo/TarnDemoSetup.exe" \
  >"$WORK/compile.txt" 2>&1 || { cat "$WORK/compile.txt"; exit 1; }
project=$demo/project

fresh_prefix
cp "$demo/TarnDemoSetup.exe" "$DRIVE_C/TarnDemoSetup.exe"
instdir='C:\Games\Tarn Demo'
inst="$DRIVE_C/Games/Tarn Demo"
# The soundtrack edition's extras are installed only with this value.
"$WINE" reg add 'HKCU\Software\Tarn\Demo' /v Extras /d 1 /f >/dev/null 2>&1

run_windows 'C:\TarnDemoSetup.exe' -silent -suppressmsgboxes -log 'C:\install.txt' -id "$instdir"
expect_code 0 "silent install"
install_log=$DRIVE_C/install.txt
check "run log ends with the exit code" log_has "$install_log" "Exit code: 0"

# ---- files, byte for byte ----
same() { cmp -s "$1" "$2"; }
while IFS= read -r rel; do
  case "$rel" in data/*) continue ;; esac
  check "game file $rel" same "$project/payload/game/$rel" "$inst/$rel"
done < <(cd "$project/payload/game" && find . -type f | sed 's|^\./||' | sort)
check "docs/LICENSE.txt" same "$project/payload/docs/LICENSE.txt" "$inst/docs/LICENSE.txt"
check "docs/README.txt renamed to ReadMe.txt" same "$project/payload/docs/README.txt" "$inst/docs/ReadMe.txt"
check "README.txt no longer there" test ! -e "$inst/docs/README.txt"
while IFS= read -r rel; do
  check "extras file $rel" same "$project/payload/extras/$rel" "$inst/extras/$rel"
done < <(cd "$project/payload/extras" && find . -type f | sed 's|^\./||' | sort)
check "copyfile made TarnDemo.default.cfg" same "$project/payload/game/TarnDemo.cfg" "$inst/TarnDemo.default.cfg"
check "createdirectory made screenshots" test -d "$inst/screenshots"

# ---- registry ----
# The install-folder page keeps the folder with a trailing backslash.
check "InstallPath" test "$(reg_value 'HKLM\SOFTWARE\Tarn\Demo' InstallPath)" = "$instdir\\"
check "URL protocol marker" test -n "$(reg_query 'HKCR\tarndemo' /v 'URL Protocol')"
check "URL protocol command" grep -q 'TarnClient.exe' <(reg_query 'HKCR\tarndemo\shell\open\command')
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Tarn Demo'
check "uninstall DisplayName" test "$(reg_value "$uninstall_key" DisplayName)" = "Tarn Demo"
check "uninstall UninstallString, quoted" \
  test "$(reg_value "$uninstall_key" UninstallString)" = "\"$instdir\\TarnDemo_Uninstall.exe\""
check "uninstall QuietUninstallString" test "$(reg_value "$uninstall_key" QuietUninstallString)" = \
  "\"$instdir\\TarnDemo_Uninstall.exe\" -silent -suppressmsgboxes"
check "uninstall DisplayVersion" test "$(reg_value "$uninstall_key" DisplayVersion)" = "1.0.1"
check "uninstall Publisher" test "$(reg_value "$uninstall_key" Publisher)" = "Tarn Demo Team"
check "uninstall InstallLocation" test "$(reg_value "$uninstall_key" InstallLocation)" = "$instdir"
check "uninstall NoModify" test "$(reg_value "$uninstall_key" NoModify)" = "0x1"

# ---- shortcuts ----
is_link_to_client() {  # a shell link header and the target's name inside
  [ "$(od -An -tx1 -N20 "$1" | tr -d ' \n')" = "4c0000000114020000000000c000000000000046" ] &&
    { grep -aq 'TarnClient.exe' "$1" || LC_ALL=C grep -aq 'T.a.r.n.C.l.i.e.n.t...e.x.e' "$1"; }
}
menu_link=$(find "$DRIVE_C/users" -path '*Programs/Tarn Demo/Tarn Demo.lnk' | head -1)
desktop_link=$(find "$DRIVE_C/users" -path '*Desktop/Tarn Demo.lnk' | head -1)
check "start menu shortcut is a .lnk to TarnClient.exe" is_link_to_client "${menu_link:-/none}"
check "desktop shortcut is a .lnk to TarnClient.exe" is_link_to_client "${desktop_link:-/none}"

# ---- patched archives ----
"$native/tarnarc" pak-list "$inst/data/game.pak" >"$WORK/pak.txt" 2>&1
for entry in 'textures\wall.tex' 'textures\floor.tex' 'textures\stone.tex' 'textures\wall_v100.tex' \
             'scripts\ai.lua' 'scripts\net.lua' 'scripts\main.lua'; do
  check "pak holds $entry" grep -qF "$entry" "$WORK/pak.txt"
done
check "pak verifies" "$native/tarnarc" pak-verify "$inst/data/game.pak"
rm -rf "$WORK/pak-out" && "$native/tarnarc" pak-extract "$inst/data/game.pak" "$WORK/pak-out" >/dev/null 2>&1
check "pak wall.tex is the hot-fix copy" same "$project/updates/pak-hotfix/textures/wall.tex" "$WORK/pak-out/textures/wall.tex"
check "pak wall_v100.tex duplicates it" same "$project/updates/pak-hotfix/textures/wall.tex" "$WORK/pak-out/textures/wall_v100.tex"
check "pak is official" grep -qi 'official' "$WORK/pak.txt"
check "vfs verifies" "$native/tarnarc" vfs-verify "$inst/data/world.vfs"
rm -rf "$WORK/vfs-out" && "$native/tarnarc" vfs-extract "$inst/data/world.vfs" "$WORK/vfs-out" >/dev/null 2>&1
check "vfs boat.mdl from the second line" same "$project/updates/vfs-extra/models/boat.mdl" "$WORK/vfs-out/models/boat.mdl"
check "vfs crate.mdl updated" same "$project/updates/vfs/models/crate.mdl" "$WORK/vfs-out/models/crate.mdl"
check "vfs ui/menu.txt added" same "$project/updates/vfs-extra/ui/menu.txt" "$WORK/vfs-out/ui/menu.txt"
check "vfs keeps maps/harbour.bsp" same "$source_root/examples/demo/archives/world.vfs/maps/harbour.bsp" "$WORK/vfs-out/maps/harbour.bsp"

# ---- install log: exactly the files created ----
"$native/tnplog" "$inst/TarnDemo_install.log" >"$WORK/log.txt"
check "install log decodes" test $? -eq 0
lower() { tr '[:upper:]' '[:lower:]'; }
{
  (cd "$inst" && find . -type f ! -name TarnDemo_install.log ! -name TarnDemo_Uninstall.exe | sed 's|^\./|$INSTDIR|; s|/|\\|g')
  # The path variables stand for folders with their trailing backslash.
  echo '$SMPROGRAMSTarn Demo\Tarn Demo.lnk'
  echo '$DESKTOPTarn Demo.lnk'
} | lower | sort >"$WORK/created.txt"
sed -n 's/^file //p' "$WORK/log.txt" | lower | sort >"$WORK/logged.txt"
if diff "$WORK/created.txt" "$WORK/logged.txt" >"$WORK/log-diff.txt"; then pass "install log lists exactly the created files"
else fail "install log differs from the created files:"; cat "$WORK/log-diff.txt"; fi
check "install log records the install folder first" test "$(sed -n 's/^folder //p' "$WORK/log.txt" | head -1)" = "$instdir\\"
check "install log records InstallPath" grep -q 'InstallPath' "$WORK/log.txt"
check "install log records the URL protocol" grep -qi 'tarndemo' <(grep '^registry' "$WORK/log.txt")

# ---- the uninstaller ----
uninstaller="$inst/TarnDemo_Uninstall.exe"
"$native/mksetup" --inspect "$uninstaller" >"$WORK/uninstaller.txt" 2>&1
check "uninstaller is a Windows program" test "$(head -c 2 "$uninstaller")" = "MZ"
check "uninstaller record says IsUninstaller 1" grep -qx 'IsUninstaller: 1' "$WORK/uninstaller.txt"
check "uninstaller holds FINALISE.EXE" grep -q '^"FINALISE.EXE" Group: 0' "$WORK/uninstaller.txt"
check "uninstaller holds its languages" grep -q '^"LANGUAGE-English" Group: 0' "$WORK/uninstaller.txt"
check "uninstaller holds its pages" grep -q '^"Pages.txt" Group: 0' "$WORK/uninstaller.txt"
check "uninstaller has no script" bash -c "! grep -q '^\"CompiledLines\"' '$WORK/uninstaller.txt'"
check "uninstaller entries lost their prefix" bash -c "! grep -q '^\"UNINSTALL_' '$WORK/uninstaller.txt'"
check "SetupInfo comes last" test "$(grep '^"' "$WORK/uninstaller.txt" | tail -1 | cut -d'"' -f2)" = "SetupInfo"

# ---- uninstall ----
run_windows "$instdir\\TarnDemo_Uninstall.exe" -silent -suppressmsgboxes -log 'C:\uninstall.txt'
expect_code 0 "silent uninstall"
for _ in $(seq 1 300); do [ -e "$inst" ] || break; sleep 0.1; done
check "install folder gone (finaliser included)" test ! -e "$inst"
check "InstallPath gone" bash -c "! '$WINE' reg query 'HKLM\\SOFTWARE\\Tarn\\Demo' /v InstallPath /reg:32 >/dev/null 2>&1"
check "URL protocol gone" bash -c "! '$WINE' reg query 'HKCR\\tarndemo' /v 'URL Protocol' >/dev/null 2>&1"
check "uninstall registration gone" bash -c "! '$WINE' reg query '$uninstall_key' /reg:32 >/dev/null 2>&1"
check "start menu shortcut gone" test ! -e "${menu_link:-/none}"
check "desktop shortcut gone" test ! -e "${desktop_link:-/none}"
check "start menu folder gone" test ! -e "$(dirname "${menu_link:-/none/x}")"

# ---- a link inside the install folder ----
# Installed again; then the docs folder is replaced by a link to a folder of
# the user's holding files of the same names. The uninstaller must not delete
# them through the link: it reports each and ends with code 9.
run_windows 'C:\TarnDemoSetup.exe' -silent -suppressmsgboxes -id "$instdir"
expect_code 0 "second silent install"
mkdir -p "$DRIVE_C/Victim"
for name in $(cd "$inst/docs" && ls); do echo "the user's own" >"$DRIVE_C/Victim/$name"; done
rm -rf "$inst/docs" && ln -s "$DRIVE_C/Victim" "$inst/docs"
run_windows "$instdir\\TarnDemo_Uninstall.exe" -silent -suppressmsgboxes -log 'C:\uninstall-link.txt'
expect_code 9 "uninstall with a link inside the install folder"
check "the files behind the link are kept" test "$(cat "$DRIVE_C"/Victim/* | sort -u)" = "the user's own"
check "each is a line of the run log" log_has "$DRIVE_C/uninstall-link.txt" "a link or junction"
check "the installation's other files are removed" test ! -e "$inst/TarnDemo.cfg"
finish
