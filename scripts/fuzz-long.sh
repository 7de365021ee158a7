#!/usr/bin/env bash
# fuzz-long.sh [SECONDS] [BUILD_DIR] [TARGET...]
# Runs every fuzz target (or the ones named) for minutes rather than the
# test suite's seconds, each from its committed corpus, one after the other.
# Findings (crash-*, leak-*, timeout-*, oom-*) are kept in
# BUILD_DIR/fuzz-long/<target>/ with the target's log; new corpus inputs stay
# there too, so the committed corpus is not changed. Run at low priority:
#   nice -n 19 scripts/fuzz-long.sh 300
# Exit code 1 when any target reported a finding.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-300}"
build="$(cd "${2:-$root/build/native}" && pwd)" || exit 2
shift $(( $# > 2 ? 2 : $# ))

corpus_of() {
  case "$1" in
    fuzz_pak_directory|fuzz_vfs_open|fuzz_sound_container) echo "$root/tests/archives/corpus/$1" ;;
    *) echo "$root/tests/fuzz/corpus/$1" ;;
  esac
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/fuzz_*; do
    [ -x "$exe" ] && [ -f "$exe" ] && targets+=("$(basename "$exe")")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build (configure with the native preset)" >&2
  exit 2
fi

failed=0
for target in "${targets[@]}"; do
  work="$build/fuzz-long/$target"
  mkdir -p "$work/new"
  echo "== $target: ${seconds}s"
  # A fixed seed per run keeps a finding reproducible; FUZZ_SEED=0 lets
  # libFuzzer pick one.
  (cd "$work" && "$build/$target" -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -max_len=65536 \
     -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "$work/new" "$(corpus_of "$target")" \
     >"$work/log.txt" 2>&1)
  rc=$?
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)" "$work/log.txt" | sed 's/^/   /'
  findings=$(ls "$work" | grep -E '^(crash|leak|timeout|oom|slow-unit)-' || true)
  if [ $rc -ne 0 ] || [ -n "$findings" ]; then
    failed=1
    echo "   FINDING (exit $rc): ${findings:-see log}; log: $work/log.txt"
    grep -m 5 -E "ERROR|runtime error|SUMMARY" "$work/log.txt" | sed 's/^/   /'
  fi
done
exit $failed
