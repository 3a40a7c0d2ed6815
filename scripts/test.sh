#!/usr/bin/env bash
# Builds and runs every test: checks that no catch-all swallows silently, that QML shows
# outside text as plain text, that the interface's folders include only what they may and
# that every QML singleton is made by its create(),
# installs dependencies, builds the sanitizer build (the application, tests, benchmarks and
# fuzz targets), runs every benchmark once for a minimal time and every test, then every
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
phase "check stock controls" bash scripts/check-stock-controls.sh
phase "check ui folders" bash scripts/check-ui-folders.sh
phase "check qml singletons" bash scripts/check-singletons.sh
phase "check retry report" python3 scripts/check-retries.py --self-test
phase install bash scripts/install-deps.sh

jobs=$(nproc)
# One cache for every checkout on this machine: paths are taken relative to the source
# folder, so a fresh clone (as CI makes) reuses what an earlier build compiled.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
ccache --zero-stats >/dev/null

# One build: the sanitizer build, whose tests check all a regular build's run would and
# more, and whose benchmarks, run once with small inputs, show that each still runs (their
# figures come from the regular build: see the README). Compiling the regular build as well
# was half of a cold run. `ctest --preset dev` after a full regular build runs the tests
# there.
phase "configure asan" cmake --preset asan
phase "build asan" cmake --build --preset asan -j "$jobs"
# The benchmarks' own exits leave what they measured to the process's end.
phase "benchmarks once" env ASAN_OPTIONS=detect_leaks=0 bash scripts/bench-smoke.sh build/asan/bench
# A shard that fails is run once more, as a visible tolerance only: every test that passed
# only on its retry is printed, and the run fails unless tests/known-flaky.txt lists it with
# a reason (a real failure fails twice, and ctest fails the run).
tests_rc=0
phase "test asan" ctest --preset asan -j "$jobs" --repeat until-pass:2 || tests_rc=$?
phase "check retries" python3 scripts/check-retries.py --note "$summary" build/asan/Testing/Temporary/LastTest.log tests/known-flaky.txt
[ "$tests_rc" -eq 0 ] || exit "$tests_rc"

# The ThreadSanitizer build: the runtime's, the interface bridge's and the git layer's tests,
# where a read's cancellation meets work on other threads (README, Build and test).
phase "configure tsan" cmake --preset tsan
phase "build tsan" cmake --build --preset tsan -j "$jobs"
phase "test tsan" ctest --preset tsan -j "$jobs"

fuzz_seconds=${FUZZ_SECONDS:-20}
if [ "$fuzz_seconds" -gt 0 ]; then
  phase fuzz bash scripts/fuzz.sh "$fuzz_seconds"
fi
