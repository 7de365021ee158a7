#!/usr/bin/env bash
# The main job: build the example setup with the compiler, install it silently
# under Wine into a fresh Wine prefix, list what was installed (files,
# registry, shortcuts, the patched game archives, the uninstaller), run the
# uninstaller silently and show that nothing is left.
#
#   scripts/run-demo.sh
#
# Builds what it needs: the native compiler and tools (build/native) and the
# Windows setup program and finaliser (build/win64). Every Wine run has a
# time limit; no window is ever shown (-silent -suppressmsgboxes).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
native=build/native
windows=build/win64
limit=${TARN_DEMO_TIMEOUT:-300}

step() { printf '\n=== %s ===\n' "$*"; }

step "build the compiler, the tools and the setup program (a few minutes the first time)"
logs=$root/build/demo-logs
mkdir -p "$logs"
# The build's own output goes to a log; when a step fails its end is shown.
quietly() {
  "$@" >>"$logs/build.log" 2>&1 || { tail -40 "$logs/build.log"; echo "build failed: $* (whole output: $logs/build.log)"; exit 1; }
}
: >"$logs/build.log"
[ -f "$native/build.ninja" ] || quietly cmake --preset native
quietly cmake --build "$native" --target mksetup tarnarc tnplog tnpinspect
[ -f "$windows/build.ninja" ] || quietly cmake --preset win64
quietly cmake --build "$windows" --target setup finaliser

step "compile the demo setup"
setup_exe=$native/demo/TarnDemoSetup.exe
TARN_NATIVE=$native TARN_WINDOWS=$windows scripts/demo.sh "$setup_exe" | sed -n '1,8p'

step "a fresh Wine prefix"
export WINEPREFIX=$root/build/demo-wine
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY
wine=/usr/lib/wine/wine64
/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
scripts/wine-prefix.sh up "$WINEPREFIX"
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
drive_c=$WINEPREFIX/drive_c
instdir='C:\Games\Tarn Demo'
inst=$drive_c/Games/Tarn\ Demo
rm -f "$logs"/*-run.log
cp "$setup_exe" "$drive_c/TarnDemoSetup.exe"

step "install silently: TarnDemoSetup.exe -silent -suppressmsgboxes -log ... -id \"$instdir\""
set +e
timeout "$limit" "$wine" 'C:\TarnDemoSetup.exe' -silent -suppressmsgboxes -log 'C:\install-run.log' -id "$instdir"
code=$?
set -e
cp "$drive_c/install-run.log" "$logs/" 2>/dev/null || true
echo "exit code $code (run log: $logs/install-run.log)"
if [ "$code" -ne 0 ]; then tail -20 "$logs/install-run.log" 2>/dev/null; exit 1; fi

step "installed files"
(cd "$inst" && find . -type f | sort | sed 's|^\./||')

# The setup program writes HKLM in the 32-bit view (both builds).
view() { case "$1" in HKLM*) echo /reg:32 ;; esac; }

step "registry"
for key in 'HKLM\SOFTWARE\Tarn\Demo' 'HKCR\tarndemo' 'HKCR\tarndemo\shell\open\command' \
           'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Tarn Demo'; do
  "$wine" reg query "$key" $(view "$key") 2>/dev/null | tr -d '\r' | sed '/^$/d' || echo "$key: missing"
done

step "shortcuts"
find "$drive_c/users" -name 'Tarn Demo*.lnk' | sed "s|$drive_c/|C:/|"

step "patched archives"
echo "data\\game.pak:"; "$native/tarnarc" pak-list "$inst/data/game.pak"
echo "data\\world.vfs:"; "$native/tarnarc" vfs-list "$inst/data/world.vfs"

step "install log and uninstaller"
"$native/tnplog" "$inst/TarnDemo_install.log"
ls -l "$inst/TarnDemo_Uninstall.exe"

step "uninstall silently: TarnDemo_Uninstall.exe -silent -suppressmsgboxes -log ..."
set +e
timeout "$limit" "$wine" "$instdir\\TarnDemo_Uninstall.exe" -silent -suppressmsgboxes -log 'C:\uninstall-run.log'
code=$?
set -e
cp "$drive_c/uninstall-run.log" "$logs/" 2>/dev/null || true
echo "exit code $code (run log: $logs/uninstall-run.log)"
[ "$code" -eq 0 ] || { tail -20 "$logs/uninstall-run.log" 2>/dev/null; exit 1; }
# The finaliser removes the uninstaller once its process has ended.
for _ in $(seq 1 100); do [ -e "$inst" ] || break; sleep 0.1; done

step "what is left"
left=0
if [ -e "$inst" ]; then echo "left: $instdir"; find "$inst"; left=1; fi
# The uninstaller removes the values it logged, never the keys that held
# them (another program may keep values there); only the uninstall entry's
# own key goes.
for value in 'HKLM\SOFTWARE\Tarn\Demo|/v InstallPath' 'HKCR\tarndemo|/v URL Protocol' \
             'HKCR\tarndemo|/ve' 'HKCR\tarndemo\shell\open\command|/ve'; do
  key=${value%%|*}; query=${value#*|}
  if [ "$query" = /ve ]; then args=(/ve); else args=(/v "${query#/v }"); fi
  if "$wine" reg query "$key" "${args[@]}" $(view "$key") 2>/dev/null | tr -d '\r' | grep -v '(value not set)' | grep -q 'REG_SZ'; then
    echo "left: $key ${args[*]}"; left=1
  fi
done
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Tarn Demo'
if "$wine" reg query "$uninstall_key" /reg:32 >/dev/null 2>&1; then echo "left: $uninstall_key"; left=1; fi
if find "$drive_c/users" -name 'Tarn Demo*.lnk' | grep -q .; then echo "left: shortcuts"; left=1; fi
[ "$left" -eq 0 ] && echo "nothing: the folder, the registry values, the uninstall entry and the shortcuts are gone"
exit "$left"
