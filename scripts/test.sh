#!/usr/bin/env bash
# Builds and runs every test: checks that no catch-all swallows silently and that QML shows
# outside text as plain text, installs dependencies, builds the application and the
# benchmarks in the regular build and runs every benchmark once for a minimal time, then
# builds the sanitizer build (tests and fuzz targets) and runs every test there, then every
# fuzz target for a bounded time (FUZZ_SECONDS each, 20 by default; 0 skips them). Prints
# each phase's time, the tests that passed only on their retry, and ccache's hit rate.
set -euo pipefail
cd "$(dirname "$0")/.."

summary=$(mktemp)
report() {
  echo "== phases"
  cat "$summary"
  if command -v ccache >/dev/null; then
    echo "== ccache"
    ccache --show-stats | grep -E '^(Cacheable calls|  Hits|  Misses|Uncacheable calls)' || ccache --show-stats
  fi
  rm -f "$summary"
}
trap report EXIT

# Runs a phase and notes its wall and CPU time (children included); returns the phase's status.
phase() {
  local name=$1
  shift
  local TIMEFORMAT="$name: %0R s wall, %0U s user, %0S s system"
  local rc=0
  { time "$@" 2>&3; } 3>&2 2>>"$summary" || rc=$?
  echo "phase: $(tail -n 1 "$summary")"
  return $rc
}

phase "check catch-alls" bash scripts/check-catch.sh
phase "check unity batches" bash scripts/check-unity.sh
phase "check plain text" bash scripts/check-plain-text.sh
phase "check retry report" python3 scripts/check-retries.py --self-test
phase install bash scripts/install-deps.sh

jobs=$(nproc)
# One cache for every checkout on this machine: paths are taken relative to the source
# folder, so a fresh clone (as CI makes) reuses what an earlier build compiled.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
ccache --zero-stats >/dev/null

# Every test runs once, in the sanitizer build, which checks all the regular build's run
# would and more; compiling and running them in both builds was a large share of a cold
# run. The regular build makes what people run: the application and the benchmarks
# (`ctest --preset dev` after a full regular build runs the tests there).
phase "configure dev" cmake --preset dev -DDIDID_TEST_SHARDS=6
phase "build dev" cmake --build --preset dev -j "$jobs" --target didid didid_bench
phase "benchmarks once" bash scripts/bench-smoke.sh

phase "configure asan" cmake --preset asan
phase "build asan" cmake --build --preset asan -j "$jobs"
# A shard that fails is run once more, as a visible tolerance only: every test that passed
# only on its retry is printed, and the run fails unless tests/known-flaky.txt lists it with
# a reason (a real failure fails twice, and ctest fails the run).
tests_rc=0
phase "test asan" ctest --preset asan -j "$jobs" --repeat until-pass:2 || tests_rc=$?
phase "check retries" python3 scripts/check-retries.py --note "$summary" build/asan/Testing/Temporary/LastTest.log tests/known-flaky.txt
[ "$tests_rc" -eq 0 ] || exit "$tests_rc"

fuzz_seconds=${FUZZ_SECONDS:-20}
if [ "$fuzz_seconds" -gt 0 ]; then
  phase fuzz bash scripts/fuzz.sh "$fuzz_seconds"
fi
