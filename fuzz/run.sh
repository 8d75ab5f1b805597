#!/usr/bin/env bash
# Builds the fuzz targets and runs each one for a bounded time, starting from
# its committed seed corpus (left unchanged: new inputs go to a scratch folder).
#
#   fuzz/run.sh [SECONDS]    default 20 seconds per target
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)"

for target in options_fuzz text_fuzz exit_code_fuzz drel_id_fuzz case_fuzz; do
  scratch=$(mktemp -d)
  echo "== fuzzing $target for ${seconds}s"
  # A finding ends the run with a non-zero status and leaves the input in
  # build-fuzz/<target>-crash-*.
  status=0
  build-fuzz/fuzz/$target -max_total_time="$seconds" -artifact_prefix="build-fuzz/$target-" "$scratch" "fuzz/corpus/$target" \
    >"$scratch.log" 2>&1 || status=$?
  grep -E "^(Done|INFO: seed corpus)|ERROR|SUMMARY|Test unit written" "$scratch.log" || true
  rm -rf "$scratch" "$scratch.log"
  [ "$status" -eq 0 ] || { echo "fuzz: $target found a failing input (status $status)"; exit 1; }
done
