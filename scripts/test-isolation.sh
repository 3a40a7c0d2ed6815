#!/usr/bin/env bash
# Runs test programs so that an order dependence shows: `alone` runs every test of each
# program in a process of its own (JOBS at a time), `shuffled` runs each program whole in
# gtest's random order, once per seed, split into SHARDS shards run side by side.
#
#   bash scripts/test-isolation.sh alone build/dev/tests/didid_core_tests [more programs]
#   SEEDS="7 1234 99" bash scripts/test-isolation.sh shuffled build/dev/tests/didid_mcp_tests
#
# A failure prints the program, the test (or seed and shard) and the output's last lines;
# the script fails when anything did. Logs stay in $LOGS (a new temporary folder).
# The interface programs run offscreen. A failed seed is replayed with
#   GTEST_TOTAL_SHARDS=<n> GTEST_SHARD_INDEX=<i> <program> --gtest_shuffle --gtest_random_seed=<seed>
set -uo pipefail

mode=${1:?alone or shuffled}
shift
JOBS=${JOBS:-4}
SHARDS=${SHARDS:-4}
SEEDS=${SEEDS:-"1 4242 31337"}
LOGS=${LOGS:-$(mktemp -d)}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

failed=0
for program in "$@"; do
    program=$(realpath "$program")
    name=$(basename "$program")
    export DIDID_TEST_SUPPORT_DIR=${DIDID_TEST_SUPPORT_DIR:-$(dirname "$program")/support}
    mkdir -p "$LOGS/$name"
    if [ "$mode" = alone ]; then
        # Test names from the listing: suites end with '.', tests are indented (comments after '#').
        "$program" --gtest_list_tests |
            awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }' >"$LOGS/$name/list"
        count=$(wc -l <"$LOGS/$name/list")
        export program LOGS name
        xargs -P "$JOBS" -I{} bash -c \
            'if ! "$program" --gtest_filter="$1" >"$LOGS/$name/${1//\//_}.log" 2>&1; then echo "FAIL $name $1"; fi' _ {} \
            <"$LOGS/$name/list" >"$LOGS/$name/failures"
        echo "$name: $count tests alone, $(wc -l <"$LOGS/$name/failures") failed"
    else
        for seed in $SEEDS; do
            pids=()
            for ((i = 0; i < SHARDS; i++)); do
                GTEST_TOTAL_SHARDS=$SHARDS GTEST_SHARD_INDEX=$i \
                    "$program" --gtest_shuffle --gtest_random_seed="$seed" >"$LOGS/$name/seed$seed.shard$i.log" 2>&1 &
                pids+=($!)
            done
            for ((i = 0; i < SHARDS; i++)); do
                if ! wait "${pids[$i]}"; then
                    echo "FAIL $name seed $seed shard $i/$SHARDS" >>"$LOGS/$name/failures"
                fi
            done
            ran=$(cat "$LOGS/$name"/seed"$seed".shard*.log | grep -c '^\[       OK \]')
            echo "$name: seed $seed, $SHARDS shards, $ran tests passed"
        done
        touch "$LOGS/$name/failures"
    fi
    if [ -s "$LOGS/$name/failures" ]; then
        failed=1
        cat "$LOGS/$name/failures"
    fi
done
echo "logs: $LOGS"
exit $failed
