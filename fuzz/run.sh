#!/usr/bin/env bash
# A bounded fuzz campaign: builds the libFuzzer targets with the "fuzz" preset and runs every
# target under fuzz/ (each <Name>Fuzz.cpp is the target <name>_fuzz with the corpus
# fuzz/corpus/<name>) at the same time, for SECONDS each, over its seed corpus.
#
#   fuzz/run.sh SECONDS [NAME...]      e.g.  fuzz/run.sh 600        fuzz/run.sh 60 api reader
#
# Environment:
#   ARBEL_FUZZ_BUILD_DIR  build folder (default: build-fuzz, the preset's own)
#   ARBEL_FUZZ_FINDINGS   where the campaign writes (default: fuzz/findings); per target a folder
#                         with the inputs it found new coverage with (corpus/), its logs, and its
#                         findings (crash-*, leak-*, timeout-*, oom-*)
#   ARBEL_FUZZ_JOBS       processes per target (default 1), sharing the target's corpus
#   ARBEL_FUZZ_SEED       a fixed seed for the fuzzer's choices (default: a new one each run)
#   ARBEL_FUZZ_RUNS       stop each process after this many inputs (default: only the time limit);
#                         with one job and a fixed seed a run is the same on every machine
#
# Prints the executions of every target and exits with 1 when any target has a finding. A
# finding, once fixed, is copied into the target's corpus folder, which the normal test build
# replays (ctest -L fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run.sh SECONDS [NAME...]}
shift
build=${ARBEL_FUZZ_BUILD_DIR:-build-fuzz}
findings=${ARBEL_FUZZ_FINDINGS:-fuzz/findings}
jobs=${ARBEL_FUZZ_JOBS:-1}
extra=()
[ -n "${ARBEL_FUZZ_SEED:-}" ] && extra+=(-seed="$ARBEL_FUZZ_SEED")
[ -n "${ARBEL_FUZZ_RUNS:-}" ] && extra+=(-runs="$ARBEL_FUZZ_RUNS")

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for source in fuzz/*Fuzz.cpp; do
    stem=$(basename "$source" Fuzz.cpp)
    names+=("${stem,,}")
  done
fi

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target "${names[@]/%/_fuzz}"

pids=()
for name in "${names[@]}"; do
  out="$findings/$name"
  mkdir -p "$out/corpus"
  for ((job = 0; job < jobs; job++)); do
    "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 "${extra[@]}" \
      -artifact_prefix="$out/" "$out/corpus" "fuzz/corpus/$name" >"$out/log-$job.txt" 2>&1 &
    pids+=($!)
  done
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done

printf '%-12s %14s %10s %9s\n' target executions seconds findings
for name in "${names[@]}"; do
  out="$findings/$name"
  runs=0
  for log in "$out"/log-*.txt; do
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    runs=$((runs + ${n:-0}))
  done
  found=$(find "$out" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | wc -l)
  [ "$found" -gt 0 ] && status=1
  printf '%-12s %14d %10d %9d\n' "$name" "$runs" "$((seconds * jobs))" "$found"
done
exit $status
