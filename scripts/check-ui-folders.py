#!/usr/bin/env python3
"""The folder graph of src/ui and the rules it keeps.

A folder is a first-level folder of src/ui; an edge A -> B is a `#include "ui/B/..."` in a
file under A. The rules:
  - the core folders stack: ui/model below ui/services below ui/app; none of them includes
    a feature folder, nor one above it;
  - a shared folder (SHARED) includes no feature folder;
  - a feature folder includes no other feature folder: what two pages share sits in a shared
    folder;
  - nothing includes a root folder (ROOT: the drivers that compose every page);
  - no two folders include each other.

  check-ui-folders.py              checks src/ui; prints each refused include
  check-ui-folders.py --graph      prints the graph: edges, two-way pairs, strongly connected parts
  check-ui-folders.py --self-test  plants refused includes in a copy and checks each is found
"""

import os
import re
import shutil
import sys
import tempfile
from collections import defaultdict

CORE = ["model", "services", "app"]  # bottom to top
# Folders any page may include: the main-thread bridge, the design tokens, the diff view,
# the desktop's actions, the view kit, the model picker, the hire card (inbox and wizards),
# the decisions' answers and words (chat and inbox) and the rules and parts more than one
# page reads (ui/shared).
SHARED = {"bridge", "decisions", "design", "diff", "hirecard", "modelpicker", "platform", "shared", "views"}
ROOT = {"screenshot"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"ui/([^/"]+)/([^"]+)"')


def read_graph(src_ui):
    """{from: {to: [(file, line, header)]}} over the .h and .cpp files under src_ui."""
    edges = defaultdict(lambda: defaultdict(list))
    folders = set()
    for top in sorted(os.listdir(src_ui)):
        if os.path.isdir(os.path.join(src_ui, top)):
            folders.add(top)
    for top in sorted(folders):
        for dirpath, _, files in os.walk(os.path.join(src_ui, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) != top:
                            rel = os.path.relpath(path, os.path.dirname(src_ui))
                            edges[top][m.group(1)].append((rel, number, m.group(1) + "/" + m.group(2)))
    return folders, edges


def two_way(edges):
    return sorted((a, b) for a in edges for b in edges[a] if a < b and a in edges.get(b, {}))


def components(folders, edges):
    """Strongly connected components (Tarjan), largest first."""
    index, low, stack, on, out = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in edges.get(v, {}):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on.discard(w)
                part.append(w)
                if w == v:
                    break
            out.append(sorted(part))

    sys.setrecursionlimit(10000)
    for v in sorted(folders):
        if v not in index:
            visit(v)
    return sorted(out, key=lambda p: (-len(p), p))


def kind(folder):
    if folder in CORE:
        return "core"
    if folder in SHARED:
        return "shared"
    if folder in ROOT:
        return "root"
    return "feature"


def refusals(folders, edges):
    out = []
    for a in sorted(edges):
        for b in sorted(edges[a]):
            ka, kb = kind(a), kind(b)
            why = None
            if kb == "root":
                why = "nothing includes a root folder"
            elif ka == "core" and kb == "feature":
                why = "a core folder includes no feature folder"
            elif ka == "core" and kb == "core" and CORE.index(b) > CORE.index(a):
                why = "ui/%s sits below ui/%s" % (a, b)
            elif ka == "shared" and kb == "feature":
                why = "a shared folder includes no feature folder"
            elif ka == "feature" and kb == "feature":
                why = "feature folders meet only through a shared folder"
            if why:
                for where, number, header in edges[a][b]:
                    out.append("%s:%d: includes ui/%s: %s" % (where, number, header, why))
    for a, b in two_way(edges):
        out.append("ui/%s and ui/%s include each other" % (a, b))
    return out


def print_graph(folders, edges):
    count = sum(len(v) for v in edges.values())
    pairs = two_way(edges)
    parts = components(folders, edges)
    print("%d folders, %d folder edges" % (len(folders), count))
    for a in sorted(edges):
        print("  %s -> %s" % (a, " ".join("%s(%d)" % (b, len(edges[a][b])) for b in sorted(edges[a]))))
    print("two-way pairs: %d" % len(pairs))
    for a, b in pairs:
        print("  %s <-> %s" % (a, b))
    cyclic = [p for p in parts if len(p) > 1]
    print("strongly connected components: %d (%d with more than one folder)" % (len(parts), len(cyclic)))
    for p in cyclic:
        print("  " + " ".join(p))


def check(src_ui):
    folders, edges = read_graph(src_ui)
    found = refusals(folders, edges)
    for line in found:
        print(line)
    return found


def self_test():
    here = os.path.dirname(os.path.abspath(__file__))
    src_ui = os.path.join(here, "..", "src", "ui")
    folders, _ = read_graph(src_ui)
    features = sorted(f for f in folders if kind(f) == "feature")
    plants = [
        ("model", features[0], "a core folder includes no feature folder"),
        ("app", features[0], "a core folder includes no feature folder"),
        ("services", "app", "sits below"),
        ("model", "services", "sits below"),
        (sorted(SHARED)[0], features[0], "a shared folder includes no feature folder"),
        (features[0], features[1], "feature folders meet only through a shared folder"),
        (features[0], sorted(ROOT)[0], "nothing includes a root folder"),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "ui")
        shutil.copytree(src_ui, copy, ignore=shutil.ignore_patterns("*.qml", "*.png", "*.svg", "*.ttf", "*.otf"))
        if check(copy):
            print("self-test: the tree as it stands is refused")
            return 1
        for source, target, why in plants:
            planted = os.path.join(copy, source, "Planted.cpp")
            with open(planted, "w", encoding="utf-8") as f:
                f.write('#include "ui/%s/Planted.h"\n' % target)
            found = [line for line in refusals(*read_graph(copy)) if "Planted.cpp" in line and why in line]
            os.remove(planted)
            if not found:
                print("self-test: an include from ui/%s into ui/%s went unrefused" % (source, target))
                failures += 1
        # Two shared folders including each other.
        a, b = sorted(SHARED)[:2]
        for source, target in ((a, b), (b, a)):
            with open(os.path.join(copy, source, "Planted.cpp"), "w", encoding="utf-8") as f:
                f.write('#include "ui/%s/Planted.h"\n' % target)
        if not any("include each other" in line for line in refusals(*read_graph(copy))):
            print("self-test: ui/%s and ui/%s including each other went unrefused" % (a, b))
            failures += 1
    if failures:
        return 1
    print("check-ui-folders self-test: %d planted includes refused" % (len(plants) + 1))
    return 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src_ui = os.path.join(here, "..", "src", "ui")
    if "--self-test" in sys.argv:
        return self_test()
    if "--graph" in sys.argv:
        print_graph(*read_graph(src_ui))
        return 0
    return 1 if check(src_ui) else 0


if __name__ == "__main__":
    sys.exit(main())
