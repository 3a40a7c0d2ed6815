#!/usr/bin/env python3
"""Fails when sources that may share a compiled batch would see each other's file-local names.

Sources of one folder (of a test program: of every folder below tests/<layer>) are compiled a
few at a time as one translation unit (cmake/DididTargets.cmake), so a name that is
file-local in one source (anything in an anonymous namespace, a `static` free function or
variable, a namespace-scope `const` or `constexpr` variable) is also visible to the sources
after it in its batch: the same name in two sources of a folder is a redefinition, or worse an
overload that silently takes the other's calls. A `using namespace` outside a function leaks
into them the same way, inside an anonymous namespace or at file scope (global or in a named
namespace); only a directive for a namespace every source opens anyway is let through.

The sources are read as tokens with their braces tracked (no preprocessor, no compiler), which
is enough for how the code base declares things. `--self-test` runs the planted cases below.
"""

import os
import re
import sys
from collections import defaultdict

# Folders whose sources are compiled in batches: every folder below these.
ROOTS = ("src", "tests", "bench", "fuzz", "app")
# Folders whose sources each go into a different program (or are the only source), never
# into one batch.
UNBATCHED = {"tests/support/armed", "tests/support/divozo", "tests/scenes", "fuzz/dispatch", "app"}

CLASS_KEYS = {"struct", "class", "union", "enum"}
SPECIFIERS = {"static", "inline", "constexpr", "constinit", "consteval", "const", "extern",
              "thread_local", "volatile", "typename"}
NOT_NAMES = {"decltype", "alignas", "noexcept", "sizeof", "requires", "operator", "const",
             "volatile", "override", "final", "auto", "void", "int", "char", "bool", "unsigned",
             "signed", "long", "short", "double", "float"}
# Found by argument-dependent lookup, so each type has its own overload: told apart by their
# parameters, like operators.
OVERLOADED = {"PrintTo", "to_json", "from_json", "swap"}
MACRO = re.compile(r"^[A-Z][A-Z0-9_]*$")

TOKEN = re.compile(r"""
    (?P<ws>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\((?:.|\n)*?\)(?P=delim)")
  | (?P<str>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<chr>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
  | (?P<num>\.?[0-9](?:[eEpP][+-]|[0-9A-Za-z_.']|)*)
  | (?P<id>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>::|.)
""", re.VERBOSE | re.DOTALL)


def strip_directives(text):
    """Blanks preprocessor lines (with their continuations), keeping the line count."""
    out = []
    lines = text.split("\n")
    in_directive = False
    for line in lines:
        if in_directive or line.lstrip().startswith("#"):
            in_directive = line.rstrip().endswith("\\")
            out.append("")
        else:
            out.append(line)
    return "\n".join(out)


def tokenize(text):
    tokens = []
    line = 1
    for m in TOKEN.finditer(strip_directives(text)):
        kind = m.lastgroup
        if kind == "delim":
            kind = "raw"
        value = m.group(0)
        if kind in ("str", "raw", "chr"):
            tokens.append(('"', line))
        elif kind not in ("ws", "comment"):
            tokens.append((value, line))
        line += value.count("\n")
    return tokens


def is_id(t):
    return bool(t) and (t[0].isalpha() or t[0] == "_")


CLOSE = {"(": ")", "[": "]", "{": "}"}


def skip_balanced(toks, i):
    """Index after the bracket that closes the one at toks[i]."""
    opener = toks[i][0]
    closer = CLOSE[opener]
    depth = 0
    while i < len(toks):
        t = toks[i][0]
        if t == opener:
            depth += 1
        elif t == closer:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def strip_prefix(head):
    """Drops `template <...>`, attributes and leading macro calls (`Q_FOO(x)`) from a head."""
    while head:
        t = head[0][0]
        if t == "template" and len(head) > 1 and head[1][0] == "<":
            depth, k = 0, 1
            while k < len(head):
                if head[k][0] == "<":
                    depth += 1
                elif head[k][0] == ">":
                    depth -= 1
                    if depth == 0:
                        break
                k += 1
            head = head[k + 1:]
        elif t == "[" and len(head) > 1 and head[1][0] == "[":
            depth, k = 0, 0
            while k < len(head):
                if head[k][0] == "[":
                    depth += 1
                elif head[k][0] == "]":
                    depth -= 1
                    if depth == 0:
                        break
                k += 1
            head = head[k + 1:]
        elif MACRO.match(t) and len(head) > 1 and head[1][0] == "(":
            k = skip_balanced(head, 1)
            if k >= len(head) or not is_id(head[k][0]):
                return head  # `TEST(a, b)`, `BENCHMARK(f)->Arg(1)`: the macro is the statement
            head = head[k:]
        else:
            return head
    return head


def top_level(head):
    """Yields (index, token, angle depth) for tokens outside parentheses and brackets."""
    depth = 0
    angle = 0
    operator = False  # between `operator` and its parameters: `=`, `<`, `>` name it
    for k, (t, _) in enumerate(head):
        if t in "([{":
            if depth == 0:
                yield k, t, max(angle, 0)
                if operator and t == "(":
                    operator = head[k - 1][0] == "operator"
                    if operator:
                        continue
            depth += 1
        elif t in ")]}":
            depth -= 1
        elif depth == 0:
            if t == "operator":
                operator = True
            elif operator:
                t = "#" + t  # names the operator, no `=` or bracket of the declaration
            elif t == "=" and angle == 0:
                angle = -1000  # an initializer: no more template brackets
            elif t == "<" and angle >= 0:
                angle += 1
            elif t == ">" and angle > 0:
                angle -= 1
            yield k, t, max(angle, 0)


def declarator_name(head):
    """(name, line, is_function, specifiers, qualified) of a simple declaration's first declarator."""
    specs = set()
    before = []
    for k, t, angle in top_level(head):
        if angle:
            continue
        if t in SPECIFIERS and not before:
            specs.add(t)
            continue
        if t == "operator":
            name = "operator" + "".join(x for x, _ in head[k + 1:k + 3] if x != "(")
            params = " ".join(x for x, _ in head[k + 1:])
            return name + "#" + params, head[k][1], True, specs, k > 0 and head[k - 1][0] == "::"
        if t == "(":
            prev = before[-1] if before else None
            if prev is not None and is_id(prev[1]) and prev[1] not in NOT_NAMES:
                k0 = prev[0]
                qualified = k0 > 0 and head[k0 - 1][0] == "::"
                name = prev[1]
                if name in OVERLOADED:
                    name += "#" + " ".join(x for x, _ in head[k:])
                return name, head[k0][1], True, specs, qualified
            if prev is not None and prev[1] in ("decltype", "alignas", "noexcept"):
                before.append((k, t))
                continue
            return None
        if t in ("=", "{", "[", ",", ";", ":"):
            break
        if t == "const":
            specs.add("const-after")
        before.append((k, t))
        if t in ("*", "&"):
            specs.discard("const-after")
            specs.add("indirect")
    ids = [(k, t) for k, t in before if is_id(t) and t not in NOT_NAMES]
    if not ids:
        return None
    k0, name = ids[-1]
    qualified = k0 > 0 and head[k0 - 1][0] == "::"
    if k0 > 0 and head[k0 - 1][0] == "const":
        specs.add("const-object")
    return name, head[k0][1], False, specs, qualified


def internal_variable(specs):
    if "extern" in specs or "inline" in specs:
        return False
    if "constexpr" in specs:
        return True
    if "const-object" in specs:
        return True
    if "const" in specs or "const-after" in specs:
        return "indirect" not in specs
    return False


class FileScan:
    def __init__(self, path):
        self.path = path
        self.names = {}  # qualified name -> (first line, aliased type)
        self.namespace = ""  # the named namespaces around the declaration being read
        self.usings = []  # (line, inside an anonymous namespace) of each namespace-scope `using namespace`

    def add(self, name, line, alias_of=None):
        # An alias is never a macro's name, however short (`using K = Row::Kind;`).
        if name and (alias_of is not None or not MACRO.match(name)):
            # Names in different named namespaces do not meet (`a::{anon}::f`, `b::{anon}::f`).
            self.names.setdefault(self.namespace + "::" + name, (line, alias_of))


def enumerators(toks, i, end):
    """First identifiers of the comma-separated items of an enum body toks[i:end]."""
    names = []
    expect = True
    depth = 0
    for t, line in toks[i + 1:end - 1]:
        if t in "([{":
            depth += 1
        elif t in ")]}":
            depth -= 1
        elif depth == 0 and t == ",":
            expect = True
        elif expect and is_id(t):
            names.append((t, line))
            expect = False
    return names


def scan(path, text):
    toks = tokenize(text)
    out = FileScan(path)
    stack = []  # ("anon", ""), ("ns", name) or ("extern", "")
    i = 0
    n = len(toks)
    while i < n:
        t = toks[i][0]
        if t == "}":
            if stack:
                stack.pop()
            i += 1
            continue
        if t == ";":
            i += 1
            continue
        anon = any(kind == "anon" for kind, _ in stack)
        out.namespace = "::".join(name for kind, name in stack if kind == "ns")
        head = []
        j = i
        ended = False
        while j < n:
            t = toks[j][0]
            if t in "([":
                k = skip_balanced(toks, j)
                head.extend(toks[j:k])
                j = k
                continue
            if t == ";":
                j += 1
                ended = True
                break
            if t == "}":
                break
            if t == "{":
                stripped = strip_prefix(head)
                first = stripped[0][0] if stripped else None
                words = [x for x, _ in stripped]
                if first == "namespace" or words[:2] == ["inline", "namespace"]:
                    name = "".join(x for x in words if x not in ("inline", "namespace"))
                    stack.append(("ns", name) if name else ("anon", ""))
                    j += 1
                    head = None
                    break
                if words[:2] == ["extern", '"']:
                    stack.append(("extern", ""))
                    j += 1
                    head = None
                    break
                if first in CLASS_KEYS:
                    end = skip_balanced(toks, j)
                    rest = [x for x in words[1:] if x not in ("class", "struct")]
                    rest = strip_prefix([(x, 0) for x in rest])
                    name = rest[0][0] if rest and is_id(rest[0][0]) else None
                    qualified = len(rest) > 1 and rest[1][0] == "::"
                    if anon and name and not qualified:
                        out.add(name, stripped[0][1])
                    if anon and first == "enum" and words[1:2] not in (["class"], ["struct"]):
                        for e, line in enumerators(toks, j, end):
                            out.add(e, line)
                    # What follows the body up to `;` declares objects of the type.
                    j = end
                    while j < n and toks[j][0] not in (";", "}", "{"):
                        j += 1
                    head = None
                    break
                decl = declarator_name(stripped)
                has_eq = any(x == "=" for _, x, _ in top_level(stripped))
                if has_eq or (decl and not decl[2]):
                    # A variable's brace initializer (or a lambda in one): part of the statement.
                    k = skip_balanced(toks, j)
                    head.extend(toks[j:k])
                    j = k
                    continue
                # A function's body: the statement ends with it.
                j = skip_balanced(toks, j)
                ended = True
                break
            head.append(toks[j])
            j += 1
        if head is not None and ended:
            declaration(out, strip_prefix(head), anon)
        i = j if j > i else i + 1
    return out


# Namespaces every source of a batch opens anyway: a directive for one of them at file scope
# brings nothing new into the sources after it.
SHARED_NAMESPACES = {"didid", "didid::test", "std::chrono_literals", "std::literals",
                     "std::string_literals", "std::string_view_literals"}


def declaration(out, head, anon):
    if not head:
        return
    words = [x for x, _ in head]
    first = words[0]
    if first == "using":
        if len(words) > 1 and words[1] == "namespace":
            # Outside a function it reaches every later source of the batch, in whichever
            # namespace it stands.
            target = "".join(words[2:])
            if anon or target not in SHARED_NAMESPACES:
                out.usings.append((head[0][1], anon))
        elif "=" in words and len(words) > 2:
            # An alias in any namespace of a source reaches the rest of its batch: the same
            # alias of the same type may be declared again; another type may not.
            out.add(words[1], head[1][1], " ".join(words[words.index("=") + 1:]))
        return
    if first == "typedef":
        if anon:
            ids = [(x, line) for x, line in head if is_id(x)]
            if ids:
                out.add(*ids[-1])
        return
    if first in CLASS_KEYS or first in ("namespace", "static_assert", "template", "friend", "asm"):
        return
    if MACRO.match(first) and len(words) > 1 and words[1] == "(":
        return
    if first == "extern" and not anon:
        return
    decl = declarator_name(head)
    if not decl:
        return
    name, line, is_function, specs, qualified = decl
    if qualified:
        return
    if anon or "static" in specs or (not is_function and internal_variable(specs)):
        out.add(name, line)


# Folders below tests/ that are not a test program's (tests/<layer>, batched as one group with
# every folder below it).
NOT_TEST_PROGRAMS = {"support", "scenes"}


def batch_group(folder):
    """The group whose sources may share a batch: the folder, or its whole test program."""
    parts = folder.split("/")
    if parts[0] == "tests" and len(parts) > 1 and parts[1] not in NOT_TEST_PROGRAMS:
        return "/".join(parts[:2])
    return folder


def unity_folders(root):
    """{group: [source paths]} for the folders compiled in batches."""
    folders = defaultdict(list)
    for top in ROOTS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            rel = os.path.relpath(dirpath, root)
            if rel in UNBATCHED:
                continue
            for f in sorted(filenames):
                if f.endswith(".cpp"):
                    folders[batch_group(rel)].append(os.path.join(rel, f))
    return folders


def check(folders, read):
    """Problems found in {folder: [source paths]}, each source's text given by read(path)."""
    problems = []
    for folder, files in sorted(folders.items()):
        seen = defaultdict(list)
        for rel in files:
            result = scan(rel, read(rel))
            for line, anon in result.usings:
                where = "inside an anonymous namespace" if anon else "at file scope"
                problems.append(f"{rel}:{line}: `using namespace` {where} "
                                "reaches the next sources of its batch")
            for name, (line, alias_of) in result.names.items():
                seen[name].append((rel, line, alias_of))
        for name, places in sorted(seen.items()):
            if len(places) > 1 and not all(p[2] is not None and p[2] == places[0][2] for p in places):
                shown = name.split("#")[0].lstrip(":")
                where = ", ".join(f"{p}:{line}" for p, line, _ in places)
                problems.append(f"{places[0][0]}:{places[0][1]}: file-local `{shown}` is defined in "
                                f"{len(places)} sources of {folder}, which may share a batch: {where}")
    return problems


# Planted cases: (description, {file: text}, expected substrings of the problems, or [] for none).
SELF_TESTS = [
    ("same anonymous-namespace helper in two files",
     {"a.cpp": "namespace {\nint randomHue() { return 1; }\n}\n",
      "b.cpp": "#include <x>\nnamespace {\n\nint randomHue() { return 2; }\n}  // namespace\n"},
     ["a.cpp:2: file-local `randomHue`", "b.cpp:4"]),
    ("helpers that would become overloads",
     {"a.cpp": "namespace {\nstd::string local(const char* s) { return s; }\n}\n",
      "b.cpp": "namespace {\nstd::string local(const std::string& s) { return s; }\n}\n"},
     ["`local`"]),
    ("same struct, alias, constant and enumerator in anonymous namespaces",
     {"a.cpp": "namespace didid {\nnamespace {\nstruct TickingClock : Clock {\n  int now() const override;\n};\n"
               "using Row = std::pair<int, int>;\nconstexpr int kLimit = 3;\nenum Shade { Dark, Light };\n}\n}\n",
      "b.cpp": "namespace didid {\nnamespace {\nclass TickingClock final {\n};\nusing Row = int;\nconst std::array<int, 2> kLimit{1, 2};\n"
               "enum class Mode { Dark };\nenum { Light = 2 };\n}\n}\n"},
     ["::TickingClock`", "::Row`", "::kLimit`", "::Light`"]),
    ("static free function and static variable at namespace scope",
     {"a.cpp": "namespace didid {\nstatic void helper(int) {}\nstatic int counter = 0;\n}\n",
      "b.cpp": "namespace didid {\nstatic void helper(long);\nstatic std::atomic<int> counter{0};\nvoid helper(long) {}\n}\n"},
     ["`didid::helper`", "`didid::counter`"]),
    ("namespace-scope constants in named namespaces",
     {"a.cpp": "namespace didid {\nconstexpr auto kTimeout = 5s;\nconst char* const kName = \"a\";\n}\n",
      "b.cpp": "namespace didid {\nconst int kTimeout = 5;\nconstexpr std::string_view kName = \"b\";\n}\n"},
     ["`didid::kTimeout`", "`didid::kName`"]),
    ("using namespace inside an anonymous namespace",
     {"a.cpp": "namespace didid {\nnamespace {\n\nusing namespace std::chrono_literals;\n}\n}\n"},
     ["a.cpp:4: `using namespace` inside an anonymous namespace"]),
    ("using namespace at file scope, global or in a named namespace",
     {"a.cpp": "#include <x>\nusing namespace didid::GitPageRules;\nTEST(A, B) {}\n",
      "b.cpp": "namespace didid::Q {\n\nusing namespace detail;\nvoid f() {}\n}\n"},
     ["a.cpp:2: `using namespace` at file scope", "b.cpp:3: `using namespace` at file scope"]),
    ("fine: named namespaces, classes, members, locals, lambdas and out-of-line definitions",
     {"a.cpp": "using namespace didid;\nnamespace didid {\nusing namespace std::chrono_literals;\nvoid helper() {}\nstruct Shared { static int count; void run(); };\n"
               "int Shared::count = 0;\nvoid Shared::run() { static int calls = 0; using namespace std; }\n"
               "const char* kLabel = \"x\";\nextern const int kShared;\ninline constexpr int kInline = 1;\n"
               "constexpr int twice(int x) { return 2 * x; }\n}\n"
               "namespace {\nvoid user() { auto f = [](int kOther) { return kOther; }; }\n}\n"
               "TEST(Suite, Case) { static int calls = 0; }\nBENCHMARK(BM_A)->Arg(1)->Unit(kMs);\n"
               "std::function<void(int)> callback;\n",
      "b.cpp": "namespace didid {\nvoid helper();\nstruct Shared;\nint Shared::count;\nconst char* kLabel;\n"
               "extern const int kShared = 2;\ninline constexpr int kInline = 1;\nconstexpr int twice(int x);\n"
               "namespace { void other() { int calls = 0; (void)calls; } }\n}\n"
               "TEST(Suite, Other) { static int calls = 0; }\nBENCHMARK(BM_B)->Arg(2);\n"
               "void callback(int);\nvoid kOther();\nint user = 0;\n"},
     []),
    ("a macro call without a semicolon before a namespace",
     {"a.cpp": "Q_IMPORT_QML_PLUGIN(DididPlugin)\nnamespace didid::test {\nnamespace {\nclass Page {};\n}\n}\n",
      "b.cpp": "namespace didid::test {\nnamespace {\nstruct Page {};\n}\n}\n"},
     ["`didid::test::Page`"]),
    ("fine: comments, strings, raw strings and directives hide braces and names",
     {"a.cpp": "#define OPEN {\\\n  namespace {\n// namespace { int gone() {} }\n"
               "const char* text = \"namespace { int gone(); }\";\nauto raw = R\"x(namespace { int gone(); )x\";\n"
               "int digits = 1'000;\nnamespace {\nint kept() { return '{'; }\n}\n",
      "b.cpp": "/* namespace {\nint kept();\n} */\nnamespace { int gone() { return 0; } }\n"},
     []),
    ("fine: the same name in different named namespaces",
     {"a.cpp": "namespace didid::a {\nnamespace {\nint byName() { return 1; }\n}\nconst std::string schema = \"a\";\n}\n",
      "b.cpp": "namespace didid {\nnamespace b {\nconst std::string schema = \"b\";\n}\nnamespace {\nint byName();\n}\n}\n"},
     []),
    ("the same name in two folders of one test program",
     {"tests/ui/x/a.cpp": "namespace { int randomHue() { return 1; } }\n",
      "tests/ui/y/b.cpp": "namespace { int randomHue() { return 1; } }\n"},
     ["`randomHue` is defined in 2 sources of tests/ui"]),
    ("the same name in two folders is fine",
     {"x/a.cpp": "namespace { int randomHue() { return 1; } }\n",
      "y/a.cpp": "namespace { int randomHue() { return 1; } }\n"},
     []),
    ("aliases in named namespaces, and one-letter aliases, reach the batch too",
     {"a.cpp": "namespace didid::test {\nusing Kind = CommandAction::Kind;\nnamespace {\nusing K = A::Kind;\n}\n}\n",
      "b.cpp": "namespace didid::test {\nusing Kind = StatusEntry::Kind;\nnamespace {\nusing K = B::Kind;\n}\n}\n"},
     ["`didid::test::Kind`", "`didid::test::K`"]),
    ("the same alias of the same type is fine, of another type not",
     {"a.cpp": "namespace {\nusing Json = nlohmann::json;\nusing Ids = std::vector<std::string>;\n}\n",
      "b.cpp": "namespace {\nusing Json = nlohmann::json;\nusing Ids = std::vector<int>;\n}\n"},
     ["`Ids`"]),
    ("operators and test printers are told apart by their parameters",
     {"a.cpp": "namespace {\nbool operator==(const A& l, const A& r) { return true; }\n}\n",
      "b.cpp": "namespace {\nbool operator==(const B& l, const B& r) { return true; }\n"
               "std::ostream& operator<<(std::ostream& o, const B&) { return o; }\n}\n",
      "c.cpp": "namespace {\nstd::ostream& operator<<(std::ostream& o, const B&) { return o; }\n"
               "void PrintTo(const C& c, std::ostream* os) {}\n}\n",
      "d.cpp": "namespace {\nvoid PrintTo(const D& c, std::ostream* os) {}\n}\n"},
     ["`operator<<` is defined in 2 sources"]),
]


def self_test():
    failures = 0
    for description, files, expected in SELF_TESTS:
        folders = defaultdict(list)
        for rel in files:
            folders[batch_group(os.path.dirname(rel) or ".")].append(rel)
        problems = check(folders, files.get)
        text = "\n".join(problems)
        ok = all(e in text for e in expected) if expected else not problems
        if not ok:
            failures += 1
            print(f"self-test failed: {description}\n  expected {expected or 'nothing'}\n  got {problems}",
                  file=sys.stderr)
    return failures == 0


def main(argv):
    if "--self-test" in argv:
        return 0 if self_test() else 1
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

    def read(rel):
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            return f.read()

    problems = check(unity_folders(root), read)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
