#!/bin/sh
# Builds the benchmarks in release mode and prints the ratios against their
# baselines, all measured side by side in one run.
#   scripts/bench.sh          the amount conversion and the calculation
#   scripts/bench.sh startup [runs]  the program's start-up instructions, time
#                                    and memory against the floor window, and
#                                    the limits below it (21 rounds unless told),
#                                    plain and with the accessibility bus on
# --cpus LIST first (as taskset takes it, e.g. --cpus 2,3) runs the timed part
# on those cores alone; the build runs wherever this script does.
set -eu
cd "$(dirname "$0")/.."
cpus=""
if [ "${1:-}" = "--cpus" ]; then
  cpus=${2:?"--cpus needs a list of cores"}
  shift 2
fi
scripts/install-deps.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUDGET_BENCH=ON >/dev/null
case "${1:-core}" in
  core)
    cmake --build build/bench --target amount_bench
    set -- build/bench/bench/amount_bench --benchmark_repetitions=15 --benchmark_min_time=0.2 \
      --benchmark_report_aggregates_only=true --benchmark_out=build/bench/amount.json \
      --benchmark_out_format=json
    if [ -n "$cpus" ]; then taskset -c "$cpus" "$@" >/dev/null; else "$@" >/dev/null; fi
    python3 bench/ratios.py build/bench/amount.json
    ;;
  startup)
    cmake --build build/bench --target budget floor_window floor_empty floor_label startup_launcher
    BUDGET_BENCH_CPUS=$cpus python3 bench/startup.py build/bench "${2:-21}"
    ;;
  *) echo "usage: $0 [--cpus LIST] [core|startup [runs]]" >&2; exit 2 ;;
esac
