#!/usr/bin/env bash
# Builds the example setup (examples/demo) with the compiler and shows what
# it holds.
#
#   scripts/demo.sh [output-file]
#
# The project is assembled in a folder "project" beside the output file
# (build/native/demo/project without one), so nothing generated lands in the
# sources: the game's archives that the script patches (data\game.pak,
# data\world.vfs, made with tarnarc from examples/demo/archives) and the
# finaliser the uninstaller starts at its end (FINALISE.EXE, from the Windows
# build). Outside the build tree, a "project" folder there that this script
# did not make is left alone: the script stops instead.
#
# Environment: TARN_NATIVE (default build/native), TARN_WINDOWS (the Windows
# build holding setup.exe and finaliser.exe; default build/win64, then
# build/win32). Without setup.exe a stand-alone package is written, which the
# setup program takes as its first argument.
set -euo pipefail
caller=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
native=${TARN_NATIVE:-build/native}
out=${1:-$native/demo/TarnDemoSetup.exe}
# An output named relative to where the script was started stays there.
if [ -n "${1:-}" ] && [ "${out#/}" = "$out" ]; then out=$caller/$out; fi

# Configure once; the build is incremental, so a changed compiler is rebuilt.
[ -f "$native/build.ninja" ] || cmake --preset native -B "$native" >/dev/null
cmake --build "$native" --target mksetup tarnarc >/dev/null

windows=${TARN_WINDOWS:-}
if [ -z "$windows" ]; then
  for candidate in build/win64 build/win32; do
    if [ -f "$candidate/setup.exe" ]; then windows=$candidate; break; fi
  done
fi

project=$(dirname "$out")/project
marker=.made-by-tarn-demo
case "$(cd "$(dirname "$out")" 2>/dev/null && pwd)/" in
  "$root"/build/*) ours=1 ;;  # the build tree is this script's to rewrite
  *) ours=0 ;;
esac
if [ -e "$project" ] && [ ! -e "$project/$marker" ] && [ "$ours" = 0 ]; then
  echo "demo.sh: $project exists and was not made by this script; choose an output file in another folder" >&2
  exit 1
fi
rm -rf "$project"
mkdir -p "$project"
touch "$project/$marker"
cp -R examples/demo/. "$project/"
rm -rf "$project/archives"

# The archives of the installed release, before the update.
data=$project/payload/game/data
mkdir -p "$data"
"$native/tarnarc" pak-create "$data/game.pak" examples/demo/archives/game.pak >/dev/null
"$native/tarnarc" vfs-create "$data/world.vfs" >/dev/null
"$native/tarnarc" vfs-add "$data/world.vfs" examples/demo/archives/world.vfs >/dev/null

stub_args=(--package-only)
if [ -n "$windows" ] && [ -f "$windows/setup.exe" ]; then
  stub_args=(--stub "$windows/setup.exe")
fi
if [ -n "$windows" ] && [ -f "$windows/finaliser.exe" ]; then
  cp "$windows/finaliser.exe" "$project/layout/DemoUninstall/FINALISE.EXE"
else
  echo "note: no finaliser.exe in ${windows:-any Windows build}; the uninstaller will leave itself behind" >&2
fi

mkdir -p "$(dirname "$out")"
"$native/mksetup" -r "$project" "${stub_args[@]}" -o "$out" "$project/setup.tss"
"$native/mksetup" --inspect "$out"
