#!/usr/bin/env bash
# Builds the script compiler if needed, compiles the example setup
# (examples/demo) and shows what the result holds.
#
#   scripts/demo.sh [output-file]
#
# With a setup program built (build/win32/setup.exe) the package is appended
# to it; otherwise a stand-alone package is written, which the setup program
# takes as its first argument.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build/native
out=${1:-$build/demo/TarnDemoSetup.exe}

# Configure once; the build is incremental, so a changed compiler is rebuilt.
[ -f "$build/build.ninja" ] || cmake --preset native -B "$build" >/dev/null
cmake --build "$build" --target mksetup >/dev/null
mkdir -p "$(dirname "$out")"

stub_args=(--package-only)
for stub in build/win32/setup.exe build/win64/setup.exe; do
  if [ -f "$stub" ]; then
    stub_args=(--stub "$stub")
    break
  fi
done

"$build/mksetup" -r "$root/examples/demo" "${stub_args[@]}" -o "$out" "$root/examples/demo/setup.tss"
"$build/mksetup" --inspect "$out"
