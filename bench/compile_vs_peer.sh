#!/usr/bin/env bash
# Compile time and package size of mksetup next to the peer installer's
# compiler (zlib, not solid) on the shared 200 MiB / 2,000-file payload, in
# interleaved rounds of one run; then the per-file cost of many small files.
# Figures only, no pass or fail.
#
#   bench/compile_vs_peer.sh
#
# Environment: BENCH_PEER (the peer benchmark's folder, default
# ../shared/bench-peer next to the checkout, or /work/shared/bench-peer),
# WORK (scratch, default build/bench), RUNS (3), JOBS (mksetup -j, default
# every core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source bench/bench_common.sh
find_peer_bench
command -v makensis >/dev/null || { echo "makensis not found (Debian package nsis)" >&2; exit 2; }
work=${WORK:-$root/build/bench}
runs=${RUNS:-3}
native=$root/build/native
[ -f "$native/build.ninja" ] || cmake --preset native >/dev/null
cmake --build "$native" --target mksetup >/dev/null
mkdir -p "$work"

generated=$work/payload
[ -d "$generated" ] || python3 "$peer/make_payload.py" "$generated" >/dev/null
payload=$generated
kb=$(python3 "$peer/lib/nsis_lists.py" "$payload" "$work/uninst.nsh")

# The demo's page sets and languages; the payload through a link beside the
# script, so the script names it relatively.
script=$work/bench.tss
ln -sfn "$payload" "$work/payload-link"
write_bench_script "$script" payload-link
jobs=()
[ -n "${JOBS:-}" ] && jobs=(-j "$JOBS")
mksetup=("$native/mksetup" -q "${jobs[@]}" -r "$root/examples/demo" --package-only -o "$work/tarn.pkg" "$script")
nsis=(makensis -V1 -DPAYLOAD="$payload" -DOUTFILE="$work/nsis_zlib.exe" -DUNLIST="$work/uninst.nsh"
      -DPAYLOAD_KB="$kb" "$peer/nsis/bench_zlib.nsi")

div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a / b }'; }
# Wall seconds of one timed run.
timed() { python3 "$peer/lib/timeit.py" -n 1 --warmup 0 --timeout 3600 -- "$@" | awk '$1=="A" && $2=="wall" {print $5}'; }

echo "payload: $(find "$payload" -type f | wc -l) files, $((kb / 1024)) MiB; cores: $(nproc)"
"${nsis[@]}" >/dev/null   # warms the page cache
"${mksetup[@]}"
ours=() theirs=()
for ((r = 1; r <= runs; r++)); do
  t=$(timed "${nsis[@]}"); theirs+=("$t")
  o=$(timed "${mksetup[@]}"); ours+=("$o")
  printf 'round %d: makensis %6.2f s   mksetup %6.2f s   ratio %.3f\n' "$r" "$t" "$o" "$(div "$o" "$t")"
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
ratios=()
for ((r = 0; r < runs; r++)); do ratios+=("$(div "${ours[r]}" "${theirs[r]}")"); done
printf 'median: makensis %.2f s, mksetup %.2f s; mksetup/makensis %.3f (median of rounds)\n' \
  "$(median "${theirs[@]}")" "$(median "${ours[@]}")" "$(median "${ratios[@]}")"
printf 'size: makensis %d bytes, mksetup package %d bytes\n' \
  "$(stat -c %s "$work/nsis_zlib.exe")" "$(stat -c %s "$work/tarn.pkg")"

# Many small files: the cost of one file should not depend on how many.
for count in 2000 20000; do
  small=$work/small-$count
  if [ ! -d "$small/files" ]; then
    mkdir -p "$small/files"
    python3 - "$small/files" "$count" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(count)
words = [b"texture", b"origin", b"light", b"0.75", b"model", b"sound", b"angle", b"door", b"\r\n"]
for i in range(count):
    folder = os.path.join(root, "d%03d" % (i % 200))
    os.makedirs(folder, exist_ok=True)
    size = rng.randint(300, 3000)
    data = b" ".join(rng.choice(words) for _ in range(size // 5))[:size]
    with open(os.path.join(folder, "f%05d.cfg" % i), "wb") as f:
        f.write(data)
PY
    printf 'name Small\nfile files\\\n' >"$small/small.tss"
  fi
  for j in 1 2; do
    t=$(timed "$native/mksetup" -q -j "$j" --package-only -o "$small/out.pkg" "$small/small.tss")
    printf 'small files: %5d files, -j %d: %6.3f s, %6.1f us per file\n' "$count" "$j" "$t" \
      "$(div "$(div "$t" "$count")" 0.000001)"
  done
done
