# Shared by the end-to-end tests: a fresh Wine prefix of their own, program
# runs with a time limit, and checks that count failures.
#
# Callers set WORK (a scratch folder) before sourcing.
set -uo pipefail
export WINEPREFIX=$WORK/wineprefix
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY
WINE=${TARN_WINE:-/usr/lib/wine/wine64}
WINESERVER=$(dirname "$WINE")/wineserver
LIMIT=${TARN_E2E_TIMEOUT:-240}
DRIVE_C=$WINEPREFIX/drive_c
failures=0

fresh_prefix() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-prefix.sh" up "$WINEPREFIX" >/dev/null
  trap '"$WINESERVER" -k >/dev/null 2>&1 || true' EXIT
}

# virtual_display FIRST LAST [SCREEN]: a virtual display of the caller's own
# on the first free number from FIRST to LAST (each test keeps to its range);
# sets DISPLAY and XVFB, the server's process to stop on the way out.
virtual_display() {
  local n
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] && continue
    Xvfb ":$n" -screen 0 "${3:-1024x768x24}" -nolisten tcp >/dev/null 2>&1 &
    XVFB=$!
    for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X${n}" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
    return 0
  done
  echo "no free display number"
  exit 1
}

# run_windows PROGRAM ARGS...: runs under Wine with the time limit; sets CODE.
run_windows() {
  timeout "$LIMIT" "$WINE" "$@" </dev/null >/dev/null 2>&1
  CODE=$?
}

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
expect_code() {  # expect_code WANTED DESCRIPTION
  if [ "$CODE" -eq "$1" ]; then pass "$2: exit code $1"; else fail "$2: exit code $CODE, wanted $1"; fi
}
log_has() {  # log_has FILE TEXT: a line of the run log holds TEXT
  grep -qF -- "$2" "$1"
}
# The Windows registry as "reg query" shows it (CR LF removed). HKLM keys
# are read in the 32-bit view, the one the setup program writes (both
# builds); HKCU\Software is the same in both views, HKCR is written natively.
reg_view() { case "$1" in HKLM* | hklm*) echo /reg:32 ;; esac; }
reg_query() { "$WINE" reg query "$@" $(reg_view "$1") 2>/dev/null | tr -d '\r'; }
reg_value() {  # reg_value KEY NAME -> the value's data; "(Default)" names the unnamed value
  local args=(/v "$2")
  [ "$2" = "(Default)" ] && args=(/ve)
  reg_query "$1" "${args[@]}" | awk -F '    ' -v name="$2" '$2 == name { print $4; exit }'
}
finish() {
  if [ "$failures" -eq 0 ]; then echo "all checks passed"; exit 0; fi
  echo "$failures check(s) failed"
  exit 1
}
