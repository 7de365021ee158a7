#!/usr/bin/env bash
# A DLL planted beside a Windows program (a Downloads folder holding a
# "version.dll") or in the folder it is started from must never be loaded:
# the programs run elevated. Each program is started from a folder that
# holds the probe DLL under the names of libraries it or the system loads on
# its behalf, with Wine told to prefer a native copy of each (as Windows
# would load one it finds on the search path); the probe leaves a marker
# file when it is loaded.
#
#   planted_library_test.sh PROBE_DLL WORK PROGRAM [ARGS...]
set -uo pipefail
probe=$1 work=$2; shift 2
program=$1; shift
# Not planted: imm32 and version, which Wine's own user32 and advapi32 import
# (Windows takes imm32 from its known DLLs, and its advapi32 does not import
# version), so under Wine they would be found before the program runs.
names="msimg32 riched20 msftedit uxtheme dwmapi cryptbase profapi userenv propsys usp10 winmm wininet
       dbghelp sspicli bcrypt"
rm -rf "$work"
mkdir -p "$work/app"
cp "$program" "$work/app/"
overrides=""
for name in $names; do
  cp "$probe" "$work/app/$name.dll"
  overrides="$overrides${overrides:+,}$name"
done
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;$overrides=n,b"
export WINEDEBUG=-all
(cd "$work/app" && timeout 120 "${TARN_WINE:-/usr/lib/wine/wine64}" "./$(basename "$program")" "$@" </dev/null \
   >/dev/null 2>&1)
code=$?
# The prefix's services (the desktop among them) were started with the
# overrides above; they end with the run, so the next program of the prefix
# starts them afresh with its own.
"${WINESERVER:-/usr/lib/wine/wineserver}" -k >/dev/null 2>&1
"${WINESERVER:-/usr/lib/wine/wineserver}" -w >/dev/null 2>&1
echo "$(basename "$program") $*: exit code $code (the run's outcome does not matter here)"
loaded=$(cd "$work/app" && ls ./*.loaded 2>/dev/null)
if [ -n "$loaded" ]; then
  echo "FAIL: planted DLLs were loaded: $(echo "$loaded" | sed 's|^\./||; s|\.loaded$||' | tr '\n' ' ')"
  exit 1
fi
echo "ok: no planted DLL was loaded ($(echo $names | wc -w) names)"
