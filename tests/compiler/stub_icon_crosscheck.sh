#!/usr/bin/env bash
# stub_icon_crosscheck.sh MKSETUP_EXE STUB_ICON_SYSTEM_EXE STUB NATIVE_MKSETUP DEMO WORK
#
# The page set's icon on a setup program, three ways: mksetup.exe under Wine,
# the native mksetup (when it was built) and the platform's resource update
# functions. The icon groups and images must extract identically, and the
# setups mksetup wrote must still start and run.
set -euo pipefail
mksetup_exe=$1 reference_tool=$2 stub=$3 native_mksetup=$4 demo=$5 work=$6
wine_run="$(dirname "$0")/../../scripts/wine-run.sh"
icon="$demo/layout/DemoInstall/icon.ico"
rm -rf "$work" && mkdir -p "$work"/{reference,windows,native}

cp "$stub" "$work/reference/setup.exe"
"$wine_run" "$reference_tool" "$work/reference/setup.exe" "$icon"
"$wine_run" "$mksetup_exe" --werror -r "$demo" --stub "$stub" -o "$work/windows/setup.exe" "$demo/setup.tss" >/dev/null
builds=(windows)
if [ -x "$native_mksetup" ]; then
  "$native_mksetup" --werror -r "$demo" --stub "$stub" -o "$work/native/setup.exe" "$demo/setup.tss" >/dev/null
  builds+=(native)
else
  echo "note: no native mksetup at $native_mksetup; checking the Windows build alone"
fi

# The icon resources a program holds in the neutral language (where the new
# icon goes): one line per resource (type, name, language, size), then each
# resource's bytes into a folder. (Wine's resource update keeps the group it
# was told to delete, so the old group is checked apart, below.)
icons() {
  local program=$1 into=$2
  mkdir -p "$into"
  wrestool -l "$program" | grep -E -- '--type=(3|14) .*--language=0 ' | sed -E 's/ \[.*size=([0-9]+)\]/ \1/' | tr -d "'" | sort > "$into/list"
  while read -r type name language size; do
    wrestool -x --raw "$type" "$name" "$language" "$program" > "$into/${type#--type=}-${name#--name=}-${language#--language=}"
  done < "$into/list"
}

icons "$work/reference/setup.exe" "$work/reference/icons"
grep -q "MAINICON" "$work/reference/icons/list" || { echo "the reference has no MAINICON group"; exit 1; }
status=0
for build in "${builds[@]}"; do
  icons "$work/$build/setup.exe" "$work/$build/icons"
  if ! diff -r "$work/reference/icons" "$work/$build/icons"; then
    echo "FAIL: icons written by the $build mksetup differ from the platform's"
    status=1
  fi
  if wrestool -l "$work/$build/setup.exe" | grep -E -- "--type=14 .*--language=[1-9]"; then
    echo "FAIL: the $build mksetup left an old icon group"
    status=1
  fi
  # The stand-in reports its arguments beside itself and ends with 0.
  if ! (cd "$work/$build" && timeout 120 "$wine_run" setup.exe started && grep -q '^started$' received.txt); then
    echo "FAIL: the setup written by the $build mksetup does not run"
    status=1
  fi
done
[ $status -eq 0 ] && echo "icons identical for: reference ${builds[*]}"
exit $status
