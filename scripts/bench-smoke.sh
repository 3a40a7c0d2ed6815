#!/usr/bin/env bash
# Runs every benchmark of a build once for a minimal time, so that a broken one shows:
# fails when a benchmark program fails or reports an error. The figures mean nothing here.
# Usage: scripts/bench-smoke.sh [bench folder, build/dev/bench by default]
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/dev/bench}

shopt -s nullglob
programs=("$dir"/bench_*)
if [ ${#programs[@]} -eq 0 ]; then
  echo "bench-smoke: no benchmarks in $dir" >&2
  exit 1
fi

# Benchmarks with large fixed inputs take small ones.
export DIDID_BENCH_SMOKE=1
failed=0
for program in "${programs[@]}"; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  name=$(basename "$program")
  args=(--benchmark_min_time=0.001)
  # The interface's benchmark fixes the iterations of its launches and window; --smoke runs
  # each once.
  [ "$name" = bench_ui ] && args+=(--smoke)
  log=$(mktemp)
  "$program" "${args[@]}" >"$log" 2>&1
  rc=$?
  # A benchmark that stops with an error leaves its program's exit status at 0.
  if [ $rc -ne 0 ] || grep -q "ERROR OCCURRED" "$log"; then
    echo "bench-smoke: $name failed (exit status $rc)"
    tail -n 30 "$log"
    failed=1
  else
    echo "bench-smoke: $name ok"
  fi
  rm -f "$log"
done
exit $failed
