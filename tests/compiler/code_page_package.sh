#!/usr/bin/env bash
# A setup whose names and texts all fit Windows-1252 gives the package of old,
# byte for byte: tests/data/code_page_setup.pkg was written by the compiler
# before texts became Unicode inside it, from tests/data/code_page_setup
# (a script in the code page with accented names, folders and values).
#   code_page_package.sh MKSETUP WORK_FOLDER
set -euo pipefail
mksetup=$1
work=$2
data="$(cd "$(dirname "$0")/../data" && pwd)"
rm -rf "$work"
mkdir -p "$work"
"$mksetup" -q -r "$data/code_page_setup/res" --package-only -o "$work/out.pkg" "$data/code_page_setup/setup.tss" 2>"$work/messages" || {
  cat "$work/messages" >&2
  exit 1
}
cmp "$work/out.pkg" "$data/code_page_setup.pkg" || { echo "the package differs from the one of old" >&2; exit 1; }
echo "code page package unchanged ($(stat -c %s "$work/out.pkg") bytes)"
