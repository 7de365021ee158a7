#!/usr/bin/env bash
# fuzz-smoke.sh FUZZER CORPUS_DIR [SECONDS]
# Runs a fuzz target for a short while from its committed seed corpus. New
# inputs go to a scratch folder so the committed corpus stays as it is.
set -euo pipefail
fuzzer="$1"
corpus="$2"
seconds="${3:-30}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
# A fixed seed keeps the run reproducible; FUZZ_SEED=0 lets libFuzzer pick one.
"$fuzzer" -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 "$scratch" "$corpus" 2>&1 | tail -n 60
