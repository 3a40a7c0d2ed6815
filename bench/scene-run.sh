#!/usr/bin/env bash
# The screenshot driver's whole scene run on this machine, once: the didid executable of a
# build, headless on a fresh demo with the agent stand-in, then the pictures' check. Prints
# the run's summary line (its named fixed waits, its waits for work, its own work: set-ups
# and captures) and the wall time; the pictures, summary.json and the network guard's record
# (network.log: each attempt to reach another host, refused) stay in the folder.
# Usage: bench/scene-run.sh [build folder, build/dev by default] [pictures folder, a new
# temporary one by default]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/dev}")
for program in app/didid tests/support/divozo/divozo tests/didid_scene_check tests/support/netguard/netguard.so; do
  if [ ! -e "$build/$program" ]; then
    echo "scene-run: no $program in $build (build the targets didid and didid_scene_check)" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/didid-scene-run-XXXXXX")
shots=$(realpath -m "${2:-$work/shots}")
# An empty working folder: the run makes its own project in the data folder.
mkdir -p "$work/elsewhere" "$shots"

start=$(date +%s.%N)
(
  cd "$work/elsewhere"
  env -u DISPLAY -u WAYLAND_DISPLAY \
    QT_QPA_PLATFORM=offscreen HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/share" \
    XDG_RUNTIME_DIR="$work" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
    GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 \
    DIDID_DATA_DIR="$work/data" DIDID_SEED_DEMO=1 DIDID_DEMO_SEED=5 DIDID_SKIP_ONBOARDING=1 \
    DIDID_DIVOZO_PATH="$build/tests/support/divozo/divozo" DIDID_SNAPSHOT_DIR="$shots" PWD="$work/elsewhere" \
    LD_PRELOAD="$build/tests/support/netguard/netguard.so" DIDID_NETGUARD_LOG="$shots/network.log" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" \
    "$build/app/didid" 2>"$work/didid.log"
)
end=$(date +%s.%N)

grep '^didid: scene run' "$work/didid.log" || { tail -n 30 "$work/didid.log"; exit 1; }
echo "scene-run: $(awk "BEGIN { printf \"%.1f\", $end - $start }") s from launch to quit; pictures in $shots"
DIDID_SCENE_SHOTS="$shots" "$build/tests/didid_scene_check" --gtest_brief=1
