#!/usr/bin/env bash
# The 32-bit x86 programs beside the x86-64 ones in the same emulated machine
# (scripts/x86-vm), where this machine's kernel runs no 32-bit programs:
# 1,000,000 numbers file to file, start-up (-1, Return) and an error stop
# with its report (abc), wall time, for the Linux programs and, under Wine
# with a server kept warm, for the Windows ones. Both sides of a ratio run in
# the same machine back to back, so the emulator's cost is in both.
#
#   scripts/x86-vm bench/x86-vm.sh [RUNS]     RUNS starts for each mean (default 20)
#
# Needs build/, build-i386/, build-windows/ and build-windows-i686/ built
# (scripts/run-tests builds them all); BUILDS_32=<i386 folder>:<i686 folder>
# names other 32-bit builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
builds_32=${BUILDS_32:-build-i386:build-windows-i686}
i386=${builds_32%%:*}
i686=${builds_32#*:}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A million numbers, one a line, then the end.
awk 'BEGIN { srand(7); for (i = 0; i < 1000000; i++) print int(rand() * 2147483647); print -1; print "" }' \
  >"$work/million"
printf -- '-1\n\n' >"$work/start"
printf 'abc\n' >"$work/error"

now() { echo "${EPOCHREALTIME/./}"; }   # microseconds

# Mean wall time of RUNS runs of the command with the input, in ms.
mean_ms() {   # INPUT RUNS COMMAND...
  local input=$1 count=$2 start total=0 i
  shift 2
  for ((i = 0; i < count; i++)); do
    start=$(now)
    "$@" <"$input" >"$work/out" 2>/dev/null || true
    total=$((total + $(now) - start))
  done
  awk -v t="$total" -v n="$count" 'BEGIN { printf "%.1f", t / n / 1000 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

row() {   # WHAT 64-BIT-MS 32-BIT-MS
  printf '| %s | %s ms | %s ms | %s |\n' "$1" "$2" "$3" "$(ratio "$3" "$2")"
}

table() {   # TITLE PROGRAM64 PROGRAM32 [RUNNER...]
  local title=$1 p64=$2 p32=$3
  shift 3
  echo "### $title"
  echo
  echo "| What | x86-64 | 32-bit x86 | 32 / 64 |"
  echo "|---|---|---|---|"
  # The million once each, twice over, alternating; the figure is the second.
  local m64 m32
  mean_ms "$work/million" 1 "$@" "$p64" >/dev/null
  mean_ms "$work/million" 1 "$@" "$p32" >/dev/null
  m64=$(mean_ms "$work/million" 1 "$@" "$p64")
  m32=$(mean_ms "$work/million" 1 "$@" "$p32")
  row "1,000,000 numbers, file to file (one run)" "$m64" "$m32"
  row "start-up (\`-1\`, Return; mean of $runs)" "$(mean_ms "$work/start" "$runs" "$@" "$p64")" \
      "$(mean_ms "$work/start" "$runs" "$@" "$p32")"
  row "error stop with its report (\`abc\`; mean of $runs)" "$(mean_ms "$work/error" "$runs" "$@" "$p64")" \
      "$(mean_ms "$work/error" "$runs" "$@" "$p32")"
  echo
}

echo "## 32-bit x86 in the emulated machine"
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -srm) in qemu-system-x86_64 (TCG), $(nproc) processors," \
     "$(awk '{print "load average " $1 " " $2 " " $3}' /proc/loadavg)"
echo

# The same output from both, or the figures compare different work.
for p in build/cijfermenger "$i386/cijfermenger"; do
  "$root/$p" <"$work/million" | md5sum | cut -c1-32
done | uniq | awk 'END { if (NR != 1) { print "the Linux programs answer differently"; exit 1 } }'
table "Linux" "$root/build/cijfermenger" "$root/$i386/cijfermenger"

wine_run=$root/scripts/wine-run
prefix=$work/wine-prefix
"$wine_run" --prefix "$prefix" --start >/dev/null
table "Windows, under Wine (server kept warm)" "$root/build-windows/cijfermenger.exe" \
  "$root/$i686/cijfermenger.exe" "$wine_run" --prefix "$prefix"
"$wine_run" --prefix "$prefix" --stop >/dev/null
