#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang and runs each one for
# SECONDS (default 60), JOBS at a time (default: the cores, at most 6).
# Usage: scripts/fuzz.sh [SECONDS] [HARNESS...]
# Corpora grow in build/fuzz/corpus/<name> (seeded from fuzz/corpus/<name>);
# a fault's input lands in build/fuzz/faults/<name>/; each run's log and its
# last lines (executions, coverage) are in build/fuzz/logs/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=$here/build/fuzz

bash "$here/scripts/setup.sh"
need=()
command -v clang++ >/dev/null || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends clang "${need[@]}"
fi

jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 6 ] && jobs=6
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUINTARO_FUZZ=ON -DQUINTARO_TESTS=OFF -DQUINTARO_BENCHMARKS=OFF >/dev/null
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for src in "$here"/fuzz/fuzz_*.cpp; do harnesses+=("$(basename "$src" .cpp)"); done
fi
cmake --build "$build" -j "$jobs" --target "${harnesses[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/logs"
run() {
  local h=$1 name=${1#fuzz_}
  local corpus=$build/corpus/$name faults=$build/faults/$name
  mkdir -p "$corpus" "$faults"
  if [ -d "$here/fuzz/corpus/$name" ]; then cp -n "$here/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true; fi
  # Whole compiled resource blocks and sources are larger than the rest.
  local len=4096
  case $name in resdecode|rescomp) len=32768 ;; esac
  local rc=0
  "$build/bin/$h" -max_total_time="$seconds" -max_len=$len -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$faults/" "$corpus" >"$build/logs/$h.log" 2>&1 || rc=$?
  echo $rc >"$build/logs/$h.rc"
}
for h in "${harnesses[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run "$h" &
done
wait
status=0
for h in "${harnesses[@]}"; do
  r=ok
  if [ "$(cat "$build/logs/$h.rc")" != 0 ]; then r=FAULT; status=1; fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$h.log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -E '^#[0-9]+' "$build/logs/$h.log" | tail -1 | grep -oE '(cov|ft): [0-9]+' | tr '\n' ' ')
  echo "$h: $r, $execs executions, $cov"
done
exit $status
