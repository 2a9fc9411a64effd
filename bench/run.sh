#!/usr/bin/env bash
# Runs the whole benchmark suite with one command: installs the peers that are missing (Debian
# packages), configures the "bench" preset, builds, generates the settings files and the foreign
# files (once; they are kept in the data folder), runs every benchmark with 5 repetitions,
# measures the memory after opening the largest files and the time of that cold open in one
# process per library (three rounds), and prints the table of medians and ratios (also written to
# results.md in the build folder).
#
#   bench/run.sh                  everything
#   bench/run.sh --quick          one repetition, for a first look
#   ARBEL_BENCH_FILTER=Open bench/run.sh   only the benchmarks whose names match
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${ARBEL_BENCH_BUILD:-$root/build-bench}
export ARBEL_BENCH_DATA=${ARBEL_BENCH_DATA:-$build/bench-data}
repetitions=5
[[ "${1:-}" == "--quick" ]] && repetitions=1

packages=(cmake ninja-build g++ libbenchmark-dev libpugixml-dev libtinyxml2-dev libxml2-dev
          libboost-dev python3)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  ((EUID == 0)) || sudo=sudo
  $sudo apt-get update
  $sudo apt-get install -y "${missing[@]}"
fi

cmake --preset bench -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target arbel_bench arbel_bench_generate arbel_bench_memory

"$build/bench/arbel_bench_generate"

# Each open, flush, release, reload and flush-text benchmark runs in a process of its own, so that
# no library inherits the heap another one left behind; the access, scaling and value benchmarks run a process per family
# (the access benchmarks share the trees they load).
results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results"
run_benchmarks() {
  "$build/bench/arbel_bench" \
    --benchmark_filter="$1" \
    --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$2.json" \
    --benchmark_out_format=json
}
escape() { printf '%s' "$1" | sed 's/[][+.*?()|^$]/\\&/g'; }
names=$("$build/bench/arbel_bench" --benchmark_list_tests \
        --benchmark_filter="${ARBEL_BENCH_FILTER:-.}" | sed 's|/real_time$||' | sort -u)
index=0
for name in $(grep -E '^(Open|Flush|FlushText|FirstFlushText|Release|Reload|Small)/' <<<"$names"); do
  index=$((index + 1))
  run_benchmarks "^$(escape "$name")(/real_time)?\$" "file-$index"
done
for family in Path Scaling Values Watch; do
  pattern=""
  for name in $(grep "^$family/" <<<"$names"); do
    pattern+="${pattern:+|}$(escape "$name")"
  done
  [[ -n "$pattern" ]] && run_benchmarks "^(${pattern})\$" "$family"
done

# The heap after opening the largest files: the settings file with every library, the foreign
# files with the storage and pugixml.
: >"$build/bench-memory.jsonl"
for round in 1 2 3; do
  for library in arbel pugixml tinyxml2 libxml2 boost; do
    "$build/bench/arbel_bench_memory" "$library" "$ARBEL_BENCH_DATA/settings-100MB.xml" \
      >>"$build/bench-memory.jsonl"
  done
  for file in flat-100MB deep-100MB; do
    for library in arbel pugixml; do
      "$build/bench/arbel_bench_memory" "$library" "$ARBEL_BENCH_DATA/$file.xml" \
        >>"$build/bench-memory.jsonl"
    done
  done
done

python3 "$root/bench/report.py" "$build/bench-memory.jsonl" "$results"/*.json \
  | tee "$build/results.md"
