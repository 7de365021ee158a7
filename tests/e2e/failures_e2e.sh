#!/usr/bin/env bash
# Every failure of start-up, triggered for real under Wine: the exact text and
# title appear in the -log file and the program ends with the documented
# exit code. Also the error report: its file, its layout and its message.
#
#   failures_e2e.sh SETUP_EXE NATIVE_BUILD_DIR WORK
setup_exe=$1 native=$2 WORK=$3
source "$(dirname "$0")/e2e_lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$native/tnpwrite" ] || { echo "skipped: $native/tnpwrite not built (build the native preset first)"; exit 77; }
mkdir -p "$WORK/files"
fresh_prefix
c=$DRIVE_C

# A setup: setup.exe with a package of the named entries ("name|file").
make_setup() {
  local out=$1; shift
  local args=()
  for entry in "$@"; do args+=("${entry%%|*}|0|${entry#*|}"); done
  "$native/tnpwrite" "$out" "$setup_exe" "${args[@]}"
}
# One run: expect_box NAME CODE TITLE TEXT [ARGS...] runs C:\NAME.exe silently.
expect_box() {
  local name=$1 code=$2 title=$3 text=$4; shift 4
  rm -f "$c/$name.txt"
  run_windows "C:\\$name.exe" -silent -suppressmsgboxes -log "C:\\$name.txt" "$@"
  expect_code "$code" "$name"
  check "$name: box \"$title\" in the log" log_has "$c/$name.txt" "title \"$title\""
  check "$name: its text in the log" log_has "$c/$name.txt" "text \"$text"
  check "$name: exit code in the log" log_has "$c/$name.txt" "Exit code: $code"
}

f=$WORK/files
python3 "$here/make_record.py" "$f/record"
python3 "$here/make_record.py" "$f/uninstaller-record" --uninstaller --install-dir 'C:\NotInstalled'
python3 "$here/make_record.py" "$f/no-folder-record" --install-dir ''
python3 "$here/make_record.py" "$f/dword-record" --install-dir '' --regkey 1 'Software\TarnFailureTest' Path
printf 'lines' >"$f/lines"
head -c 4096 /dev/urandom >"$f/data"

cp "$setup_exe" "$c/bare.exe"
expect_box bare 1 "Error" "Invalid Setup Header. No Contents or Corrupted Contents."

# The run log's folder is made when missing.
rm -rf "$c/logs"
run_windows 'C:\bare.exe' -silent -suppressmsgboxes -log 'C:\logs\deep\bare.txt'
expect_code 1 "log in a new folder"
check "log in a new folder: written" log_has "$c/logs/deep/bare.txt" "Exit code: 1"

make_setup "$c/corrupt.exe" "SetupInfo|$f/record" "data.bin|$f/data"
# Damage one byte inside the second entry's data (it follows the first).
size=$(stat -c %s "$setup_exe")
record_size=$(stat -c %s "$f/record")
printf 'X' | dd of="$c/corrupt.exe" bs=1 seek=$((size + record_size + 100)) conv=notrunc status=none
expect_box corrupt 1 "Verification Error" 'Error: Verification Failed. Setup is corrupt.\nID: 1 Filename: data.bin'

make_setup "$c/noinfo.exe" "CompiledLines|$f/lines"
expect_box noinfo 1 "Verification Error" "Error: Setup Information Missing. Setup is corrupt"

# Started from a folder whose name the package's code page cannot hold (a
# Cyrillic user name): the program still finds its own package and gets as
# far as its contents.
mkdir -p "$c/Дмитрий"
cp "$c/noinfo.exe" "$c/Дмитрий/noinfo.exe"
rm -f "$c/cyrillic.txt"
run_windows 'C:\Дмитрий\noinfo.exe' -silent -suppressmsgboxes -log 'C:\cyrillic.txt'
expect_code 1 "started from a Cyrillic folder"
check "started from a Cyrillic folder: its package is read" log_has "$c/cyrillic.txt" "Setup Information Missing"

make_setup "$c/nolines.exe" "SetupInfo|$f/record"
expect_box nolines 1 "Verification Error" "Error: Compiled Lines Missing. Setup is corrupt"

make_setup "$c/nolog.exe" "SetupInfo|$f/uninstaller-record"
expect_box nolog 1 "Setup Error" "Error: install log is missing"

make_setup "$c/nofolder.exe" "SetupInfo|$f/no-folder-record" "CompiledLines|$f/lines"
expect_box nofolder 2 "Error" "Error: Registry Key Not Found. Please Install Software"
# A log that cannot be created at all (its folder is a file) ends the program
# before anything else: "cannot start" instead of the folder's code 2.
run_windows 'C:\nofolder.exe' -silent -suppressmsgboxes -log 'C:\nofolder.exe\run.txt'
expect_code 1 "log that cannot be created"

# A registry value that is not a string ends in the error report.
"$WINE" reg add 'HKCU\Software\TarnFailureTest' /v Path /t REG_DWORD /d 1 /f >/dev/null 2>&1
make_setup "$c/report.exe" "SetupInfo|$f/dword-record" "CompiledLines|$f/lines"
temp=$(find "$c/users" -maxdepth 4 -type d \( -path '*AppData/Local/Temp' -o -path '*/users/*/Temp' \) | head -1)
rm -f "$temp"/ErrorLog*.TXT
touch "$temp/ErrorLog0000.TXT"
expect_box report 5 "Error Report" "Unknown Error: "
check "report: the next free number" test -s "$temp/ErrorLog0001.TXT"
check "report: the message names the file" log_has "$c/report.txt" 'ErrorLog0001.TXT" with your bug report'
report=$temp/ErrorLog0001.TXT
check "report: General Info heading" grep -q $'^General Info\r$' "$report"
check "report: Setup Name line" grep -q $'^Setup Name             : Failure Test\r$' "$report"
check "report: ID line" grep -q $'^ID                     : TNPF\r$' "$report"
check "report: Count line" grep -q $'^Count                  : 2\r$' "$report"
check "report: ErrorType Unknown" grep -q $'^ErrorType              : Unknown\r$' "$report"
check "report: Params" grep -q $'^Params                 : -SILENT -SUPPRESSMSGBOXES -LOG C:\\\\REPORT.TXT\r$' "$report"
check "report: ParamCount" grep -q $'^ParamCount             : 4\r$' "$report"
check "report: Windows Info" grep -q $'^Windows Info\r$' "$report"
check "report: memory in MB" grep -qE $'^Physical Memory        : [0-9]+MB\r$' "$report"
check "report: not opened when boxes are suppressed" bash -c "! grep -q '^.*Run: .*ErrorLog' '$c/report.txt'"
finish
