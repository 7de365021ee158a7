#!/usr/bin/env bash
# Runs the Win32 layer's test of removals through a link on the way: the link
# is made here on the host side (Wine follows host links, not its own), in
# the test prefix's drive C:.
#
#   linked_folder_test.sh TEST_PROGRAM
set -uo pipefail
program=$1
drive_c=$WINEPREFIX/drive_c
base=$drive_c/tarn-linked-$$
rm -rf "$base"
mkdir -p "$base/inside" "$base/outside/empty"
echo victim >"$base/outside/victim.txt"
ln -s "$base/outside" "$base/inside/linked"
TARN_LINKED_FOLDER="C:\\tarn-linked-$$\\inside" "$(dirname "$0")/../../scripts/wine-run.sh" "$program" \
  --gtest_filter='Win32ConfinedRemoval.*' --gtest_brief=1
code=$?
[ -f "$base/outside/victim.txt" ] && [ -d "$base/outside/empty" ] || { echo "FAIL: the victim was removed"; code=1; }
rm -rf "$base"
exit $code
