#!/usr/bin/env bash
# A signed setup: the demo is built by the native mksetup with a --finalize
# command that signs it (osslsigncode, with a throw-away certificate made
# here), the signature verifies, the package is still found behind the
# certificate table, and the signed program runs under Wine: the real setup
# program installs the demo silently and refuses another package named on its
# command line; before it exists, the launchers'
# stand-in shows the signed program starts.
#
#   signed_e2e.sh STUB NATIVE_BUILD_DIR WORK
#
# STUB is setup.exe (or the stand-in); NATIVE_BUILD_DIR holds mksetup.
stub=$1 native=$2 WORK=$3
source "$(dirname "$0")/e2e_lib.sh"
source_root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in osslsigncode openssl; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/install-deps.sh)"; exit 77; }
done
[ -x "$native/mksetup" ] || { echo "skipped: $native/mksetup not built (build the native preset first)"; exit 77; }
rm -rf "$WORK" && mkdir -p "$WORK"

# The demo project (archives, finaliser) as the demo script assembles it.
TARN_NATIVE=$native TARN_WINDOWS=$(dirname "$stub") "$source_root/scripts/demo.sh" "$WORK/demo/unsigned.exe" \
  >"$WORK/compile.txt" 2>&1 || { cat "$WORK/compile.txt"; exit 1; }
project=$WORK/demo/project

# A throw-away code-signing certificate.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tarn Test Publisher" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$WORK/key.pem" -out "$WORK/cert.pem" >/dev/null 2>&1 \
  || { echo "openssl could not make a certificate"; exit 1; }

signed="$WORK/Tarn Demo Signed.exe"
sign="osslsigncode sign -certs \"$WORK/cert.pem\" -key \"$WORK/key.pem\" -n \"Tarn Demo\" -in \"\$0\" -out \"\$0.signed\""
"$native/mksetup" -r "$project" --stub "$stub" -o "$signed" \
  --finalize "sh -c '$sign && mv \"\$0.signed\" \"\$0\"' %1" "$project/setup.tss" >"$WORK/sign.txt" 2>&1
CODE=$?
expect_code 0 "build and sign"
check "the signature verifies" osslsigncode verify -CAfile "$WORK/cert.pem" -in "$signed"
check "the package is found behind the certificate table" \
  sh -c "'$native/mksetup' --inspect '$signed' | grep -q CompiledLines"

fresh_prefix
cp "$signed" "$DRIVE_C/signed.exe"
if [ "$(basename "$stub")" = setup.exe ]; then
  run_windows 'C:\signed.exe' -silent -suppressmsgboxes -log 'C:\install.txt' -id 'C:\Games\Tarn Demo'
  expect_code 0 "signed setup installs silently"
  check "run log ends with the exit code" log_has "$DRIVE_C/install.txt" "Exit code: 0"
  check "a game file is installed" test -f "$DRIVE_C/Games/Tarn Demo/TarnDemo.cfg"
  # Another package named on the command line would run under the
  # publisher's signature: refused.
  cp "$WORK/demo/unsigned.exe" "$DRIVE_C/other.exe"
  run_windows 'C:\signed.exe' 'C:\other.exe' -silent -suppressmsgboxes -log 'C:\other.txt' -id 'C:\Games\Other'
  expect_code 1 "signed setup with another package file"
  check "the refusal is in the run log" log_has "$DRIVE_C/other.txt" "installs only the package it carries"
  check "nothing of the other package is installed" test ! -e "$DRIVE_C/Games/Other"
else
  run_windows 'C:\signed.exe' started
  expect_code 0 "the signed stand-in starts"
  check "the signed stand-in ran" test -f "$DRIVE_C/received.txt"
fi
finish
