#!/usr/bin/env bash
# Builds and runs every test: checks that no catch-all swallows silently, installs
# dependencies, then the regular build and the sanitizer build (tests and fuzz targets),
# each followed by ctest, then every fuzz target for a bounded time (FUZZ_SECONDS each, 20
# by default; 0 skips them), then every benchmark once for a minimal time. Prints each phase's time and ccache's hit rate.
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

# Runs a phase and notes its wall and CPU time (children included).
phase() {
  local name=$1
  shift
  local TIMEFORMAT="$name: %0R s wall, %0U s user, %0S s system"
  { time "$@" 2>&3; } 3>&2 2>>"$summary"
  echo "phase: $(tail -n 1 "$summary")"
}

phase "check catch-alls" bash scripts/check-catch.sh
phase install bash scripts/install-deps.sh

jobs=$(nproc)
# One cache for every checkout on this machine: paths are taken relative to the source
# folder, so a fresh clone (as CI makes) reuses what an earlier build compiled.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
ccache --zero-stats >/dev/null

# Each test program runs as a few shards rather than a process per test: a thousand
# process starts (Qt, the database, fixtures) cost more CPU than the tests themselves.
phase "configure dev" cmake --preset dev -DDIDID_TEST_SHARDS=6
phase "build dev" cmake --build --preset dev -j "$jobs"
phase "test dev" ctest --preset dev -j "$jobs"
phase "benchmarks once" bash scripts/bench-smoke.sh

phase "configure asan" cmake --preset asan
phase "build asan" cmake --build --preset asan -j "$jobs"
phase "test asan" ctest --preset asan -j "$jobs"

fuzz_seconds=${FUZZ_SECONDS:-20}
if [ "$fuzz_seconds" -gt 0 ]; then
  phase fuzz bash scripts/fuzz.sh "$fuzz_seconds"
fi
