#!/usr/bin/env bash
# Builds the tests of the layer's threaded parts (tests/win, tests/system,
# tests/x11) and their helper programs under ThreadSanitizer and runs them.
# Usage: scripts/tsan.sh [build-dir]   (JOBS=n: build and test jobs, nproc if unset)
#
# Every process writes its reports to a log of its own, helper processes
# included, whose races a test would not see: the run fails when any log
# is left, and prints them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/tsan}

bash "$here/scripts/setup.sh"

jobs=${JOBS:-$(nproc)}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUINTARO_TSAN=ON \
  -DQUINTARO_SANITIZE=OFF -DQUINTARO_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG"
cmake --build "$build" -j "$jobs" --target win_core_tests system_desktop_test system_transport_test \
  system_win_test x11_tests x11_program_test

logs="$build/tsan-logs"
rm -rf -- "$logs"
mkdir -p -- "$logs"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4:log_path=$logs/tsan:suppressions=$here/tests/tsan.supp"

status=0
for area in win system x11; do
  ctest --test-dir "$build/tests/$area" --output-on-failure -j "$jobs" --timeout 300 || status=1
done
if [ -n "$(ls -A -- "$logs")" ]; then
  for f in "$logs"/*; do
    echo "==== $f"
    cat -- "$f"
  done
  echo "tsan: reports in $logs" >&2
  status=1
fi
exit "$status"
