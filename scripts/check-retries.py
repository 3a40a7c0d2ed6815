#!/usr/bin/env python3
"""Lists every test that passed only when ctest ran it again, and fails on any not known flaky.

The test phase runs a failed ctest test once more (`--repeat until-pass:2`), so a race that
shows one time in two would pass unseen. ctest's log (Testing/Temporary/LastTest.log) keeps
every attempt's output; from each attempt that failed before a later one passed, this names
the gtest tests that failed (`[  FAILED  ]`), else the test that was running when the program
died, else the ctest test itself (a sanitizer report at exit, a timeout). Each must be listed
with a reason in the known-flaky file ("Suite.Test  reason", one a line, `#` comments).
A sanitizer report comes with its first frames of our own (who allocated a leak), and a failed
assertion with what it said, since a long log is often shown only by its end.

`--note FILE` appends the headline ("passed only on its retry: none") to FILE. `--self-test`
runs the planted cases below.
"""

import fnmatch
import os
import re
import sys

DEFAULT_KNOWN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "known-flaky.txt")

START = re.compile(r"^\d+/\d+ Testing: (\S+)\s*$")
# `[  FAILED  ] Suite.Test (12 ms)`, `[  FAILED  ] Prefix/Suite.Test/0, where GetParam() = 1`;
# not the summary's `[  FAILED  ] 2 tests, listed below:`.
FAILED = re.compile(r"^\[  FAILED  \] ([A-Za-z_][\w/]*\.[\w/]+)")
RUN = re.compile(r"^\[ RUN      \] (\S+)")
ENDED = re.compile(r"^\[ {7}OK \]|^\[  FAILED  \]|^\[  SKIPPED \]")
# gtest's line when it shuffles (GTEST_SHUFFLE): the seed replays the failed attempt's order.
SEED = re.compile(r"Randomizing tests' orders with a seed of (\d+)")
ENDED_NAME = re.compile(r"^\[(?: {7}OK |  FAILED  |  SKIPPED )\] ([^\s,]+)")
REPORTS = (("LeakSanitizer", "a LeakSanitizer report"), ("AddressSanitizer", "an AddressSanitizer report"),
           ("runtime error:", "an UndefinedBehaviorSanitizer report"), ("ThreadSanitizer", "a ThreadSanitizer report"))


def attempts(log_text):
    """Each ctest attempt in log order: (ctest name, passed, output lines)."""
    result = []
    current = None
    for line in log_text.splitlines():
        m = START.match(line)
        if m:
            if current:
                result.append(current)
            current = [m.group(1), False, []]
            continue
        if current is None:
            continue
        if line.strip() == "Test Passed.":
            current[1] = True
        current[2].append(line)
    if current:
        result.append(current)
    return [tuple(a) for a in result]


def culprits(lines):
    """What failed in one failed attempt: gtest names, with why when no test failed by name."""
    failed = []
    for line in lines:
        m = FAILED.match(line)
        if m and m.group(1) not in failed:
            failed.append(m.group(1))
    if failed:
        return [(name, None) for name in failed]
    running = None
    for line in lines:
        m = RUN.match(line)
        if m:
            running = m.group(1)
            continue
        m = ENDED_NAME.match(line)
        if m and m.group(1) == running:
            running = None
    why = next((text for key, text in REPORTS if any(key in line for line in lines)), None)
    if running:
        return [(running, "the program ended while it ran" + (f", with {why}" if why else ""))]
    return [(None, why or "no test failed by name (a timeout or the program's exit)")]


FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+ in (.*)$")
# Frames of the sanitizer's own allocator and of the standard library say nothing of the owner.
PLUMBING = re.compile(r"__interceptor_|operator new|__asan|__lsan|/include/c\+\+/|libstdc\+\+|malloc|^std::|/asio/")


def excerpt(lines, frames=10):
    """The first sanitizer report's headline and its first frames of our own: who allocated
    what a leak report found, or where a crash was, for a log that shows only its end."""
    heads = ("Direct leak of", "ERROR: AddressSanitizer", "runtime error:", "Indirect leak of")
    # A cycle has no direct leak: then its largest indirect one, listed first.
    start = next((i for key in heads for i, line in enumerate(lines) if key in line), None)
    if start is None:
        return []
    out = [lines[start].strip()]
    for line in lines[start + 1:]:
        m = FRAME.match(line)
        if not m:
            if len(out) > 1 and not line.strip():
                break
            continue
        if PLUMBING.search(m.group(1)):
            continue
        frame = m.group(1).strip()
        out.append("    " + (frame if len(frame) <= 200 else frame[:197] + "..."))
        if len(out) > frames:
            break
    return out


def assertion(lines, name, limit=12):
    """What a named test's failed assertions said, so the run's end shows why it failed."""
    if not name:
        return []
    out, inside = [], False
    for line in lines:
        m = RUN.match(line)
        if m:
            inside = m.group(1) == name
            continue
        if not inside:
            continue
        if ENDED_NAME.match(line):
            break
        if line.strip():
            out.append(line.rstrip()[:200])
        if len(out) >= limit:
            break
    return out


def retried(log_text):
    """[(name, ctest name, why)] for every test that failed in an attempt its ctest test later passed."""
    by_test = {}
    for name, passed, lines in attempts(log_text):
        by_test.setdefault(name, []).append((passed, lines))
    found = []
    for ctest_name, runs in by_test.items():
        if len(runs) < 2 or not runs[-1][0]:
            continue  # ran once, or failed every time: ctest itself fails the run
        for passed, lines in runs[:-1]:
            if passed:
                continue
            for name, why in culprits(lines):
                entry = (name or ctest_name, ctest_name, why)
                if entry not in found:
                    found.append(entry)
                    EXCERPTS[entry] = excerpt(lines) if why and "report" in why else assertion(lines, name)
                    seed = next((m.group(1) for m in map(SEED.search, lines) if m), None)
                    if seed:
                        SEEDS[entry] = seed
    return found


EXCERPTS = {}
SEEDS = {}


def known_flaky(text):
    """{name: reason} and the problems of the known-flaky file."""
    known, problems = {}, []
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        parts = line.split(None, 1)
        if len(parts) < 2:
            problems.append(f"known-flaky line {number}: {parts[0]} has no reason")
            continue
        known[parts[0]] = parts[1].strip()
    return known, problems


def listed(known, name, why):
    """The known-flaky entry that covers a retried test: its name, or a pattern (`*`) with
    `@words` that the failure's kind must hold (`prog.shard*@LeakSanitizer` covers a leak
    report at exit of any shard, not a timeout)."""
    for entry in known:
        pattern, _, kind = entry.partition("@")
        if fnmatch.fnmatchcase(name, pattern) and (not kind or (why and kind in why)):
            return entry
    return None


def check(log_text, known_text):
    """(report lines, ok)."""
    known, problems = known_flaky(known_text)
    found = retried(log_text)
    out = [f"passed only on its retry: {len(found) or 'none'}"]
    ok = not problems
    out += problems
    for name, ctest_name, why in found:
        where = f" in {ctest_name}" if name != ctest_name else ""
        if (name, ctest_name, why) in SEEDS:
            where += f" (shuffled with seed {SEEDS[(name, ctest_name, why)]})"
        because = f" ({why})" if why else ""
        entry = listed(known, name, why)
        if entry:
            out.append(f"  {name}{where}{because}: known flaky: {known[entry]}")
        else:
            ok = False
            out.append(f"  {name}{where}{because}: NOT listed in tests/known-flaky.txt")
        out += ["    " + line for line in EXCERPTS.get((name, ctest_name, why), [])]
    return out, ok


def block(ctest_name, passed, *output):
    head = f"1/3 Testing: {ctest_name}\n1/3 Test: {ctest_name}\nCommand: \"/x/{ctest_name}\"\nOutput:\n" + "-" * 58
    tail = "-" * 58 + "\n" + ("Test Passed." if passed else "Test Failed.")
    return "\n".join([head, *output, "Test time =   1.00 sec", tail, "-" * 58]) + "\n"


RUN_OK = ["[ RUN      ] A.Good", "[       OK ] A.Good (1 ms)"]
FLAKY_FIRST = block("prog.shard2", False, *RUN_OK, "[ RUN      ] T.Flaky", "x.cpp:1: Failure",
                    "Value of: ready()",
                    "[  FAILED  ] T.Flaky (3 ms)", "[  FAILED  ] 1 test, listed below:",
                    "[  FAILED  ] T.Flaky", " 1 FAILED TEST")
FLAKY_SECOND = block("prog.shard2", True, *RUN_OK, "[ RUN      ] T.Flaky", "[       OK ] T.Flaky (3 ms)")
LEAK_FIRST = block("prog.shard1", False, *RUN_OK, "[  PASSED  ] 1 test.", "==1==ERROR: LeakSanitizer: detected memory leaks",
                   "", "Direct leak of 65536 byte(s) in 1 object(s) allocated from:",
                   "    #0 0x55 in operator new[](unsigned long) (/x/prog+0x1)",
                   "    #1 0x56 in std::make_unique<char []>(unsigned long) /usr/include/c++/12/bits/unique_ptr.h:1085:30",
                   "    #2 0x57 in didid::Process::Impl::Output::Output(Strand const&) /src/core/process/Process.cpp:151:9",
                   "    #3 0x58 in didid::Process::spawn() /src/core/process/Process.cpp:598:17", "")
CRASH_FIRST = block("prog.shard0", False, *RUN_OK, "[ RUN      ] Window.Draws", "Segmentation fault")
PARAM_FIRST = block("prog.shard3", False, "[ RUN      ] Cases/Parse.Reads/2",
                    "[  FAILED  ] Cases/Parse.Reads/2, where GetParam() = 4 (1 ms)")
ALWAYS = block("prog.shard4", False, "[  FAILED  ] B.Broken (1 ms)")

SHUFFLED_FIRST = block("prog.shard5", False, "Note: Randomizing tests' orders with a seed of 4242 .", *RUN_OK,
                       "[ RUN      ] T.Order", "[  FAILED  ] T.Order (1 ms)")

SELF_TESTS = [
    ("a shuffled attempt names its seed", SHUFFLED_FIRST + block("prog.shard5", True, *RUN_OK), "", False,
     ["T.Order in prog.shard5 (shuffled with seed 4242): NOT listed"]),
    ("every test passed the first time", block("prog.shard0", True, *RUN_OK), "", True, ["retry: none"]),
    ("a test that passed on its retry and is not listed fails the run",
     FLAKY_FIRST + block("prog.shard0", True, *RUN_OK) + FLAKY_SECOND, "", False,
     ["T.Flaky in prog.shard2: NOT listed", "    x.cpp:1: Failure\n    Value of: ready()"]),
    ("a test listed with a reason is told and passes", FLAKY_FIRST + FLAKY_SECOND,
     "# comment\nT.Flaky   waits for a timer (see the issue)\n", True, ["T.Flaky in prog.shard2: known flaky: waits for a timer"]),
    ("a listed name without a reason fails", FLAKY_FIRST + FLAKY_SECOND, "T.Flaky\n", False, ["T.Flaky has no reason"]),
    ("another test's entry does not cover it", FLAKY_FIRST + FLAKY_SECOND, "T.Other  reason\n", False,
     ["T.Flaky in prog.shard2: NOT listed"]),
    ("a sanitizer report at exit names the ctest test", LEAK_FIRST + block("prog.shard1", True, *RUN_OK), "", False,
     ["prog.shard1 (a LeakSanitizer report): NOT listed", "Direct leak of 65536 byte(s)",
      "        didid::Process::Impl::Output::Output(Strand const&) /src/core/process/Process.cpp:151:9\n"
      "        didid::Process::spawn()"]),
    ("a pattern with a kind covers that kind of report on any shard",
     LEAK_FIRST + block("prog.shard1", True, *RUN_OK), "prog.shard*@LeakSanitizer  a leak at exit\n", True,
     ["prog.shard1 (a LeakSanitizer report): known flaky: a leak at exit"]),
    ("a pattern with a kind does not cover a timeout", block("prog.shard1", False, *RUN_OK) + block("prog.shard1", True, *RUN_OK),
     "prog.shard*@LeakSanitizer  a leak at exit\n", False, ["prog.shard1 (no test failed by name"]),
    ("a crash names the test that was running", CRASH_FIRST + block("prog.shard0", True, *RUN_OK), "", False,
     ["Window.Draws in prog.shard0 (the program ended while it ran): NOT listed"]),
    ("a parameterised test is named without its parameter", PARAM_FIRST + block("prog.shard3", True), "", False,
     ["Cases/Parse.Reads/2 in prog.shard3: NOT listed"]),
    ("a test that failed every time is ctest's failure, not a retry", ALWAYS + ALWAYS, "", True, ["retry: none"]),
]


def self_test():
    failures = 0
    for description, log, known, expect_ok, expected in SELF_TESTS:
        out, ok = check(log, known)
        text = "\n".join(out)
        if ok != expect_ok or not all(e in text for e in expected):
            failures += 1
            print(f"self-test failed: {description}\n  expected {'pass' if expect_ok else 'fail'} with {expected}\n"
                  f"  got {'pass' if ok else 'fail'} with:\n{text}", file=sys.stderr)
    return failures == 0


def main(argv):
    if "--self-test" in argv:
        return 0 if self_test() else 1
    note = None
    if argv[:1] == ["--note"] and len(argv) > 1:
        note, argv = argv[1], argv[2:]
    if not argv or len(argv) > 2:
        print("usage: check-retries.py [--note FILE] LastTest.log [known-flaky.txt] | --self-test", file=sys.stderr)
        return 2
    with open(argv[0], encoding="utf-8", errors="replace") as f:
        log = f.read()
    known_path = argv[1] if len(argv) > 1 else DEFAULT_KNOWN
    known = ""
    if os.path.exists(known_path):
        with open(known_path, encoding="utf-8") as f:
            known = f.read()
    out, ok = check(log, known)
    print("\n".join(out))
    if note:
        # The run's summary carries the headline next to the phases' times.
        with open(note, "a", encoding="utf-8") as f:
            f.write(out[0] + "\n")
            # With where a sanitizer report points: a log shown only by its end keeps it.
            f.writelines(line + "\n" for line in out[1:] if line.startswith("    "))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
