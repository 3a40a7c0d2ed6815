#!/usr/bin/env bash
# Builds the fuzz targets (in the sanitizer build, CMake preset "asan") and runs each for a bounded time on a copy
# of its seed corpus, several at once (up to the number of cores). Fails when any target
# reports a finding: a crash, a sanitizer report, a leak, a failed property check, a slow
# input or one that takes too much memory. The finding's input is kept under
# build/asan/fuzz/findings/.
#
#   scripts/fuzz.sh [seconds per target] [target stem ...]
#
# Defaults to 20 seconds for every target; FUZZ_JOBS sets how many run at once and
# FUZZ_BUILD_JOBS how many compile at once (both default to the number of cores). With
# stems given, only those targets run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true

export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

cmake --preset asan >/dev/null
# Every target is in one program (didid_fuzz), reached as fuzz_<stem>.
cmake --build --preset asan -j "${FUZZ_BUILD_JOBS:-$(nproc)}" --target didid_fuzz

bin=build/asan/fuzz
work=build/asan/fuzz/run
findings=build/asan/fuzz/findings
rm -rf "$work" "$findings"
mkdir -p "$work" "$findings"

if [ $# -gt 0 ]; then
  stems=("$@")
else
  stems=()
  for f in fuzz/*.cpp; do stems+=("$(basename "$f" .cpp)"); done
fi

jobs=${FUZZ_JOBS:-$(nproc)}
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_one() {
  local stem=$1 seconds=$2 bin=$3 work=$4 findings=$5
  local corpus="$work/$stem"
  mkdir -p "$corpus"
  local seeds=()
  [ -d "fuzz/corpus/$stem" ] && seeds=("fuzz/corpus/$stem")
  local dict=()
  [ -f "fuzz/dict/$stem.dict" ] && dict=(-dict="fuzz/dict/$stem.dict")
  # New inputs go to the first folder (a scratch copy); the kept seeds are only read.
  if "$bin/fuzz_$stem" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "${dict[@]}" -artifact_prefix="$findings/$stem-" >"$work/$stem.log" 2>&1; then
    echo "fuzz: $stem: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$stem.log" | grep -o '[0-9]*$') runs, no finding"
  else
    echo "fuzz: $stem: FINDING (log: $work/$stem.log)"
    tail -n 60 "$work/$stem.log"
    return 1
  fi
}
export -f run_one

start=$(date +%s)
status=0
printf '%s\n' "${stems[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$bin" "$work" "$findings" || status=1
echo "fuzz: ${#stems[@]} targets, ${seconds} s each, $(( $(date +%s) - start )) s in all"
exit $status
