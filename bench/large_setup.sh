#!/usr/bin/env bash
# A setup of more than 4 GiB: generated game data of the usual kinds (video
# and sound that do not compress, texture archives that compress by half,
# thousands of small scripts and configs), built with the compiler's default
# volume choice, installed silently under Wine. Prints the build, the
# volumes, the install's wall time, MiB/s, the setup program's peak memory,
# and the ratio to "cp -r" of the same tree.
#
#   bench/large_setup.sh [GIB]        GIB: payload size in GiB (default 5)
#
# Environment: WORK (scratch folder, default build/bench-large; needs about
# three times the payload in free space), KEEP=1 keeps the payload, the setup
# and the installed copy.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source bench/bench_common.sh
gib=${1:-5}

prepare_bench "$root/build/bench-large" "mksetup tnpinspect" "setup finaliser"

# ---- the payload ----
payload=$work/payload
if [ ! -f "$payload/.made-$gib" ]; then
  rm -rf "$payload"
  python3 - "$payload" "$gib" <<'PY'
import os, random, sys
root, gib = sys.argv[1], float(sys.argv[2])
total = int(gib * (1 << 30))
rng = random.Random(2026)
os.makedirs(root, exist_ok=True)
def write(name, size, kind):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    block = 1 << 20
    with open(path, "wb") as f:
        left = size
        while left > 0:
            n = min(block, left)
            if kind == "noise":          # video, sound: already compressed
                f.write(os.urandom(n))
            elif kind == "texture":      # half noise, half repeated texels
                half = n // 2
                texel = bytes(rng.randrange(256) for _ in range(64))
                f.write(os.urandom(half) + (texel * ((n - half) // 64 + 1))[: n - half])
            else:                        # scripts, configs: text
                words = [b"spawn ", b"entity ", b"origin 0 0 64 ", b"model props/crate ", b"\r\n"]
                text = b"".join(rng.choice(words) for _ in range(n // 6 + 1))
                f.write(text[:n])
            left -= n
# 45 % video, 25 % sound, 25 % textures, 5 % small text files.
write("video/intro.bik", int(total * 0.30), "noise")
write("video/ending.bik", int(total * 0.15), "noise")
write("sound/music.bank", int(total * 0.25), "noise")
write("textures/world.pak", int(total * 0.25), "texture")
small = int(total * 0.05)
count = 2000
for i in range(count):
    write("scripts/m%02d/s%04d.txt" % (i // 100, i), small // count, "text")
open(os.path.join(root, ".made-%s" % sys.argv[2]), "w").close()
PY
fi
payload_mib=$(du -sm --exclude='.made-*' "$payload" | cut -f1)

# ---- the setup ----
script=$work/large.tss
write_bench_script "$script" payload
rm -f "$work"/LargeSetup*
start=$(date +%s.%N)
"$native/mksetup" -r "$resources" --stub "$windows/setup.exe" -o "$work/LargeSetup.exe" "$script" >"$work/compile.txt"
compile_s=$(echo "$start $(date +%s.%N)" | awk '{ printf "%.1f", $2 - $1 }')
shopt -s nullglob
parts=("$work"/LargeSetup.exe "$work"/LargeSetup-*.bin)
setup_bytes=$(stat -c %s "${parts[@]}" | awk '{ n += $1 } END { print n }')
volumes=$((${#parts[@]} - 1))

# ---- Wine ----
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WINE=${WINE64:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-$(dirname "$WINE")/wineserver}
scripts/wine-prefix.sh up "$WINEPREFIX" >/dev/null
trap '"$WINESERVER" -k >/dev/null 2>&1 || true' EXIT
c=$WINEPREFIX/drive_c
rm -rf "$c/dl" "$c/bench"
mkdir -p "$c/dl"
# The setup and its volumes, linked where the installer finds them.
for f in "${parts[@]}"; do ln -f "$f" "$c/dl/$(basename "$f")" 2>/dev/null || cp "$f" "$c/dl/"; done

measure() {  # measure NAME COMMAND...: wall seconds into NAME_s, peak KiB into NAME_kib
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/time.txt" "${@:2}" </dev/null >"$work/last-run.txt" 2>&1 ||
    { echo "failed: ${*:2}" >&2; cat "$work/last-run.txt" >&2; exit 1; }
  end=$(date +%s.%N)
  printf -v "${1}_s" '%s' "$(echo "$start $end" | awk '{ printf "%.1f", $2 - $1 }')"
  printf -v "${1}_kib" '%s' "$(tail -1 "$work/time.txt")"
}
sync
measure install "$WINE" 'C:\dl\LargeSetup.exe' -silent -suppressmsgboxes -log 'C:\dl\run.log' -id 'C:\bench\inst'
installed_mib=$(du -sm "$c/bench/inst" | cut -f1)
rm -rf "$work/copy"
sync
measure copy cp -r "$payload" "$work/copy"
rm -rf "$work/copy"
measure uninstall "$WINE" 'C:\bench\inst\Bench_Uninstall.exe' -silent -suppressmsgboxes

verify_s=$(tr -d '\r' <"$c/dl/run.log" | awk '
  { split($2, t, ":"); s = t[1] * 3600 + t[2] * 60 + t[3] }
  /Package: / && first == "" { first = s }
  /Verified / { last = s }
  END { if (first != "" && last != "") printf "%.1f", last - first; else printf "-" }')

echo "Payload: $payload_mib MiB in $(find "$payload" -type f ! -name '.made-*' | wc -l) files (generated game-like data)"
echo "Setup: $setup_bytes bytes ($(echo "$setup_bytes" | awk '{ printf "%.2f", $1 / 2^30 }') GiB) in LargeSetup.exe and $volumes volume(s); compiled in $compile_s s"
echo "Install (silent, Wine): $install_s s, $(echo "$payload_mib $install_s" | awk '{ printf "%.0f", $1 / $2 }') MiB/s; verification $verify_s s of it; peak memory $((install_kib / 1024)) MiB"
echo "cp -r of the same tree: $copy_s s; install / cp -r: $(echo "$install_s $copy_s" | awk '{ printf "%.2fx", $1 / $2 }')"
echo "Uninstall: $uninstall_s s, peak memory $((uninstall_kib / 1024)) MiB; installed $installed_mib MiB"
if [ "${KEEP:-0}" != 1 ]; then
  rm -rf "$c/bench" "$c/dl" "$work"/LargeSetup*
fi
