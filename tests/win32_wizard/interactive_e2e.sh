#!/usr/bin/env bash
# The demo setup run with its window, driven from outside on a virtual
# display: it must install exactly what the silent run installs (files,
# registry values, install log) and its uninstaller, run with its window,
# must remove it again. Pages are walked with Next and Back, the language is
# switched to Deutsch and back, the install folder is typed.
#
#   interactive_e2e.sh SETUP_EXE NATIVE_BUILD_DIR WORK DRIVER_EXE [PLANTED_DLL]
#
# With PLANTED_DLL (tests/win32/planted_library.c), copies of it lie beside
# the setup under the names of the libraries the wizard window loads (rich
# text, common controls, themes), preferred by Wine as Windows would prefer
# a DLL on its search path: none of them may be loaded.
setup_exe=$1 native=$2 WORK=$3 driver=$4 planted=${5:-}
source "$(dirname "$0")/../e2e/e2e_lib.sh"
source_root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in mksetup tarnarc tnplog; do
  [ -x "$native/$tool" ] || { echo "skipped: $native/$tool not built (build the native preset first)"; exit 77; }
done
mkdir -p "$WORK"
demo=$WORK/demo
TARN_NATIVE=$native TARN_WINDOWS=$(dirname "$setup_exe") "$source_root/scripts/demo.sh" "$demo/TarnDemoSetup.exe" \
  >"$WORK/compile.txt" 2>&1 || { cat "$WORK/compile.txt"; exit 1; }

# A virtual display of our own, stopped on the way out with the prefix.
virtual_display 141 190
fresh_prefix
trap '"$WINESERVER" -k >/dev/null 2>&1 || true; kill "$XVFB" 2>/dev/null' EXIT

cp "$demo/TarnDemoSetup.exe" "$DRIVE_C/TarnDemoSetup.exe"
# The driver in a folder of its own: the DLLs below are planted for the setup.
mkdir -p "$DRIVE_C/driver"
cp "$driver" "$DRIVE_C/driver/wizard_driver.exe"
planted_names="riched20 msftedit comctl32 uxtheme dwmapi msimg32 usp10"
if [ -n "$planted" ]; then
  for name in $planted_names; do cp "$planted" "$DRIVE_C/$name.dll"; done
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;${planted_names// /,}=n,b"
fi
instdir='C:\Games\Tarn Demo'
inst="$DRIVE_C/Games/Tarn Demo"
"$WINE" reg add 'HKCU\Software\Tarn\Demo' /v Extras /d 1 /f >/dev/null 2>&1

# What an installation left: every file with its checksum, the registry
# values it wrote, the install log as tnplog prints it. The patched pak is
# compared by its directory: its trailer holds fresh random key bytes.
snapshot() {
  (cd "$inst" && find . -type f ! -name '*install.log' ! -path ./data/game.pak -print0 | sort -z | xargs -0 md5sum) \
    >"$1.files"
  { reg_query 'HKLM\SOFTWARE\Tarn' /s; reg_query 'HKCR\tarndemo' /s
    reg_query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Tarn Demo' /s; } >"$1.registry"
  "$native/tnplog" "$inst/TarnDemo_install.log" >"$1.log" 2>&1
  "$native/tarnarc" pak-list "$inst/data/game.pak" >"$1.pak.txt" 2>&1
}
drive() {  # drive LOGNAME PROGRAM ARGS... -- STEPS...
  local name=$1; shift
  timeout "$LIMIT" "$WINE" 'C:\driver\wizard_driver.exe' "$@" </dev/null >"$WORK/$name.txt" 2>&1
  CODE=$?
  DRIVEN_EXIT=$(tr -d '\r' <"$WORK/$name.txt" | awk '/^exit code:/ { print $3 }')
}

# ---- the reference: silent ----
run_windows 'C:\TarnDemoSetup.exe' -silent -suppressmsgboxes -id "$instdir"
expect_code 0 "silent install"
snapshot "$WORK/silent"
run_windows "$instdir\\TarnDemo_Uninstall.exe" -silent -suppressmsgboxes
expect_code 0 "silent uninstall"
for _ in $(seq 1 100); do [ -e "$inst" ] || break; sleep 0.1; done  # the finaliser's last step
# The parent folder outlived the uninstaller (it held the uninstaller while
# folders were removed); the second run must start from the same state.
rmdir "$DRIVE_C/Games" 2>/dev/null

# ---- with the window ----
en_next='&Next >' en_back='< &Back' de_next='&Weiter >' de_cancel='Abbrechen'
# Screenshots of the real run (docs/screenshots come from here, but for the
# pages of a running script, which the demo passes too fast to catch: those
# come from the wizard window tests, whose runner is held half way): BMP
# files in $WORK/screenshots, made PNG at the end.
shots=$WORK/screenshots
rm -rf "$shots" && mkdir -p "$shots"
shot() { printf 'shot=Z:%s\\%s.bmp' "${shots//\//\\}" "$1"; }
drive install 'C:\TarnDemoSetup.exe' -suppressmsgboxes -- \
  "text=Welcome to Tarn Demo 1.0.1" "button=13:$en_next" "$(shot install-0-welcome)" \
  lang=1 "text=Willkommen bei Tarn Demo 1.0.1" "button=13:$de_next" "button=14:$de_cancel" "button=10:Deutsch" \
  "$(shot install-0-welcome-deutsch)" lang=0 "button=13:$en_next" \
  next "button=12:$en_back" "$(shot install-1-changelog)" back "text=Welcome to Tarn Demo 1.0.1" next \
  next "text=Choose the folder to install Tarn Demo into:" "dir=$instdir" "text=$instdir" "$(shot install-2-installdir)" \
  next dump "$(shot install-3-ready)" next finish "button=14:&Finish" \
  "$(shot install-5-finish)" cancel
check "interactive install: every step" test "$CODE" -eq 0
check "interactive install: exit code 0" test "${DRIVEN_EXIT:-x}" = 0
snapshot "$WORK/interactive"
check "same files as the silent run" cmp -s "$WORK/silent.files" "$WORK/interactive.files"
check "same registry values as the silent run" cmp -s "$WORK/silent.registry" "$WORK/interactive.registry"
check "same install log as the silent run" cmp -s "$WORK/silent.log" "$WORK/interactive.log"
check "same pak directory as the silent run" cmp -s "$WORK/silent.pak.txt" "$WORK/interactive.pak.txt"
check "files were installed" test -s "$WORK/interactive.files"

drive uninstall "$instdir\\TarnDemo_Uninstall.exe" -suppressmsgboxes -- "$(shot uninstall-0-welcome)" next \
  finish "$(shot uninstall-2-finish)" cancel
check "interactive uninstall: every step" test "$CODE" -eq 0
check "interactive uninstall: exit code 0" test "${DRIVEN_EXIT:-x}" = 0
for _ in $(seq 1 100); do [ -e "$inst" ] || break; sleep 0.1; done
check "install folder removed" test ! -e "$inst"
check "registry values removed" bash -c "! '$WINE' reg query 'HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarn Demo' /reg:32 >/dev/null 2>&1"
if [ -n "$planted" ]; then
  check "no DLL planted beside the setup was loaded" bash -c "! ls '$DRIVE_C'/*.dll.loaded 2>/dev/null"
  for marker in "$DRIVE_C"/*.dll.loaded; do
    [ -e "$marker" ] && echo "  $(basename "$marker" .loaded) loaded by: $(tr -d '\r' <"$marker" | tr '\n' ' ')"
  done
fi
for f in install uninstall; do sed 's/^/  /' "$WORK/$f.txt"; done
python3 "$source_root/tests/win32_wizard/bmp_to_png.py" "$shots" >/dev/null 2>&1 || true
check "screenshots of the real run" test -s "$shots/install-3-ready.png"
finish
