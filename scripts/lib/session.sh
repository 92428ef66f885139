# What the scripts that drive QUINTARO on a display of their own share:
# stopping everything they started on every exit path, the build, and an
# Xvfb display. Sourced; the script sets `here` first.
#
#   pids+=($!)              after each process it starts (stopped last first)
#   work=$(mktemp -d ...)   removed at the end unless KEEP_WORK is set
#   qro_build DIR           installs what is missing and builds into DIR (bin=DIR/bin)
#   qro_start_xvfb          starts Xvfb, sets DISPLAY; returns 1 (with its log
#                           on standard error) when no display could be started

pids=()
work=""
qro_cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  # Last started, first stopped: QUINTARO before the programs, Xvfb last.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2> /dev/null || true
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
  [ -n "$work" ] && [ -z "${KEEP_WORK:-}" ] && rm -rf "$work"
  exit "$rc"
}
trap qro_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

qro_build() {
  bash "$here/scripts/setup.sh"
  cmake -S "$here" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUINTARO_TESTS=OFF \
    -DQUINTARO_BENCHMARKS=OFF > /dev/null
  cmake --build "$1" -j 6 > /dev/null
  bin=$1/bin
}

# Xvfb picks a free display itself and writes its number once it is ready,
# so jobs started side by side never race for one.
qro_start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  local n
  n=$(head -n 1 "$work/display" 2> /dev/null || true)
  if [ -z "$n" ] || ! kill -0 "${pids[-1]}" 2> /dev/null; then
    cat "$work/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$n"
}
