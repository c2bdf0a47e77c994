#!/bin/bash
# Runs every fuzzer for a bounded time on a copy of its seed corpus; fails when
# any of them finds a crash, a sanitizer report, a hang or a mismatch with its
# reference.
#
#   tests/fuzz/run.sh BUILD_DIR SECONDS_PER_FUZZER
#
# The fuzz build, once:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCIJFERMENGER_FUZZ=ON
#   cmake --build build-fuzz -j2 --target read_fuzzer write_fuzzer dialogue_fuzzer debug_info_fuzzer
# CI:             tests/fuzz/run.sh build-fuzz 60
# A longer run:   tests/fuzz/run.sh build-fuzz 3600
#
# A finding is kept in the run's folder (printed at the end); put it into
# tests/fuzz/corpus/<fuzzer>/ so that the corpus replay (ctest in the fuzz
# build) holds on to it.
set -u

if [ $# -ne 2 ] || ! [[ $2 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 BUILD_DIR SECONDS_PER_FUZZER" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
fuzzers="read_fuzzer write_fuzzer dialogue_fuzzer debug_info_fuzzer"

work=$(mktemp -d "${TMPDIR:-/tmp}/cijfermenger-fuzz.XXXXXX") || exit 2
failed=""
for fuzzer in $fuzzers; do
  program="$build/tests/fuzz/$fuzzer"
  if [ ! -x "$program" ]; then
    echo "$fuzzer: not built in $build" >&2
    failed="$failed $fuzzer"
    continue
  fi
  mkdir -p "$work/$fuzzer/corpus" "$work/$fuzzer/findings"
  cp "$here/corpus/$fuzzer"/* "$work/$fuzzer/corpus/"
  # -timeout: one input that runs for 30 s counts as a hang.
  "$program" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$work/$fuzzer/findings/" "$work/$fuzzer/corpus" > "$work/$fuzzer/log" 2>&1
  status=$?
  echo "== $fuzzer: exit status $status"
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$work/$fuzzer/log" | sed 's/^/   /'
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$work/$fuzzer/log" | sed 's/^/   /'
  if [ $status -ne 0 ] || [ -n "$(ls -A "$work/$fuzzer/findings")" ]; then
    failed="$failed $fuzzer"
    echo "-- $fuzzer found a fault; the end of its log:"
    tail -n 60 "$work/$fuzzer/log"
    echo "-- its findings: $(ls "$work/$fuzzer/findings" | sed "s#^#$work/$fuzzer/findings/#" | tr '\n' ' ')"
  fi
done

count=$(echo $fuzzers | wc -w)
bad=$(echo $failed | wc -w)
if [ -n "$failed" ]; then
  echo "Failed:$failed (logs and findings in $work)"
  echo "fuzzers: $((count - bad)) passed, $bad failed"
  exit 1
fi
rm -rf "$work"
echo "fuzzers: $count passed, 0 failed"
