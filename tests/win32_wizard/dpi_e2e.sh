#!/usr/bin/env bash
# The demo's wizard at 96 and at 144 DPI (150 %, the prefix's LogPixels), on
# a virtual display: the program declares itself DPI-aware, so at 144 DPI the
# form, its buttons and every control of the pages are laid out 1.5 times as
# large (not stretched as a bitmap), and labels that size themselves to their
# text grow with the font, so no text is cut. A third walk starts at 96 DPI
# and is told, as Windows tells a window moved to another monitor, that it is
# now at 144 DPI: from then on it must look as the walk that began at 144.
#
#   dpi_e2e.sh SETUP_EXE NATIVE_BUILD_DIR WORK DRIVER_EXE
setup_exe=$1 native=$2 WORK=$3 driver=$4
source "$(dirname "$0")/../e2e/e2e_lib.sh"
source_root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in mksetup tarnarc; do
  [ -x "$native/$tool" ] || { echo "skipped: $native/$tool not built (build the native preset first)"; exit 77; }
done
mkdir -p "$WORK"
TARN_NATIVE=$native TARN_WINDOWS=$(dirname "$setup_exe") "$source_root/scripts/demo.sh" "$WORK/demo/TarnDemoSetup.exe" \
  >"$WORK/compile.txt" 2>&1 || { cat "$WORK/compile.txt"; exit 1; }
virtual_display 241 290 1280x1024x24

walk() {  # walk DPI [NAME [STEP]]: the pages' controls as the driver dumps them, in $WORK/NAME.txt
  fresh_prefix
  trap '"$WINESERVER" -k >/dev/null 2>&1 || true; kill "$XVFB" 2>/dev/null' EXIT
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  "$WINESERVER" -k >/dev/null 2>&1 || true  # the next program reads the resolution anew
  cp "$WORK/demo/TarnDemoSetup.exe" "$DRIVE_C/TarnDemoSetup.exe"
  mkdir -p "$DRIVE_C/driver" && cp "$driver" "$DRIVE_C/driver/wizard_driver.exe"
  local name=${2:-$1} between=${3:-"text=Welcome to Tarn Demo 1.0.1"}
  timeout "$LIMIT" "$WINE" 'C:\driver\wizard_driver.exe' 'C:\TarnDemoSetup.exe' -suppressmsgboxes -- \
    "text=Welcome to Tarn Demo 1.0.1" dump "$between" dump next dump next \
    "text=Choose the folder to install Tarn Demo into:" dump next dump next finish cancel </dev/null >"$WORK/$name.txt" 2>&1
  CODE=$?
  check "$name: the walk" test "$CODE" -eq 0
}
walk 96
walk 144
walk 96 moved dpichange=144
compare() {
python3 - "$@" <<'PY' || failures=$((failures + 1))
import re, sys
def dumps(path):
    pages, current = [], None
    for line in open(path, encoding="utf-8", errors="replace").read().replace("\r", "").split("\n"):
        m = re.match(r"form: (\d+)x(\d+)$", line)
        if m:
            current = {"form": (int(m[1]), int(m[2])), "controls": []}
            pages.append(current)
        m = re.match(r"control: (\S+) (-?\d+),(-?\d+) (\d+)x(\d+) ?(.*)$", line)
        if m and current is not None:
            current["controls"].append((m[1], *map(int, m.group(2, 3, 4, 5)), m[6]))
    return pages
low, high = dumps(sys.argv[1]), dumps(sys.argv[2])
R = float(sys.argv[3])
if len(sys.argv) > 4:  # from the second dump on
    low, high = low[1:], high[1:]
problems = []
if len(low) != len(high) or not low:
    problems.append("pages dumped: %d at 96 DPI, %d at 144" % (len(low), len(high)))
for n, (a, b) in enumerate(zip(low, high)):
    for k in (0, 1):
        if abs(b["form"][k] - a["form"][k] * R) > 2:
            problems.append("page %d: form %s at 96 DPI, %s at 144" % (n, a["form"], b["form"]))
    if len(a["controls"]) != len(b["controls"]):
        problems.append("page %d: %d controls at 96 DPI, %d at 144" % (n, len(a["controls"]), len(b["controls"])))
        continue
    for c, d in zip(a["controls"], b["controls"]):
        kind, text = c[0], c[5]
        for k, what in ((1, "left"), (2, "top")):
            if abs(d[k] - c[k] * R) > 2:
                problems.append("page %d %s %r: %s %d at 96 DPI, %d at 144" % (n, kind, text, what, c[k], d[k]))
        for k, what in ((3, "width"), (4, "height")):
            if c[k] == 0:
                continue
            ratio = d[k] / c[k]
            # A label sized to its text follows the font, which rounds to
            # whole pixels; everything else is 1.5 times as large.
            slack = 0.2 if kind == "Static" else 2.5 / c[k]
            if abs(ratio - R) > slack:
                problems.append("page %d %s %r: %s %d at 96 DPI, %d at 144" % (n, kind, text, what, c[k], d[k]))
for p in problems:
    print("FAIL: " + p)
ratio = float(sys.argv[3])
print("ok: %d pages, every control %g times as large in %s as in %s" % (len(low), ratio, sys.argv[2], sys.argv[1])
      if not problems else "")
sys.exit(1 if problems else 0)
PY
}
compare "$WORK/96.txt" "$WORK/144.txt" 1.5
# Moved: its first dump is at 96 DPI, the rest as the walk that began at 144.
compare "$WORK/144.txt" "$WORK/moved.txt" 1 from-the-second
finish
