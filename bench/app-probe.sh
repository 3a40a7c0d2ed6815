#!/usr/bin/env bash
# The whole application measured from outside: the didid executable of a build, headless, with
# N employees whose agent (the stand-in) streams about 59 stored rows a second each, on one
# page (the workspace picker, the Floor with every working card, or a working employee's
# chat). Two workloads:
#   tools (the default): per agent 20 groups a second, each three streamed text pieces, the
#     text, a tool call (Read or Bash on a file) and its result; in an office of 33 people in
#     four departments with a board of a dozen tasks in several columns, of whom the chief and
#     the first N-1 hires work and the rest are idle; the chat is a department head's (not
#     the chief's) while its own turn streams.
#   text: a streamed piece and a text line every 17 ms, no tool calls, in a fresh office of the
#     chief and N-1 plain employees, with the chief's chat.
# For each run it prints the workload, the busy loops kept running meanwhile, the turns
# running as the measurement starts (working=N, "+chat" when the open chat's own turn is one
# of them), the CPU of the process and of its main thread over the measured seconds (from /proc), the rows stored
# meanwhile and CPU per row, the window's frames and frame times (the application's probe
# says them: frames over 16 ms and the longest), the resident memory before the agents (the
# window drawn and settled) and at the end, the load average at the end, and the busiest
# other threads. On the picker the measurement starts once the window has stopped drawing
# (its mark turns a few times on coming into view). Then the first frame of the application
# on an empty office against a bare Qt Quick window's, launched in turns.
#
# Usage: bench/app-probe.sh [build folder, build/dev by default]
# Environment: PROBE_WORKLOAD ("tools" or "text"; "tools" by default), PROBE_OFFICE ("grown"
# or "fresh"; by default "grown" for tools and "fresh" for text, so the turn's shape can be
# changed alone), PROBE_AGENTS ("4 16 32"), PROBE_PAGES ("picker floor chat"), PROBE_SECONDS
# (5), PROBE_SETTLE (2), PROBE_RUN_BUSY (how many cores are kept busy by plain shell loops
# during each page run, started before the application and stopped after it, each figure a
# run of its own: "0" by default; "0 4" gives every configuration quiet and with four busy
# loops), PROBE_LAUNCHES (5; 0 leaves the first frame out), PROBE_BUSY (the same for the
# first frames, one set of launches for each figure: "0" by default), PROBE_KEEP (set: the
# work folder, with each run's database and log, is kept and named), PROBE_GRAB (set, with
# PROBE_KEEP: each run's window as the measurement starts, run-*/window.png), PROBE_PERF (a
# folder: a `perf record` of each run's measured seconds is written there, with
# PROBE_PERF_OPTIONS, "-g" by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/dev}")
agents_list=${PROBE_AGENTS:-4 16 32}
pages=${PROBE_PAGES:-picker floor chat}
seconds=${PROBE_SECONDS:-5}
settle=${PROBE_SETTLE:-2}
launches=${PROBE_LAUNCHES:-5}
perf_dir=${PROBE_PERF:-}
workload=${PROBE_WORKLOAD:-tools}
run_busy=${PROBE_RUN_BUSY:-0}
case $workload in
  tools) office=${PROBE_OFFICE:-grown} ;;
  text) office=${PROBE_OFFICE:-fresh} ;;
  *) echo "app-probe: PROBE_WORKLOAD is tools or text, not $workload" >&2; exit 1 ;;
esac
case $office in
  grown | fresh) ;;
  *) echo "app-probe: PROBE_OFFICE is grown or fresh, not $office" >&2; exit 1 ;;
esac
app=$build/app/didid
standin=$build/tests/support/divozo/divozo
bare=$build/bench/bare_window
for program in "$app" "$standin" "$bare"; do
  if [ ! -x "$program" ]; then
    echo "app-probe: no $program (build the targets didid, divozo_standin and bare_window)" >&2
    exit 1
  fi
done
[ -n "$perf_dir" ] && mkdir -p "$perf_dir"

work=$(mktemp -d "${TMPDIR:-/tmp}/didid-app-probe-XXXXXX")
# Keeps `count` cores busy (plain shell loops at the same priority) until stop_busy.
busy_pids=()
start_busy() { # count
  local i
  for ((i = 0; i < $1; i++)); do
    (while :; do :; done) &
    busy_pids+=($!)
  done
}
stop_busy() {
  [ ${#busy_pids[@]} -eq 0 ] && return 0
  kill "${busy_pids[@]}" 2>/dev/null || true
  wait "${busy_pids[@]}" 2>/dev/null || true
  busy_pids=()
}
trap 'stop_busy; if [ -z "${PROBE_KEEP:-}" ]; then rm -rf "$work"; else echo "app-probe: kept $work" >&2; fi' EXIT
ticks=$(getconf CLK_TCK)

# One turn of the stand-in, for as long as a run lasts (with room for agents that start late
# on a busy machine, and for the chief, whose first wake starts before the office is hired).
# text: a streamed piece and a stored line about every 17 ms. tools: groups of 50 ms, each
# three streamed pieces, the text, a tool call and its result 20 ms later (three stored rows;
# each sleep of the stand-in overshoots by about a millisecond, hence 9 and 19).
python3 - "$work/scenario.json" "$workload" "$(awk "BEGIN { print int($seconds + $settle + 60) }")" <<'EOF'
import json, sys
path, workload, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3])
turn = []
if workload == "text":
    for i in range(seconds * 59):
        turn.append({"sleep": 17, "partial": f"Line {i} ", "text": f"Line {i}: checked the module and moved on to the next file."})
else:
    for i in range(seconds * 20):
        name = f"src/module{i % 40}/Part{i}.cpp"
        tool = "Read" if i % 2 == 0 else "Bash"
        args = ({"file_path": f"/work/probe/{name}"} if tool == "Read"
                else {"command": f"grep -n TODO /work/probe/{name}", "description": f"Find the open points of {name}"})
        use = "toolu_${session_id}_" + str(i)
        listing = f"{i}\tint part{i}() {{\n{i + 1}\t    return {i}; // TODO: move into the module\n{i + 2}\t}}\n"
        turn += [
            {"sleep": 9, "partial": "Now "},
            {"sleep": 9, "partial": "looking at "},
            {"sleep": 9, "partial": f"{name}."},
            {"text": f"Now looking at {name}."},
            {"out": {"type": "assistant", "parent_tool_use_id": None,
                     "message": {"role": "assistant",
                                 "content": [{"type": "tool_use", "id": use, "name": tool, "input": args}]}}},
            {"sleep": 19, "out": {"type": "user", "parent_tool_use_id": None,
                                  "message": {"role": "user",
                                              "content": [{"type": "tool_result", "tool_use_id": use,
                                                           "content": listing, "is_error": False}]}}},
        ]
turn.append({"result": {}})
json.dump({"start": [{"init": {}}], "turn": turn, "eof": {"lingerMs": 0}}, open(path, "w"))
EOF
echo "app-probe: workload $workload, office $office, $(nproc) cores"

environment() { # data folder
  echo QT_QPA_PLATFORM=offscreen HOME="$1" XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/share" \
    XDG_RUNTIME_DIR="$1" DBUS_SESSION_BUS_ADDRESS="unix:path=$1/no-bus" \
    GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 DIDID_DATA_DIR="$1/data" DIDID_SKIP_ONBOARDING=1 \
    DIDID_DIVOZO_PATH="$standin" DIVOZO_SCENARIO="$work/scenario.json"
}

# Waits until the log holds `pattern` (or the process is gone); false after a few minutes.
wait_for() { # log pid pattern [poll seconds]
  local i poll=${4:-0.05}
  for ((i = 0; i < 6000; i++)); do
    grep -q "$3" "$1" && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep "$poll"
  done
  return 1
}

# "tid comm ticks" for every thread of the process.
thread_ticks() { # pid
  local t
  for t in /proc/"$1"/task/*; do
    awk -v tid="${t##*/}" '{ sub(/^.*\) /, ""); split($0, f, " "); print tid, f[12] + f[13] }' "$t/stat" 2>/dev/null |
      while read -r tid n; do echo "$tid $(tr ' ' '_' <"$t/comm" 2>/dev/null) $n"; done
  done
}

rss_mb() { awk '/^VmRSS/ { printf "%.0f", $2 / 1024 }' /proc/"$1"/status 2>/dev/null; }

rows() { # data folder
  local db
  db=$(find "$1/data" -name didid.sqlite | head -n 1)
  [ -n "$db" ] && sqlite3 -cmd '.timeout 2000' "$db" 'SELECT count(*) FROM run_event' 2>/dev/null || echo 0
}

probe_run() { # agents page busy
  local dir="$work/run-$1-$2-$3" pid log before after t0 t1 idle_rss rows0 rows1 perf_pid=""
  mkdir -p "$dir/elsewhere"
  log="$dir/didid.log"
  : >"$log"
  (cd "$dir/elsewhere" && exec env -u DISPLAY -u WAYLAND_DISPLAY $(environment "$dir") \
    DIDID_PROBE_AGENTS="$1" DIDID_PROBE_PAGE="$2" DIDID_PROBE_OFFICE="$office" ${PROBE_GRAB:+DIDID_PROBE_GRAB="$dir/window.png"} DIDID_PROBE_SECONDS="$seconds" DIDID_PROBE_SETTLE="$settle" \
    "$app" 2>"$log") &
  pid=$!
  if ! wait_for "$log" $pid 'didid: probe idle'; then
    echo "app-probe: $1 agents, $2: the probe did not start"; tail -n 20 "$log"; kill $pid 2>/dev/null; return 1
  fi
  idle_rss=$(rss_mb $pid)
  if ! wait_for "$log" $pid 'didid: probe measuring' 0.01; then
    echo "app-probe: $1 agents, $2: no measurement"; tail -n 20 "$log"; kill $pid 2>/dev/null; return 1
  fi
  before=$(thread_ticks $pid); rows0=$(rows "$dir"); t0=$(date +%s.%N)
  if [ -n "$perf_dir" ]; then
    perf record ${PROBE_PERF_OPTIONS:--g} -q -o "$perf_dir/perf-$1-$2-$3.data" -p $pid 2>/dev/null &
    perf_pid=$!
  fi
  if ! wait_for "$log" $pid 'didid: probe done' 0.01; then
    echo "app-probe: $1 agents, $2: the measurement did not end"; tail -n 20 "$log"; kill $pid 2>/dev/null; return 1
  fi
  after=$(thread_ticks $pid); rows1=$(rows "$dir"); t1=$(date +%s.%N)
  local end_rss load; end_rss=$(rss_mb $pid); load=$(cut -d' ' -f1 /proc/loadavg)
  [ -n "$perf_pid" ] && { kill -INT $perf_pid 2>/dev/null; wait $perf_pid 2>/dev/null || true; }
  kill -TERM $pid 2>/dev/null
  wait $pid || true
  local working frames
  working=$(sed -n 's/.*probe measuring working=\([0-9]*\).*/\1/p' "$log")
  # On the chat page, whether the open chat's own turn is among them.
  grep -q 'chat_streams=yes' "$log" && working="$working+chat"
  frames=$(sed -n 's/.*probe done //p' "$log")
  # Per thread: ticks after minus before; the whole process, the main thread (tid = pid) and
  # the three busiest others.
  awk -v ticks="$ticks" -v wall="$(awk "BEGIN { print $t1 - $t0 }")" -v pid=$pid -v rows=$((rows1 - rows0)) \
    -v agents="$1" -v page="$2" -v busy="$3" -v cores="$(nproc)" -v workload="$workload" -v load="$load" -v working="$working" -v frames="$frames" -v idle="$idle_rss" -v rss="$end_rss" '
    NR == FNR { was[$1] = $3; next }
    { d = $3 - was[$1]; name[$1] = $2; used[$1] = d; total += d }
    END {
      pct = 100 * total / ticks / wall
      printf "%s %2d agents %-6s busy %d/%d  working=%s  app %5.1f%%  main %5.1f%%  rows/s %6.0f  ms CPU/row %.3f  %s  rss idle %s MB, end %s MB (+%d)  load %s\n",
        workload, agents, page, busy, cores, working, pct, 100 * used[pid] / ticks / wall, rows / wall,
        (rows > 0 ? 1000 * total / ticks / rows : 0), frames, idle, rss, rss - idle, load
      n = 0
      for (t in used) if (t != pid) { order[++n] = t }
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (used[order[j]] > used[order[i]]) { x = order[i]; order[i] = order[j]; order[j] = x }
      line = "           busiest threads:"
      for (i = 1; i <= n && i <= 4; i++) if (used[order[i]] > 0) line = line sprintf(" %s %.1f%%", name[order[i]], 100 * used[order[i]] / ticks / wall)
      print line
    }' <(echo "$before") <(echo "$after")
}

for agents in $agents_list; do
  for page in $pages; do
    for busy in $run_busy; do
      start_busy "$busy"
      probe_run "$agents" "$page" "$busy" || exit 1
      stop_busy
    done
  done
done

# The first frame, the application against the bare window, launched in turns. Timed from
# just before the launch to the line the program says on its first frame, the log polled
# every 2 ms: a shell's own forks and sleeps in between cost tens of milliseconds, more than
# the difference being measured.
first_frame() { # program marker dir
  local log="$3/launch.log"
  : >"$log"
  # shellcheck disable=SC2046
  python3 - "$log" "$2" env -u DISPLAY -u WAYLAND_DISPLAY $(environment "$3") "$1" <<'EOF2'
import os, subprocess, sys, time
log, marker, command = sys.argv[1], sys.argv[2], sys.argv[3:]
with open(log, "w") as out:
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=out, cwd=os.path.dirname(log))
    said = False
    deadline = start + 300
    while time.monotonic() < deadline and child.poll() is None:
        with open(log, errors="replace") as seen:
            if marker in seen.read():
                said = True
                break
        time.sleep(0.002)
    took = (time.monotonic() - start) * 1000
    child.terminate()
    try:
        child.wait(timeout=30)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
if not said:
    sys.stderr.write(f"app-probe: {command[-1]} never said '{marker}'\n")
    sys.stderr.write("".join(open(log, errors="replace").readlines()[-20:]))
print(f"{took:.0f}")
EOF2
}
if [ "$launches" -gt 0 ]; then
  mkdir -p "$work/launch"
  # The first start makes the office; the measured ones find it.
  first_frame "$app" 'didid: first frame' "$work/launch" >/dev/null
  median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
  for busy in ${PROBE_BUSY:-0}; do
    start_busy "$busy"
    apps=() bares=()
    for ((i = 0; i < launches; i++)); do
      apps+=("$(first_frame "$app" 'didid: first frame' "$work/launch")")
      bares+=("$(first_frame "$bare" 'bare: ready' "$work/launch")")
    done
    stop_busy
    a=$(median "${apps[@]}"); b=$(median "${bares[@]}")
    load=""
    [ "$busy" -gt 0 ] && load=" with $busy of $(nproc) cores busy"
    echo "first frame${load}: app ${a} ms (${apps[*]}), bare window ${b} ms (${bares[*]}), ratio $(awk "BEGIN { printf \"%.2f\", $a / $b }")"
  done
fi
