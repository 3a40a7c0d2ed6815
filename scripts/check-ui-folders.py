#!/usr/bin/env python3
"""The folder graph of src/ui and the rules it keeps.

A folder is a first-level folder of src/ui; an edge A -> B is a `#include "ui/B/..."` in a
file under A, a QML file under A using a type B defines (a QML file's name, a C++ class
registered with QML_ELEMENT, QML_NAMED_ELEMENT or QML_VALUE_TYPE), or a QML or C++ string
naming a .qml file under B (a Loader's source, a component's URL). The rules:
  - the core folders stack: ui/model below ui/services below ui/app; none of them uses a
    feature folder or the router, nor a core folder above it;
  - a shared folder (SHARED, the kit among them) includes no feature folder;
  - a feature folder includes no other feature folder: what two pages share sits in a shared
    folder; in QML, where every file sees the whole module, a page may use another page's
    view one way only;
  - the router (ROUTER, the shell that loads every page) is used by a root folder only;
  - nothing uses a root folder (ROOT: the drivers that compose every page);
  - no two folders use each other, and no folders use each other around a circle.

  check-ui-folders.py              checks src/ui; prints each refused edge
  check-ui-folders.py --graph      prints the graph: edges, two-way pairs, strongly connected parts
  check-ui-folders.py --self-test  plants refused includes and QML uses in a copy and checks each is found
"""

import os
import re
import shutil
import sys
import tempfile
from collections import defaultdict

CORE = ["model", "services", "app"]  # bottom to top
# Folders any page may use: the main-thread bridge, the design tokens, the diff view, the
# desktop's actions, the view kit, the controls several pages show (ui/kit: buttons, the
# autonomy picker, marks, the settings rows), the model picker, the hire card (inbox and
# wizards), the decisions' answers, words and rows (chat and inbox) and the rules and parts
# more than one page reads (ui/shared).
SHARED = {"bridge", "decisions", "design", "diff", "hirecard", "kit", "modelpicker", "platform", "shared", "views"}
# The shell routes: it loads every page and hands each what it shows of its route.
ROUTER = {"shell"}
ROOT = {"screenshot"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"ui/([^/"]+)/([^"]+)"')

# What the QML module calls a C++ class: QML_ELEMENT names it after the class, the others
# give the name.
CLASS = re.compile(r'^\s*(?:class|struct)\s+(?:[A-Z_]+_EXPORT\s+)?([A-Za-z_]\w*)\b(?!\s*;)', re.M)
REGISTER = re.compile(r'\bQML_(ELEMENT|NAMED_ELEMENT|VALUE_TYPE)\b(?:\s*\(\s*(\w+)\s*\))?')

# A QML file uses a type where the name makes an object (`Name {`, `Name on x {`), reads
# one of its members, attached properties, enums or a singleton (`Name.`), casts (`as Name`)
# or declares a property, parameter or return value of it. Ids, properties and members
# (`x.Name`) never count.
QML_USES = [
    re.compile(r'(?<![\w.])([A-Z]\w*)\s*(?:on\s+[\w.]+\s*)?\{'),
    re.compile(r'(?<![\w.])([A-Z]\w*)\s*\.'),
    re.compile(r'\bas\s+([A-Z]\w*)\b'),
    re.compile(r'\bproperty\s+(?:list\s*<\s*)?([A-Za-z_]\w*)\s*>?\s+[A-Za-z_]\w*'),
    re.compile(r'\b(?:function|signal)\s+\w+\s*\(([^)]*)\)'),
    re.compile(r'\bfunction\s+\w+\s*\([^)]*\)\s*:\s*([A-Za-z_]\w*)'),
]
QML_NOT_USES = re.compile(r'\b(?:enum|component)\s+([A-Z]\w*)')
PARAMETER = re.compile(r'(\w+)\s*:\s*([A-Za-z_]\w*)|^\s*([A-Za-z_]\w*)\s+\w+\s*$')
# A string naming a QML file: loaded by path (a Loader's source, Qt.resolvedUrl, a
# component's URL) or named (the screenshot driver's scene files).
QML_PATH = re.compile(r'^(?:qrc:)?(?:/qt/qml)?/?(?:Didid/)?([\w./-]*\.qml)$')
# Comments and string literals; in C++ a quote is a character literal and holds no string.
TOKENS_QML = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'|`(?:[^`\\]|\\.)*`', re.S)
TOKENS_CPP = re.compile(r'//[^\n]*|/\*.*?\*/|\'(?:[^\'\\\n]|\\.)*\'|"(?:[^"\\\n]|\\.)*"', re.S)


_STRIPPED = {}


def _strip(text, cpp):
    """The text with comments and strings blanked (lines kept), and the strings: (line, text).
    Kept by text: the self-test reads the tree again for every plant."""
    key = (text, cpp)
    if key not in _STRIPPED:
        _STRIPPED[key] = _strip_once(text, cpp)
    return _STRIPPED[key]


def _strip_once(text, cpp):
    strings, out, i = [], [], 0
    for m in (TOKENS_CPP if cpp else TOKENS_QML).finditer(text):
        token = m.group(0)
        out.append(text[i:m.start()])
        if token[0] in "\"'`":
            if not (cpp and token[0] == "'"):
                strings.append((text.count("\n", 0, m.start()) + 1, token[1:-1]))
            out.append(token[0] + re.sub(r"[^\n]", " ", token[1:-1]) + token[-1])
        else:
            out.append(re.sub(r"[^\n]", " ", token))
        i = m.end()
    out.append(text[i:])
    return "".join(out), strings


def _top(src_ui, path):
    prefix = src_ui.rstrip(os.sep) + os.sep
    rel = (path[len(prefix):] if path.startswith(prefix) else os.path.relpath(path, src_ui)).split(os.sep)
    return rel[0] if len(rel) > 1 else None


def qml_types(src_ui):
    """{type name: defining file} for the module: QML files by base name, registered C++
    classes by their QML name."""
    types = {}
    for dirpath, _, files in os.walk(src_ui):
        for name in sorted(files):
            path = os.path.join(dirpath, name)
            if name.endswith(".qml"):
                types.setdefault(name[:-4], path)
            elif name.endswith(".h"):
                with open(path, encoding="utf-8") as f:
                    text, _ = _strip(f.read(), True)
                classes = [(m.start(), m.group(1)) for m in CLASS.finditer(text)]
                for m in REGISTER.finditer(text):
                    if m.group(1) == "ELEMENT":
                        before = [c for at, c in classes if at < m.start()]
                        if before:
                            types.setdefault(before[-1], path)
                    elif m.group(2):
                        types.setdefault(m.group(2), path)
    return types


def qml_by_name(src_ui):
    out = defaultdict(list)
    for dirpath, _, files in os.walk(src_ui):
        for name in files:
            if name.endswith(".qml"):
                out[name].append(os.path.join(dirpath, name))
    return out


def resolve_qml_path(src_ui, path, text, by_name):
    """The file a .qml path string names: beside the file that says it, from the module's
    root, or by its file name when that is unique."""
    m = QML_PATH.match(text.strip())
    if not m:
        return None
    name = m.group(1)
    for base in (os.path.dirname(path), src_ui):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return candidate
    found = by_name.get(os.path.basename(name), [])
    return found[0] if len(found) == 1 else None


_USES = {}


def qml_type_uses(text):
    """(line, type name) for each type the stripped QML text uses."""
    if text not in _USES:
        _USES[text] = _qml_type_uses_once(text)
    return _USES[text]


def _qml_type_uses_once(text):
    own = set(QML_NOT_USES.findall(text))
    out = []
    for pattern in QML_USES:
        for m in pattern.finditer(text):
            line = text.count("\n", 0, m.start()) + 1
            if pattern.pattern.startswith(r"\b(?:function|signal)"):
                for part in m.group(1).split(","):
                    p = PARAMETER.match(part.strip())
                    if p:
                        out.append((line, p.group(2) or p.group(3)))
                continue
            out.append((line, m.group(1)))
    return [(line, name) for line, name in out if name not in own]


def read_graph(src_ui):
    """{from: {to: [(file, line, what)]}} over the .h, .cpp and .qml files under src_ui: a
    C++ include, a QML file's use of a type another folder defines, a .qml path string."""
    edges = defaultdict(lambda: defaultdict(list))
    folders = set()
    for top in sorted(os.listdir(src_ui)):
        if os.path.isdir(os.path.join(src_ui, top)):
            folders.add(top)
    types = qml_types(src_ui)
    by_name = qml_by_name(src_ui)
    for top in sorted(folders):
        for dirpath, _, files in os.walk(os.path.join(src_ui, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".qml")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, os.path.dirname(src_ui))

                def add(to, number, what):
                    if to and to != top:
                        edges[top][to].append((rel, number, what))

                with open(path, encoding="utf-8") as f:
                    raw = f.read()
                if name.endswith(".qml"):
                    text, strings = _strip(raw, False)
                    seen = set()
                    for number, used in qml_type_uses(text):
                        where = types.get(used)
                        if where and (number, used) not in seen:
                            seen.add((number, used))
                            add(_top(src_ui, where), number,
                                "uses %s (%s)" % (used, os.path.relpath(where, src_ui)))
                else:
                    for number, line in enumerate(raw.splitlines(), 1):
                        m = INCLUDE.match(line)
                        if m:
                            add(m.group(1), number, "includes ui/%s/%s" % (m.group(1), m.group(2)))
                    _, strings = _strip(raw, True)
                for number, string in strings:
                    target = resolve_qml_path(src_ui, path, string, by_name)
                    if target:
                        add(_top(src_ui, target), number, "names %s" % os.path.relpath(target, src_ui))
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
    if folder in ROUTER:
        return "router"
    if folder in ROOT:
        return "root"
    return "feature"


def refusals(folders, edges):
    out = []
    for a in sorted(edges):
        for b in sorted(edges[a]):
            ka, kb = kind(a), kind(b)
            for where, number, what in edges[a][b]:
                include = what.startswith("includes ")
                why = None
                if kb == "root":
                    why = "nothing uses a root folder"
                elif kb == "router" and ka != "root":
                    why = "only a root folder uses the router"
                elif ka == "core" and kb == "feature":
                    why = "a core folder uses no feature folder"
                elif ka == "core" and kb == "core" and CORE.index(b) > CORE.index(a):
                    why = "ui/%s sits below ui/%s" % (a, b)
                elif ka == "shared" and kb == "feature" and include:
                    why = "a shared folder includes no feature folder"
                elif ka == "feature" and kb == "feature" and include:
                    why = "feature folders meet only through a shared folder"
                if why:
                    out.append("%s:%d: %s: %s" % (where, number, what, why))
    for a, b in two_way(edges):
        out.append("ui/%s and ui/%s use each other: %s" % (a, b, example(edges, a, b)))
    paired = {frozenset(p) for p in two_way(edges)}
    for part in components(folders, edges):
        if len(part) > 2 or (len(part) == 2 and frozenset(part) not in paired):
            out.append("ui/%s use each other around a circle" % ", ui/".join(part))
    return out


def example(edges, a, b):
    first, back = edges[a][b][0], edges[b][a][0]
    return "%s:%d %s; %s:%d %s" % (first + back)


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
    src_ui = os.path.normpath(os.path.join(here, "..", "src", "ui"))
    folders, _ = read_graph(src_ui)
    types = qml_types(src_ui)
    features = sorted(f for f in folders if kind(f) == "feature")
    router, root, shared = sorted(ROUTER)[0], sorted(ROOT)[0], sorted(SHARED)

    def qml_type_of(folder):
        return sorted(n for n, p in types.items() if p.endswith(".qml") and _top(src_ui, p) == folder)[0]

    def include(target):
        return '#include "ui/%s/Planted.h"\n' % target

    def qml(body):
        return "import QtQuick\nimport Didid\n\nItem {\n%s\n}\n" % body

    routed = qml_type_of(router)
    page = qml_type_of(features[1])
    # (folder, file, text, the refusal it must draw; None: it must draw none)
    plants = [
        ("model", "Planted.cpp", include(features[0]), "a core folder uses no feature folder"),
        ("app", "Planted.cpp", include(features[0]), "a core folder uses no feature folder"),
        ("services", "Planted.cpp", include("app"), "sits below"),
        ("model", "Planted.cpp", include("services"), "sits below"),
        (shared[0], "Planted.cpp", include(features[0]), "a shared folder includes no feature folder"),
        (features[0], "Planted.cpp", include(features[1]), "feature folders meet only through a shared folder"),
        (features[0], "Planted.cpp", include(root), "nothing uses a root folder"),
        (features[0], "Planted.cpp", include(router), "only a root folder uses the router"),
        # A QML type used each way it can be: made, read, cast, declared.
        (features[0], "Planted.qml", qml("    %s {}" % routed), "only a root folder uses the router"),
        (features[0], "Planted.qml", qml("    width: %s.width" % routed), "only a root folder uses the router"),
        (features[0], "Planted.qml", qml("    property %s shown" % routed), "only a root folder uses the router"),
        (features[0], "Planted.qml", qml("    property list<%s> shown" % routed), "only a root folder uses the router"),
        (features[0], "Planted.qml", qml("    function f(x: %s) { return x as %s }" % (routed, routed)),
         "only a root folder uses the router"),
        (features[0], "Planted.qml", qml("    NumberAnimation on x {}\n    %s on y {}" % routed),
         "only a root folder uses the router"),
        ("model", "Planted.qml", qml("    %s {}" % page), "a core folder uses no feature folder"),
        (features[0], "Planted.qml", qml("    Loader { source: \"../%s/Planted2.qml\" }" % root),
         "nothing uses a root folder"),
        # A .qml path in C++, by the module's resource path.
        ("model", "Planted.cpp", 'QUrl u(QStringLiteral("qrc:/Didid/%s/%s.qml"));\n' % (features[1], page),
         "a core folder uses no feature folder"),
        # A C++ class registered for QML, by its class name and by the name it is given.
        (router, "PlantedType.h", "class PlantedType : public QObject {\n    Q_OBJECT\n    QML_ELEMENT\n};\n", None),
        (router, "PlantedNamed.h", "class PlantedHidden : public QObject {\n    Q_OBJECT\n    QML_NAMED_ELEMENT(PlantedName)\n};\n", None),
        (features[0], "Planted.qml", qml("    PlantedType {}"), "only a root folder uses the router"),
        (features[0], "Planted.qml", qml("    PlantedName {}"), "only a root folder uses the router"),
        # Not uses: a comment, a string, an id's member, a property's name, a Qt type, an inline
        # component of the same name.
        (features[0], "Planted.qml", qml("    // %s {}\n    /* %s.x */\n    property string t: \"%s {\"\n"
                                         "    property int plantedType: Window.width\n    Rectangle { x: parent.%s }\n"
                                         "    component %s: Item {}\n    %s {}" % ((routed,) * 6)), None),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "ui")
        shutil.copytree(src_ui, copy, ignore=shutil.ignore_patterns("*.png", "*.svg", "*.ttf", "*.otf"))
        if check(copy):
            print("self-test: the tree as it stands is refused")
            return 1
        # A file the path plants below can name.
        with open(os.path.join(copy, root, "Planted2.qml"), "w", encoding="utf-8") as f:
            f.write(qml(""))
        left = []
        for folder, name, text, why in plants:
            planted = os.path.join(copy, folder, name)
            with open(planted, "w", encoding="utf-8") as f:
                f.write(text)
            found = [line for line in refusals(*read_graph(copy)) if name + ":" in line]
            if why is None and name.endswith(".h"):
                left.append(planted)
                continue
            os.remove(planted)
            if why is None and found:
                print("self-test: ui/%s/%s is refused though it uses nothing: %s" % (folder, name, found[0]))
                failures += 1
            elif why and not any(why in line for line in found):
                print("self-test: ui/%s/%s went unrefused (%s):\n%s" % (folder, name, why, text))
                failures += 1
        for planted in left + [os.path.join(copy, root, "Planted2.qml")]:
            os.remove(planted)
        # Two shared folders using each other: by an include and by a QML type.
        a, b = shared[:2]
        with open(os.path.join(copy, a, "Planted.cpp"), "w", encoding="utf-8") as f:
            f.write(include(b))
        with open(os.path.join(copy, b, "Planted.qml"), "w", encoding="utf-8") as f:
            f.write(qml("    %s {}" % qml_type_of(a) if any(_top(src_ui, p) == a and p.endswith(".qml")
                                                          for p in types.values()) else "    Planted2 {}"))
        with open(os.path.join(copy, a, "Planted2.qml"), "w", encoding="utf-8") as f:
            f.write(qml(""))
        if not any("ui/%s and ui/%s use each other" % (a, b) in line for line in refusals(*read_graph(copy))):
            print("self-test: ui/%s and ui/%s using each other went unrefused" % (a, b))
            failures += 1
        for name in ("Planted.cpp", "Planted.qml", "Planted2.qml"):
            for folder in (a, b):
                if os.path.exists(os.path.join(copy, folder, name)):
                    os.remove(os.path.join(copy, folder, name))
        # Three pages around a circle in QML, each using the next one's view one way.
        circle = features[:3]
        for i, folder in enumerate(circle):
            with open(os.path.join(copy, folder, "Circle%d.qml" % i), "w", encoding="utf-8") as f:
                f.write(qml("    Circle%d {}" % ((i + 1) % 3)))
        if not any("around a circle" in line for line in refusals(*read_graph(copy))):
            print("self-test: ui/%s using each other around a circle went unrefused" % ", ui/".join(circle))
            failures += 1
    if failures:
        return 1
    print("check-ui-folders self-test: %d planted edges judged" % (len(plants) + 2))
    return 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src_ui = os.path.normpath(os.path.join(here, "..", "src", "ui"))
    if "--self-test" in sys.argv:
        return self_test()
    if "--graph" in sys.argv:
        print_graph(*read_graph(src_ui))
        return 0
    return 1 if check(src_ui) else 0


if __name__ == "__main__":
    sys.exit(main())
