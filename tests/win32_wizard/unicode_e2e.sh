#!/usr/bin/env bash
# Folders and file names in any language, for real under Wine: a setup whose
# payload holds Japanese, Cyrillic, Greek and emoji names is installed
# silently into C:\Игры\Tarn, C:\ゲーム\テスト and C:\Ελληνικά, and once with
# its window (the folder typed into the folder page). Each installation must
# hold the payload byte for byte, the registry value and the shortcut must
# hold the folder exactly, and the uninstaller must leave nothing of it.
#
#   unicode_e2e.sh SETUP_EXE NATIVE_BUILD_DIR WORK DRIVER_EXE
setup_exe=$1 native=$2 WORK=$3 driver=$4
source "$(dirname "$0")/../e2e/e2e_lib.sh"
source_root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in mksetup tarnarc tnplog; do
  [ -x "$native/$tool" ] || { echo "skipped: $native/$tool not built (build the native preset first)"; exit 77; }
done
mkdir -p "$WORK"
# The demo's page sets and languages serve as the setup's resources.
TARN_NATIVE=$native TARN_WINDOWS=$(dirname "$setup_exe") "$source_root/scripts/demo.sh" "$WORK/demo/demo.exe" \
  >"$WORK/compile.txt" 2>&1 || { cat "$WORK/compile.txt"; exit 1; }
rm -rf "$WORK/payload"
mkdir -p "$WORK/payload/ゲーム" "$WORK/payload/Игры/сохранения" "$WORK/payload/Ελληνικά" "$WORK/payload/emoji 🎮"
printf 'テスト' >"$WORK/payload/ゲーム/テスト.txt"
head -c 70000 /dev/urandom >"$WORK/payload/Игры/сохранения/слот 1.dat"
printf 'αρχείο' >"$WORK/payload/Ελληνικά/αρχείο.txt"
printf 'save' >"$WORK/payload/emoji 🎮/save 🎮.dat"
printf 'plain' >"$WORK/payload/plain.txt"
cat >"$WORK/unicode.tss" <<'TSS'
name "Юникод Tarn"
shortname "UnicodeTarn"
installdir "C:\Games\Unicode"
changelog changes.rtf
pages DemoInstall
language English
prefix Uni
uninstallpages DemoUninstall
uninstalllanguage English
file payload\
createdirectory "$INSTDIR\Пусто"
createdirectory "$INSTDIR\Удалить\внутри"
rmdir "$INSTDIR\Удалить" 1
copyfile "$INSTDIR\ゲーム\テスト.txt" "$INSTDIR\Копия\テスト (2).txt"
writeregstr HKCU "Software\Tarn\Юникод" Папка "$INSTDIR"
createshortcut "$DESKTOP\Игра.lnk" "$INSTDIR\ゲーム\テスト.txt" "" "$INSTDIR\Ελληνικά"
TSS
cp "$WORK/demo/project/changes.rtf" "$WORK/changes.rtf"
cp "$(dirname "$setup_exe")/finaliser.exe" "$WORK/demo/project/layout/DemoUninstall/FINALISE.EXE" 2>/dev/null || true
"$native/mksetup" -r "$WORK/demo/project" --stub "$setup_exe" -o "$WORK/UnicodeSetup.exe" "$WORK/unicode.tss" \
  >>"$WORK/compile.txt" 2>&1 || { cat "$WORK/compile.txt"; exit 1; }
"$native/mksetup" --inspect "$WORK/UnicodeSetup.exe" >"$WORK/listing.txt" 2>&1
check "the package holds its texts as UTF-8" grep -q '^Version: 2' "$WORK/listing.txt"

# A virtual display of our own for the run with the window.
virtual_display 191 240
fresh_prefix
trap '"$WINESERVER" -k >/dev/null 2>&1 || true; kill "$XVFB" 2>/dev/null' EXIT
cp "$WORK/UnicodeSetup.exe" "$DRIVE_C/UnicodeSetup.exe"
mkdir -p "$DRIVE_C/driver"
cp "$driver" "$DRIVE_C/driver/wizard_driver.exe"
(cd "$WORK/payload" && find . -type f -print0 | sort -z | xargs -0 md5sum) >"$WORK/payload.md5"

# The registry key as the system exports it (UTF-16), as UTF-8 lines.
registry_text() {
  rm -f "$WORK/key.reg"
  "$WINE" reg export 'HKCU\Software\Tarn\Юникод' 'C:\key.reg' /y >/dev/null 2>&1
  [ -f "$DRIVE_C/key.reg" ] && python3 -c 'import sys; print(open(sys.argv[1], "rb").read().decode("utf-16").replace("\r", ""))' "$DRIVE_C/key.reg"
  rm -f "$DRIVE_C/key.reg"
}
# The .lnk names its target and working folder in UTF-16.
link_holds() {  # link_holds LINK TEXT
  python3 -c 'import sys; sys.exit(0 if sys.argv[2].encode("utf-16-le") in open(sys.argv[1], "rb").read() else 1)' "$1" "$2"
}
host_folder() { printf '%s' "$DRIVE_C/${1#C:\\}" | tr '\\' '/'; }

installed() {  # installed WINDOWS_FOLDER LABEL
  local folder=$1 label=$2 inst
  inst=$(host_folder "$folder")
  check "$label: the payload byte for byte" bash -c "cd '$inst' && md5sum --quiet -c '$WORK/payload.md5'"
  check "$label: the empty folder" test -d "$inst/Пусто"
  check "$label: copyfile" cmp -s "$inst/ゲーム/テスト.txt" "$inst/Копия/テスト (2).txt"
  check "$label: rmdir" test ! -e "$inst/Удалить"
  check "$label: the install log and the uninstaller" test -f "$inst/Uni_install.log" -a -f "$inst/Uni_Uninstall.exe"
  "$native/tnplog" "$inst/Uni_install.log" >"$WORK/$label.log.txt" 2>&1
  check "$label: the install log names the folder" grep -qF "$folder" "$WORK/$label.log.txt"
  check "$label: the install log names the files" grep -qF 'сохранения\слот 1.dat' "$WORK/$label.log.txt"
  registry_text >"$WORK/$label.reg.txt"
  local escaped=${folder//\\/\\\\}
  check "$label: the registry value holds the folder" grep -qxF "\"Папка\"=\"$escaped\\\\\"" "$WORK/$label.reg.txt"
  local link
  link=$(find "$DRIVE_C/users" -path '*Desktop/Игра.lnk' | head -1)
  check "$label: the shortcut" test -n "$link"
  # The target lies in the link's item list, one name per item.
  check "$label: the shortcut's target" link_holds "${link:-/none}" "テスト.txt"
  check "$label: the shortcut's working folder" link_holds "${link:-/none}" "$folder\\Ελληνικά"
}

removal_scheduled() {  # the finaliser's last act, right after it removed the folder
  for _ in $(seq 1 50); do
    "$WINE" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations \
      2>/dev/null | grep -q 'TarnFinalise-' && return 0
    sleep 0.1
  done
  return 1
}

uninstalled() {  # uninstalled WINDOWS_FOLDER LABEL
  local folder=$1 label=$2 inst
  inst=$(host_folder "$folder")
  run_windows "$folder\\Uni_Uninstall.exe" -silent -suppressmsgboxes -log "C:\\$label-remove.txt"
  expect_code 0 "$label: uninstall"
  for _ in $(seq 1 100); do [ -e "$inst" ] || break; sleep 0.1; done  # the finaliser's last step
  check "$label: nothing left of the installation" test ! -e "$inst"
  registry_text >"$WORK/$label.after.reg.txt"
  check "$label: the registry value removed" bash -c "! grep -q 'Папка' '$WORK/$label.after.reg.txt'"
  check "$label: the shortcut removed" bash -c "! find '$DRIVE_C/users' -path '*Desktop/Игра.lnk' | grep -q ."
  # The finaliser has its own file and private folder removed at the next restart.
  check "$label: the finaliser's removal is scheduled" removal_scheduled
}

n=0
for folder in 'C:\Игры\Tarn' 'C:\ゲーム\テスト' 'C:\Ελληνικά'; do
  n=$((n + 1))
  run_windows 'C:\UnicodeSetup.exe' -silent -suppressmsgboxes -log "C:\\silent$n.txt" -id "$folder"
  expect_code 0 "silent $folder"
  check "silent $folder: the run log names the folder" grep -qF "Install folder: $folder" "$DRIVE_C/silent$n.txt"
  installed "$folder" "silent$n"
  uninstalled "$folder" "silent$n"
done

# ---- a package of old: its Windows-1252 names and texts install as they read ----
cp "$source_root/tests/data/code_page_setup.pkg" "$DRIVE_C/old.pkg"
cp "$setup_exe" "$DRIVE_C/setup.exe"
run_windows 'C:\setup.exe' 'C:\old.pkg' -silent -suppressmsgboxes -log 'C:\old.txt'
expect_code 0 "the package of old"
old=$(find "$DRIVE_C" -maxdepth 3 -type d -path '*/Jeux/Café Démo' | head -1)
check "the package of old: its folder" test -n "$old"
check "the package of old: its files by their names" test -f "${old:-/none}/Ærø.txt" -a -f "${old:-/none}/Menü/crème brûlée.txt"
check "the package of old: its empty folder" test -d "${old:-/none}/Übung"
"$native/tnplog" "${old:-/none}/Café_install.log" >"$WORK/old.log.txt" 2>&1
check "the package of old: its install log" grep -qF 'file $DESKTOPCafé Démo.lnk' "$WORK/old.log.txt"
# Every entry fits the code page: the log is one of old, without the mark.
check "the package of old: a log without the mark" bash -c "! grep -qF '*UTF-8*' '$WORK/old.log.txt'"
check "the package of old: its shortcut" bash -c "find '$DRIVE_C/users' -path '*Desktop/Café Démo.lnk' | grep -q ."
run_windows 'C:\Program Files (x86)\Jeux\Café Démo\Café_Uninstall.exe' -silent -suppressmsgboxes -log 'C:\old-remove.txt'
expect_code 0 "the package of old: uninstall"
check "the package of old: its files removed" test ! -e "${old:-/none}/Menü" -a ! -e "${old:-/none}/Ærø.txt" -a ! -e "${old:-/none}/Übung"
check "the package of old: its shortcut removed" bash -c "! find '$DRIVE_C/users' -path '*Desktop/Café Démo.lnk' | grep -q ."

# ---- with the window: the folder typed into the folder page ----
folder='C:\Ελληνικά\Παιχνίδι'
timeout "$LIMIT" "$WINE" 'C:\driver\wizard_driver.exe' 'C:\UnicodeSetup.exe' -suppressmsgboxes -- \
  next next "text=Choose the folder to install UnicodeTarn into:" "dir=$folder" "text=$folder" next next finish cancel </dev/null >"$WORK/window.txt" 2>&1
CODE=$?
check "with the window: every step" test "$CODE" -eq 0
check "with the window: exit code 0" test "$(tr -d '\r' <"$WORK/window.txt" | awk '/^exit code:/ { print $3 }')" = 0
installed "$folder" window
uninstalled "$folder" window
sed 's/^/  /' "$WORK/window.txt"
finish
