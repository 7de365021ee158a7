#!/usr/bin/env bash
# Silent install and uninstall of the shared 200 MiB / 2,000-file payload,
# side by side with the best-known open-source installer, in the peer
# benchmark's second-system slot (../shared/bench-peer/run_nsis.sh). Prints
# the peer's report with our rows and the ratios.
#
#   bench/peer_install.sh [PRESET ...]     PRESET: small | default (default)
#
# Environment: BENCH_PEER (the peer benchmark's folder, default
# ../shared/bench-peer next to the checkout, or /work/shared/bench-peer),
# WORK (its scratch folder, default build/bench-peer), RUNS, SKIP_LZMA (1).
#
# Our setup: the compiler (build/native) packs the payload into a copy of
# build/win64/setup.exe with the demo's page sets and languages; it installs
# with "-silent -suppressmsgboxes -id C:\bench\inst" and its uninstaller runs
# with "-silent -suppressmsgboxes" in place (it returns when done; the
# finaliser it starts removes only the uninstaller file afterwards).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source bench/bench_common.sh
find_peer_bench

# The demo's languages, page sets and finaliser serve as the resources.
prepare_bench "$root/build/bench-peer" "mksetup tarnarc" "setup finaliser"

script=$work/bench.tss
write_bench_script "$script" payload

# The payload is reached through a link beside the script, so the script
# names it relatively.
export B_NAME=tarn
export B_SCRIPT=$script
export B_STUB=$windows/setup.exe
# The whole payload, its Japanese file name included (the package then holds
# its names as UTF-8).
export B_COMPILE="rm -rf $work/payload && ln -sfn {payload} $work/payload && $native/mksetup -r $resources --stub {stub} -o {out} {script} >/dev/null"
# The slot appends a stray "}" to these arguments (its default value's
# braces close the expansion early), so they end in a word the setup ignores.
export B_INSTALL_ARGS='-silent -suppressmsgboxes -id C:\bench\inst -end'
export B_UNINSTALL_EXE=Bench_Uninstall.exe
export B_UNINSTALL_ARGS='-silent -suppressmsgboxes'
export B_EXTRA_FILES='Bench_Uninstall.exe Bench_install.log'
export B_UNINST_KEY=BenchGame
export WORK=$work
export SKIP_LZMA=${SKIP_LZMA:-1}
export WINE64=${WINE64:-/usr/lib/wine/wine64} WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
"$peer/run_nsis.sh" "${@:-default}"
for preset in "${@:-default}"; do
  echo
  echo "== $preset: $work/results_$preset.md"
  grep -iE 'install|uninstall' "$work/results_$preset.md" | grep -iE 'tarn|ratio|/' | head -20 || true
done
