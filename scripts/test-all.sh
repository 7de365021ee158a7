#!/usr/bin/env bash
# Builds every preset and runs every test: the native unit tests, the
# cross-checks, the fuzz smoke runs (about 30 s per target) and the Windows
# tests under Wine. The i686 build is compiled and linked only: this kernel
# cannot run 32-bit programs.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"

step() { printf '\n=== %s ===\n' "$*"; }

for preset in native win64 win32; do
  step "configure and build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
done

step "native tests"
ctest --preset native -j "$JOBS"

step "win64 tests under Wine"
ctest --preset win64

step "all tests passed"
