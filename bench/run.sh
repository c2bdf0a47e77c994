#!/usr/bin/env bash
# Builds the program (as it ships: RelWithDebInfo) and the benchmark tools in
# build-bench, then prints every figure: the heap allocation counts under
# valgrind (the test e2e_heap, tests/e2e/heap_test.cpp), the cost of the
# dialogue's arithmetic alone, and the speed, system-call and memory figures of cijfermenger_bench, with the minimal C
# program (minimal_c) beside the program: instructions per number and CPU. Further arguments go
# to cijfermenger_bench, e.g.
#
#   bench/run.sh                               1,000,000 numbers, 15 runs
#   bench/run.sh --numbers 100000 --runs 3     quicker
#   BUILD_DIR=/tmp/b bench/run.sh              another build directory
#
# Takes about a minute on an idle machine of 2 cores. Every run is bound to
# one CPU (the driver's own binding, which the runs inherit); the timings are
# still only as quiet as the machine, so compare medians of runs made back to
# back.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
jobs=${JOBS:-2}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs" --target cijfermenger cijfermenger_bench syscall_floor minimal_c e2e_heap >/dev/null

echo "# Cijfermenger benchmark figures"
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -srm), $(nproc) cores:" \
     "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
echo "commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)," \
     "$(awk '{print "load average " $1 " " $2 " " $3}' /proc/loadavg)"
echo

echo "## 0. Heap allocations (valgrind memcheck, total heap usage)"
echo
echo '```'
status=0
"$build/tests/e2e/e2e_heap" --gtest_brief=1 | grep -v -E '^(Running main|\[)' || status=$?
echo '```'
echo
if [ "$status" -ne 0 ]; then
  echo "the heap allocation test failed (status $status)"
fi

if cmake --build "$build" -j"$jobs" --target scramble_arithmetic >/dev/null 2>&1; then
  echo "## 0b. The dialogue's arithmetic alone (bit reversal of the same million numbers, no I/O)"
  echo
  echo '```'
  "$build/bench/scramble_arithmetic" --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
    2>/dev/null | grep -E '^(Benchmark|-|BM_)'
  echo '```'
  echo
fi

workdir=$(mktemp -d "${TMPDIR:-/tmp}/cijfermenger-bench-XXXXXX")
trap 'rm -rf "$workdir"' EXIT
"$build/bench/cijfermenger_bench" --program "$build/cijfermenger" --floor "$build/bench/syscall_floor" \
  --minimal "$build/bench/minimal_c" \
  --workdir "$workdir" "$@"
[ "$status" -eq 0 ]
