#!/usr/bin/env bash
# The whole application measured from outside: the didid executable of a build, headless, with
# N employees whose agent (the stand-in) streams about 59 stored rows a second each, on one
# page (the workspace picker, the Floor with every working card, a working employee's chat, or
# the task board). Three workloads:
#   tools (the default): per agent 20 groups a second, each three streamed text pieces, the
#     text, a tool call (Read or Bash on a file) and its result; in an office of 33 people in
#     four departments with a board of a dozen tasks in several columns, of whom the chief and
#     the first N-1 hires work and the rest are idle; the chat is a department head's (not
#     the chief's) while its own turn streams.
#   moves: the same, and every 0.5 s (ten groups) each agent moves a task of its own between
#     Todo and In Progress with an update_task over MCP (shown as a tool call and its result),
#     on the board by default: the probe gives each working employee that task and names it
#     in their chat message.
#   text: a streamed piece and a text line every 17 ms, no tool calls, in a fresh office of the
#     chief and N-1 plain employees, with the chief's chat.
# For each run it prints the workload, the build, the agents' niceness asked for, the busy
# loops kept running meanwhile, the turns running as the measurement starts (working=N,
# "+chat" when the open chat's own turn is one of them), the CPU of the process and of its
# main thread over the measured seconds (from /proc), the rows stored meanwhile and CPU per
# row, the window's frames and frame times (the application's probe says them: frames over
# 16 ms and the longest), the resident memory before the agents (the window drawn and
# settled) and at the end, the load average at the end; then the main thread's time on a core
# and its time runnable but waiting for one (the first two fields of its schedstat), the
# agents' (every process the application started, all their threads) CPU and runnable wait,
# the stored rows per second of the slowest and of the average working agent (a starved agent
# shows as a slowest near 0), the task moves stored per second, and the busiest other threads.
# On the picker the measurement starts once the window has stopped drawing (its mark turns a
# few times on coming into view). Then the first frame of each build's application on an empty
# office of its own against a bare Qt Quick window's, all launched in turns.
#
# To measure on two cores shared with the agents, as on the smallest machine, give them as
# PROBE_CORES: the application (and so its agents) and the busy loops run there, while the
# script's own polling stays off them; PROBE_CPUSET names a cpuset cgroup folder they are
# moved into first, where the script's own cgroup does not hold those cores.
#
# Usage: bench/app-probe.sh [build folder ...] (build/dev by default). With several folders
# (say a build of an earlier commit and the current one) every configuration runs with each
# in turn, so the figures are from the same machine at about the same time; the stand-in agent
# and the bare window are always the first folder's, so the workload is the same.
# Environment: PROBE_WORKLOAD ("tools", "moves" or "text"; "tools" by default), PROBE_OFFICE
# ("grown" or "fresh"; by default "grown" for tools and moves and "fresh" for text, so the
# turn's shape can be changed alone), PROBE_AGENTS ("4 16 32"; empty: only the first frames), PROBE_PAGES ("picker floor
# chat", or "board" for moves), PROBE_SECONDS (5), PROBE_SETTLE (2), PROBE_LABELS (a name for
# each build folder, in order; by default the short commit of the checkout it is in),
# PROBE_AGENT_NICE (the DIDID_AGENT_NICE values to run, each a run of its own, e.g. "10 0";
# unset or "-": the application's default), PROBE_AGENT_CPU (the share of one core, in per
# cent, each agent spends on its own work while it streams, as a real agent does: 0 by
# default; on two cores 32 agents at 5 take most of them), PROBE_RUN_BUSY (how many cores are kept busy by
# plain shell loops during each page run, started before the application and stopped after
# it, each figure a run of its own: "0" by default; "0 4" gives every configuration quiet and
# with four busy loops), PROBE_LAUNCHES (5; 0 leaves the first frame out), PROBE_BUSY (the
# same for the first frames, one set of launches for each figure: "0" by default), PROBE_KEEP
# (set: the work folder, with each run's database and log, is kept and named), PROBE_GRAB
# (set, with PROBE_KEEP: each run's window as the measurement starts, run-*/window.png),
# PROBE_PERF (a folder: a `perf record` of each run's measured seconds is written there, with
# PROBE_PERF_OPTIONS, "-g" by default), PROBE_CORES and PROBE_CPUSET (above; the first frames
# are launched there too).
set -euo pipefail
cd "$(dirname "$0")/.."
builds=()
for b in "${@:-build/dev}"; do builds+=("$(realpath "$b")"); done
build=${builds[0]}
read -r -a labels <<<"${PROBE_LABELS:-}"
for ((i = ${#labels[@]}; i < ${#builds[@]}; i++)); do
  labels+=("$(git -C "${builds[i]}" rev-parse --short HEAD 2>/dev/null || echo "build$((i + 1))")")
done
agents_list=${PROBE_AGENTS-4 16 32}
nice_list=${PROBE_AGENT_NICE:--}
seconds=${PROBE_SECONDS:-5}
settle=${PROBE_SETTLE:-2}
launches=${PROBE_LAUNCHES:-5}
perf_dir=${PROBE_PERF:-}
workload=${PROBE_WORKLOAD:-tools}
run_busy=${PROBE_RUN_BUSY:-0}
agent_cpu=${PROBE_AGENT_CPU:-0}
cores=${PROBE_CORES:-}
cpuset=${PROBE_CPUSET:-}
case $workload in
  tools) office=${PROBE_OFFICE:-grown} pages=${PROBE_PAGES:-picker floor chat} ;;
  moves) office=${PROBE_OFFICE:-grown} pages=${PROBE_PAGES:-board} ;;
  text) office=${PROBE_OFFICE:-fresh} pages=${PROBE_PAGES:-picker floor chat} ;;
  *) echo "app-probe: PROBE_WORKLOAD is tools, moves or text, not $workload" >&2; exit 1 ;;
esac
case $office in
  grown | fresh) ;;
  *) echo "app-probe: PROBE_OFFICE is grown or fresh, not $office" >&2; exit 1 ;;
esac
app=$build/app/didid
standin=$build/tests/support/divozo/divozo
bare=$build/bench/bare_window
for program in "$standin" "$bare" "${builds[@]/%//app/didid}"; do
  if [ ! -x "$program" ]; then
    echo "app-probe: no $program (build the targets didid, divozo_standin and bare_window)" >&2
    exit 1
  fi
done
[ -n "$perf_dir" ] && mkdir -p "$perf_dir"

work=$(mktemp -d "${TMPDIR:-/tmp}/didid-app-probe-XXXXXX")
# Keeps `count` cores busy (plain shell loops at the same priority) until stop_busy.
busy_pids=()
# Moves the calling subshell onto PROBE_CORES (inside PROBE_CPUSET first, when given).
to_cores() {
  [ -n "$cpuset" ] && echo "$BASHPID" >"$cpuset/cgroup.procs"
  [ -n "$cores" ] && taskset -cp "$cores" "$BASHPID" >/dev/null
  return 0
}
start_busy() { # count
  local i
  for ((i = 0; i < $1; i++)); do
    (to_cores; while :; do :; done) &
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
# moves: every ten groups an update_task of the task the chat message names (the first key in
# it), to In Progress and back to Todo in turn.
# PROBE_AGENT_CPU: each line or group starts with that share of its time as work (a spin of
# CPU time), taken from its first sleep, so a quiet machine keeps the rate and busy cores lower it.
python3 - "$work/scenario.json" "$workload" "$(awk "BEGIN { print int($seconds + $settle + 60) }")" "$agent_cpu" <<'EOF'
import json, sys
path, workload, seconds, cpu = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]) / 100
turn = []
def work(period, sleep):
    spin = period * cpu
    return ({"spin": spin, "sleep": max(0, round(sleep - spin))} if spin > 0 else {"sleep": sleep})
if workload == "text":
    for i in range(seconds * 59):
        turn.append({**work(17, 17), "partial": f"Line {i} ", "text": f"Line {i}: checked the module and moved on to the next file."})
else:
    for i in range(seconds * 20):
        if workload == "moves" and i % 10 == 0:
            status = "inProgress" if i % 20 == 0 else "todo"
            turn.append({"mcp": {"server": "didid", "tool": "update_task", "emit": True,
                                 "arguments": {"task_id": "${message_match:[A-Z]+-[0-9]+}", "status": status}}})
        name = f"src/module{i % 40}/Part{i}.cpp"
        tool = "Read" if i % 2 == 0 else "Bash"
        args = ({"file_path": f"/work/probe/{name}"} if tool == "Read"
                else {"command": f"grep -n TODO /work/probe/{name}", "description": f"Find the open points of {name}"})
        use = "toolu_${session_id}_" + str(i)
        listing = f"{i}\tint part{i}() {{\n{i + 1}\t    return {i}; // TODO: move into the module\n{i + 2}\t}}\n"
        turn += [
            {**work(50, 9), "partial": "Now "},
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
# The cores the application runs on.
app_cores=$(to_cores && nproc)
echo "app-probe: workload $workload, office $office, $app_cores cores ($(to_cores && taskset -cp $BASHPID | sed 's/.*: //'))"
for ((i = 0; i < ${#builds[@]}; i++)); do echo "app-probe: build ${labels[i]} = ${builds[i]}"; done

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

rss_mb() { awk '/^VmRSS/ { printf "%.0f", $2 / 1024 }' /proc/"$1"/status 2>/dev/null; }

# The measurement's two ends, each read in one go by one process (a shell's forks per thread
# take a second on a busy machine): `watch pid data-folder log before after` writes, as the
# log says the measurement starts and ends, as JSON, the time, every thread of the process
# (name, CPU ticks, and from its schedstat its time on a core and its time runnable, waiting
# for one), every thread of the processes it started and theirs (the agents), and the stored
# rows in all, per employee and of task moves (update_task calls). `report before after head
# ticks` prints a run's lines from the two.
cat >"$work/measure.py" <<'EOF'
import glob, json, os, sqlite3, sys, time

def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None

def threads(pid):
    out = {}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        stat, sched, comm = read(task + "/stat"), read(task + "/schedstat"), read(task + "/comm")
        if not stat or not sched:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        run, wait = sched.split()[:2]
        out[task.rsplit("/", 1)[1]] = {"name": (comm or "?").strip().replace(" ", "_"),
                                       "ticks": int(fields[11]) + int(fields[12]), "run": int(run), "wait": int(wait)}
    return out

def descendants(pid):
    found = []
    for children in glob.glob(f"/proc/{pid}/task/*/children"):
        for child in (read(children) or "").split():
            found.append(child)
            found += descendants(child)
    return found

def snap(pid, data, out):
    now = time.monotonic()
    app = threads(pid)
    agents = {}
    for child in descendants(pid):
        for tid, t in threads(child).items():
            agents[f"{child}:{tid}"] = t
    rows, per, moves = 0, {}, 0
    db = glob.glob(f"{data}/data/**/didid.sqlite", recursive=True)
    if db:
        try:
            c = sqlite3.connect(f"file:{db[0]}?mode=ro", uri=True, timeout=2)
            per = dict(c.execute("SELECT employeeId, count(*) FROM run_event GROUP BY employeeId").fetchall())
            rows = sum(per.values())
            moves = c.execute("SELECT count(*) FROM run_event WHERE kind = 'toolUse' AND toolName LIKE '%update_task'").fetchone()[0]
            c.close()
        except sqlite3.Error:
            pass
    json.dump({"time": now, "pid": pid, "threads": app, "agents": agents, "rows": rows, "per": per, "moves": moves},
              out)

def report(before, after, head, ticks):
    a, b = json.load(open(before)), json.load(open(after))
    wall = b["time"] - a["time"]
    pid = str(a["pid"])
    used = {t: v["ticks"] - a["threads"][t]["ticks"] for t, v in b["threads"].items() if t in a["threads"]}
    total = sum(used.values())
    rows = b["rows"] - a["rows"]
    pct = lambda n: 100.0 * n / ticks / wall
    print(head.format(app=pct(total), main=pct(used.get(pid, 0)), rows=rows / wall,
                      cpu_row=(1000.0 * total / ticks / rows if rows > 0 else 0)))
    others = sorted((t for t in used if t != pid), key=lambda t: -used[t])[:4]
    print("           busiest threads:" + "".join(f" {b['threads'][t]['name']} {pct(used[t]):.1f}%" for t in others if used[t] > 0))
    zero = {"run": 0, "wait": 0}
    m0, m1 = a["threads"].get(pid, zero), b["threads"].get(pid, zero)
    seen = [t for t in b["agents"] if t in a["agents"]]
    arun = sum(b["agents"][t]["run"] - a["agents"][t]["run"] for t in seen)
    await_ = sum(b["agents"][t]["wait"] - a["agents"][t]["wait"] for t in seen)
    per = [n - a["per"].get(e, 0) for e, n in b["per"].items()]
    slowest = min(per) if per else 0
    mean = sum(per) / len(per) if per else 0
    print(f"           main thread ran {(m1['run'] - m0['run']) / 1e6 / wall:.0f} ms/s, waited runnable "
          f"{(m1['wait'] - m0['wait']) / 1e6 / wall:.0f} ms/s ({(m1['run'] - m0['run']) / 1e9:.2f} s and "
          f"{(m1['wait'] - m0['wait']) / 1e9:.2f} s in {wall:.1f} s); agents ({len(seen)} threads) ran "
          f"{arun / 1e6 / wall:.0f} ms/s, waited runnable {await_ / 1e6 / wall:.0f} ms/s; rows/s per agent: "
          f"slowest {slowest / wall:.1f}, mean {mean / wall:.1f} ({len(per)} with rows); "
          f"moves/s {(b['moves'] - a['moves']) / wall:.1f}")

def watch(pid, data, log, before, after):
    # Each end read as soon as the log says it, the log polled every 2 ms.
    for marker, path in (("didid: probe measuring", before), ("didid: probe done", after)):
        while True:
            with open(log, errors="replace") as seen:
                if marker in seen.read():
                    break
            try:
                os.kill(pid, 0)
            except OSError:
                sys.exit(1)
            time.sleep(0.002)
        with open(path, "w") as out:
            snap(pid, data, out)

if sys.argv[1] == "watch":
    watch(int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6])
else:
    report(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
EOF

probe_run() { # agents page busy nice build-index
  local label=${labels[$5]} program=${builds[$5]}/app/didid
  local dir="$work/run-$1-$2-$3-$4-$label" pid log idle_rss perf_pid=""
  mkdir -p "$dir/elsewhere"
  log="$dir/didid.log"
  : >"$log"
  local nice_env=()
  [ "$4" != "-" ] && nice_env=(DIDID_AGENT_NICE="$4")
  (to_cores && cd "$dir/elsewhere" && exec env -u DISPLAY -u WAYLAND_DISPLAY $(environment "$dir") "${nice_env[@]}" \
    DIDID_PROBE_AGENTS="$1" DIDID_PROBE_PAGE="$2" DIDID_PROBE_OFFICE="$office" ${PROBE_GRAB:+DIDID_PROBE_GRAB="$dir/window.png"} DIDID_PROBE_SECONDS="$seconds" DIDID_PROBE_SETTLE="$settle" \
    "$program" 2>"$log") &
  pid=$!
  if ! wait_for "$log" $pid 'didid: probe idle'; then
    echo "app-probe: $1 agents, $2: the probe did not start"; tail -n 20 "$log"; kill $pid 2>/dev/null; return 1
  fi
  idle_rss=$(rss_mb $pid)
  python3 "$work/measure.py" watch $pid "$dir" "$log" "$dir/before.json" "$dir/after.json" &
  local watcher=$!
  if ! wait_for "$log" $pid 'didid: probe measuring' 0.01; then
    echo "app-probe: $1 agents, $2: no measurement"; tail -n 20 "$log"; kill $pid $watcher 2>/dev/null; return 1
  fi
  if [ -n "$perf_dir" ]; then
    perf record ${PROBE_PERF_OPTIONS:--g} -q -o "$perf_dir/perf-$1-$2-$3-$4-$label.data" -p $pid 2>/dev/null &
    perf_pid=$!
  fi
  if ! wait "$watcher" || [ ! -s "$dir/after.json" ]; then
    echo "app-probe: $1 agents, $2: the measurement did not end"; tail -n 20 "$log"; kill $pid 2>/dev/null; return 1
  fi
  local end_rss load; end_rss=$(rss_mb $pid); load=$(cut -d' ' -f1 /proc/loadavg)
  [ -n "$perf_pid" ] && { kill -INT $perf_pid 2>/dev/null; wait $perf_pid 2>/dev/null || true; }
  kill -TERM $pid 2>/dev/null
  wait $pid || true
  local working frames head
  working=$(sed -n 's/.*probe measuring working=\([0-9]*\).*/\1/p' "$log")
  # On the chat page, whether the open chat's own turn is among them.
  grep -q 'chat_streams=yes' "$log" && working="$working+chat"
  frames=$(sed -n 's/.*probe done //p' "$log")
  head=$(printf '%s %s nice=%s %2d agents %-6s busy %d/%d  working=%s  app {app:5.1f}%%  main {main:5.1f}%%  rows/s {rows:6.0f}  ms CPU/row {cpu_row:.3f}  %s  rss idle %s MB, end %s MB (+%d)  load %s' \
    "$workload" "$label" "$4" "$1" "$2" "$3" "$app_cores" "$working" "$frames" "$idle_rss" "$end_rss" "$((end_rss - idle_rss))" "$load")
  python3 "$work/measure.py" report "$dir/before.json" "$dir/after.json" "$head" "$ticks"
}

for agents in $agents_list; do
  for page in $pages; do
    for busy in $run_busy; do
      for nice in $nice_list; do
        for ((b = 0; b < ${#builds[@]}; b++)); do
          start_busy "$busy"
          probe_run "$agents" "$page" "$busy" "$nice" "$b" || exit 1
          stop_busy
        done
      done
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
  python3 - "$log" "$2" "$cores" "$cpuset" env -u DISPLAY -u WAYLAND_DISPLAY $(environment "$3") "$1" <<'EOF2'
import os, subprocess, sys, time
log, marker, cores, cpuset, command = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]

def to_cores():
    if cpuset:
        with open(os.path.join(cpuset, "cgroup.procs"), "w") as procs:
            procs.write(str(os.getpid()))
    if cores:
        chosen = set()
        for part in cores.split(","):
            low, _, high = part.partition("-")
            chosen.update(range(int(low), int(high or low) + 1))
        os.sched_setaffinity(0, chosen)

with open(log, "w") as out:
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=out, cwd=os.path.dirname(log),
                             preexec_fn=to_cores)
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
  # Each build's launches in a folder of their own (a build may migrate the office), in turns
  # with the other builds' and the bare window's. The first start makes the office; the
  # measured ones find it.
  for ((k = 0; k < ${#builds[@]}; k++)); do
    mkdir -p "$work/launch$k"
    first_frame "${builds[k]}/app/didid" 'didid: first frame' "$work/launch$k" >/dev/null
  done
  mkdir -p "$work/launch"
  median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
  for busy in ${PROBE_BUSY:-0}; do
    start_busy "$busy"
    declare -A apps=()
    bares=()
    for ((i = 0; i < launches; i++)); do
      for ((k = 0; k < ${#builds[@]}; k++)); do
        apps[$k]+=" $(first_frame "${builds[k]}/app/didid" 'didid: first frame' "$work/launch$k")"
      done
      bares+=("$(first_frame "$bare" 'bare: ready' "$work/launch")")
    done
    stop_busy
    b=$(median "${bares[@]}")
    load=""
    [ "$busy" -gt 0 ] && load=" with $busy of $app_cores cores busy"
    for ((k = 0; k < ${#builds[@]}; k++)); do
      # shellcheck disable=SC2086
      a=$(median ${apps[$k]})
      echo "first frame${load}, ${labels[k]}: app ${a} ms (${apps[$k]# }), bare window ${b} ms (${bares[*]}), ratio $(awk "BEGIN { printf \"%.2f\", $a / $b }")"
    done
    unset apps
  done
fi
