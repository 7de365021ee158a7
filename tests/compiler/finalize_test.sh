#!/usr/bin/env bash
# finalize_test.sh MKSETUP DEMO WORK
# mksetup --finalize: the command sees the finished output as one argument
# whatever its name holds, and a failing or missing command fails the build
# and leaves no output.
set -uo pipefail
mksetup=$1 demo=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
status=0
fail() { echo "FAIL: $*"; status=1; }
build() { "$mksetup" --package-only -r "$demo" -o "$1" --finalize "$2" "$demo/setup.tss" >"$work/log" 2>&1; }

# Names with blanks, quotes and a shell's special characters reach the
# command as one argument, in every word they appear in.
for name in 'plain.pkg' 'with blank.pkg' "it's \"quoted\" \$HOME;x.pkg"; do
  out="$work/$name"
  if ! build "$out" "cp %1 %1.copy"; then fail "cp on '$name'"; cat "$work/log"; continue; fi
  cmp -s "$out" "$out.copy" || fail "the copy of '$name' differs or is missing"
done
# A quoted part of the command stays one word.
build "$work/q.pkg" "sh -c 'cp \"\$0\" \"\$0.again\"' %1" || fail "quoted script"
[ -f "$work/q.pkg.again" ] || fail "quoted script did not run"

# Failures: a command that fails, one that cannot be started.
for command in "false" "sh -c 'exit 3'" "no-such-program-anywhere %1"; do
  rm -f "$work/f.pkg"
  if build "$work/f.pkg" "$command"; then fail "'$command' did not fail the build"; fi
  [ -e "$work/f.pkg" ] && fail "'$command' left the output behind"
  grep -q "finalize command failed" "$work/log" || { fail "no message for '$command'"; cat "$work/log"; }
done
# An unclosed quote is a usage error before anything is built.
"$mksetup" --package-only -r "$demo" -o "$work/u.pkg" --finalize "cp '%1" "$demo/setup.tss" >/dev/null 2>&1
[ $? -eq 2 ] || fail "unclosed quote is not a usage error"
[ -e "$work/u.pkg" ] && fail "unclosed quote built something"
[ $status -eq 0 ] && echo "finalize: all cases passed"
exit $status
