#!/usr/bin/env bash
# The Windows build of mksetup with a folder name and script paths outside
# ASCII (Windows-1252 characters): on its command line, in the script, and as
# a package entry name.
#   cp1252_paths.sh MKSETUP_EXE WORK_FOLDER [RUNNER...]
set -euo pipefail
exe=$1
work=$2
shift 2
rm -rf "$work"
project="$work/José"
mkdir -p "$project/data/Café"
printf 'coffee' >"$project/data/Café/crème.txt"
# The script in the code page: "Café" is 43 61 66 E9.
printf 'name "Caf\xe9"\r\nfile "data\\Caf\xe9\\"\r\n' >"$project/setup.tss"
"$@" "$exe" -q --package-only -o "$project/out.pkg" "$project/setup.tss"
listing=$("$@" "$exe" --inspect "$project/out.pkg")
echo "$listing"
# The entry name is the code page's "crème.txt" (E8 for è); the listing
# prints names as UTF-8 (C3 A8).
printf '%s' "$listing" | grep -q $'"cr\xc3\xa8me.txt"' || { echo "entry crème.txt missing" >&2; exit 1; }
if printf '%s' "$listing" | grep -q $'\xe8'; then echo "code page byte in the listing" >&2; exit 1; fi
