#!/usr/bin/env bash
# Runs every benchmark of a build once for a minimal time, so that a broken one shows:
# fails when the benchmark program fails or a benchmark reports an error. The figures mean
# nothing here.
# Usage: scripts/bench-smoke.sh [bench folder, build/dev/bench by default]
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/dev/bench}

program=$dir/didid_bench
if [ ! -x "$program" ]; then
  echo "bench-smoke: no benchmark program in $dir" >&2
  exit 1
fi

# Benchmarks with large fixed inputs take small ones; --smoke runs the ones with fixed
# iterations (the interface's launches and window) once.
export DIDID_BENCH_SMOKE=1
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$program" --smoke --benchmark_min_time=0.001 >"$log" 2>&1
rc=$?
# A benchmark that stops with an error leaves the program's exit status at 0.
errors=$(grep "ERROR OCCURRED" "$log")
if [ $rc -ne 0 ] || [ -n "$errors" ]; then
  echo "bench-smoke: didid_bench failed (exit status $rc)"
  [ -n "$errors" ] && echo "$errors"
  [ $rc -ne 0 ] && tail -n 30 "$log"
  exit 1
fi
echo "bench-smoke: $(grep -c '^BM_' "$log") benchmarks ok"

# The whole-application probe once with small inputs: two agents on the Floor for a moment,
# and one first frame against the bare window's, quiet and with one core kept busy; then two
# agents moving their tasks on the board.
build=$(realpath "$dir/..")
if ! { PROBE_AGENTS=2 PROBE_PAGES=floor PROBE_SECONDS=0.5 PROBE_SETTLE=0.5 PROBE_LAUNCHES=1 PROBE_BUSY="0 1" \
  bench/app-probe.sh "$build" &&
  PROBE_WORKLOAD=moves PROBE_AGENTS=2 PROBE_SECONDS=0.5 PROBE_SETTLE=0.5 PROBE_LAUNCHES=0 \
    bench/app-probe.sh "$build"; } >"$log" 2>&1; then
  echo "bench-smoke: bench/app-probe.sh failed"
  tail -n 30 "$log"
  exit 1
fi
echo "bench-smoke: app probe ok"
