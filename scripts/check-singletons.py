#!/usr/bin/env python3
"""Fails when a C++ QML singleton could be made without its engine.

Qt 6.4 makes a `QML_SINGLETON` class that is default-constructible with `new T`, even when
it has a `static T* create(QQmlEngine*, QJSEngine*)`: the factory, the only place that
hands the singleton its engine's model (or connects it to a service), never runs, and
nothing says so. So every C++ singleton is made one way: by its `create`, with its
constructors private (or taking what it needs). Refused:
  - a `QML_SINGLETON` class with a public default constructor (declared with no parameters
    or all of them defaulted, inherited with `using Base::Base`, or implicit because the
    class declares none);
  - a `QML_SINGLETON` class without a `create`.

The sources are read as text with comments and strings blanked and braces tracked (no
preprocessor, no compiler), which is enough for how the code base declares its classes.
`--self-test` runs the planted cases below.
"""

import os
import re
import sys

ROOTS = ("src",)
SUFFIXES = (".h", ".hpp", ".cpp")

BLANKS = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])+\'', re.DOTALL)
# Between the key and the name: attributes ([[nodiscard]]), alignas(…) and export macros.
CLASS_HEAD = re.compile(r"\b(class|struct)\s+(?:(?:\[\[.*?\]\]|alignas\s*\([^)]*\))\s*|[A-Z_][A-Z0-9_]*\s+)*"
                        r"([A-Za-z_]\w*)\s*(?:final\s*)?(?::[^;{]*)?\{")
ACCESS = re.compile(r"\b(public|private|protected)\b(?:\s+(?:Q_SLOTS|slots))?\s*:(?!:)|\b(?:Q_SIGNALS|signals)\s*:(?!:)")


def blank(text):
    """Comments and literals as spaces (newlines kept), so nothing in them counts."""
    return BLANKS.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def closing(text, open_at):
    """The index just past the brace matching the one at `open_at`."""
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def flatten(body):
    """The class body with every nested brace block (inline bodies, nested classes) as ';'."""
    out, depth = [], 0
    for c in body:
        if c == "{":
            if depth == 0:
                out.append(";")
            depth += 1
        elif c == "}":
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


def split_top(params):
    """Parameters split at top-level commas."""
    parts, depth, cur = [], 0, []
    for c in params:
        if c in "(<[{":
            depth += 1
        elif c in ")>]}":
            depth -= 1
        if c == "," and depth == 0:
            parts.append("".join(cur))
            cur = []
        else:
            cur.append(c)
    parts.append("".join(cur))
    return [p.strip() for p in parts if p.strip()]


def constructors(name, section):
    """(takes-no-argument, deleted) for each constructor declared in `section`."""
    found = []
    for m in re.finditer(r"\b%s\s*\(" % re.escape(name), section):
        before = section[:m.start()].rstrip()
        if re.search(r"(~|::|[(,=*&<.]|->|\b(?:new|return|class|struct|friend|static|virtual))$", before):
            continue
        depth, i = 0, m.end() - 1
        while i < len(section):
            if section[i] == "(":
                depth += 1
            elif section[i] == ")":
                depth -= 1
                if depth == 0:
                    break
            i += 1
        params = split_top(section[m.end():i])
        # A parameter pack (or C's "...") takes no argument too.
        no_argument = not params or params == ["void"] or all("=" in p or "..." in p for p in params)
        deleted = re.match(r"\s*(?:noexcept\s*)?=\s*delete\b", section[i + 1:]) is not None
        found.append((no_argument, deleted))
    return found


def singletons(text):
    """(name, line, body) of each class that declares QML_SINGLETON."""
    text = blank(text)
    for m in CLASS_HEAD.finditer(text):
        open_at = m.end() - 1
        body = flatten(text[open_at + 1:closing(text, open_at) - 1])
        if re.search(r"\bQML_SINGLETON\b", body):
            yield m.group(2), text.count("\n", 0, m.start()) + 1, m.group(1), body


def problems(text):
    """(line, class, what) for each refused singleton in one source."""
    out = []
    for name, line, key, body in singletons(text):
        access = "public" if key == "struct" else "private"
        declared = False
        public_default = None
        at = 0
        for m in list(ACCESS.finditer(body)) + [None]:
            section = body[at:m.start() if m else len(body)]
            for no_argument, deleted in constructors(name, section):
                declared = True
                if no_argument and not deleted and access == "public":
                    public_default = "a public default constructor"
            if re.search(r"\busing\s+(?:[\w:]+::)?(\w+)\s*::\s*\1\s*;", section):
                declared = True
                if access == "public":
                    public_default = "an inherited public default constructor (using Base::Base)"
            if m:
                access = m.group(1) or "public"
                at = m.end()
        if not declared:
            public_default = "no constructor of its own (so a public default one)"
        has_create = re.search(r"\bstatic\s+%s\s*\*\s*create\s*\(\s*QQmlEngine\b" % re.escape(name), body)
        if public_default:
            out.append((line, name, "QML_SINGLETON with %s: Qt 6.4 makes it with that and never calls create()"
                        % public_default))
        if not has_create:
            out.append((line, name, "QML_SINGLETON without static %s* create(QQmlEngine*, QJSEngine*)" % name))
    return out


def sources(root):
    for folder, _, files in os.walk(root):
        for f in sorted(files):
            if f.endswith(SUFFIXES):
                yield os.path.join(folder, f)


def check(paths, read):
    bad = []
    for path in paths:
        for line, name, what in problems(read(path)):
            bad.append("%s:%d: %s: %s" % (path, line, name, what))
    return bad


PLANTED = {
    # The two faults that shipped: an inherited constructor, and one whose argument has a default.
    "inherited.h": ("""
class DesktopQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Desktop)
    QML_SINGLETON
public:
    using QObject::QObject;
    static DesktopQml* create(QQmlEngine*, QJSEngine*);
};
""", ["DesktopQml"]),
    "defaulted.h": ("""
class ViewsHelper : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Views)
    QML_SINGLETON
    Q_PROPERTY(int peopleRevision READ peopleRevision NOTIFY peopleChanged)
public:
    explicit ViewsHelper(
        QObject* parent = nullptr) : QObject(parent) {}
    static ViewsHelper* create(QQmlEngine* engine, QJSEngine*);
private:
    QPointer<AppModel> model_;
};
""", ["ViewsHelper"]),
    # No constructor declared: the implicit one is public.
    "implicit.h": ("""
class DesignMath : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static DesignMath* create(QQmlEngine* engine, QJSEngine*);
    Q_INVOKABLE QString initials(const QString& name) const { return initialsOf(name); }
};
""", ["DesignMath"]),
    "plain.h": ("""
struct Plain : QObject {
    Q_OBJECT
    QML_SINGLETON
    Plain() = default;
    static Plain* create(QQmlEngine*, QJSEngine*);
};
""", ["Plain"]),
    # Heads with an attribute or an alignment, and a variadic constructor, which takes
    # nothing as well.
    "attributed.h": ("""
class [[nodiscard]] Attributed : public QObject {
    Q_OBJECT
    QML_SINGLETON
public:
    Attributed();
    static Attributed* create(QQmlEngine*, QJSEngine*);
};
class alignas(16) Aligned : public QObject {
    Q_OBJECT
    QML_SINGLETON
public:
    static Aligned* create(QQmlEngine*, QJSEngine*);
};
class DIDID_EXPORT [[deprecated("old")]] Both final : public QObject {
    Q_OBJECT
    QML_SINGLETON
public:
    static Both* create(QQmlEngine*, QJSEngine*);
};
""", ["Aligned", "Attributed", "Both"]),
    "variadic.h": ("""
class Variadic : public QObject {
    Q_OBJECT
    QML_SINGLETON
public:
    template <class... Args>
    explicit Variadic(Args&&... args) : QObject(std::forward<Args>(args)...) {}
    static Variadic* create(QQmlEngine*, QJSEngine*);
};
class CStyle : public QObject {
    Q_OBJECT
    QML_SINGLETON
public:
    CStyle(...);
    static CStyle* create(QQmlEngine*, QJSEngine*);
};
""", ["CStyle", "Variadic"]),
    # Made by its constructor alone: nothing hands it its engine.
    "nocreate.h": ("""
class Texts : public QObject {
    Q_OBJECT
    QML_SINGLETON
private:
    Texts() = default;
};
""", ["Texts"]),
    # Sound: private or protected default constructors, constructors that need an argument,
    # a deleted one, and classes that are no singleton.
    "sound.h": ("""
class Made : public QObject {
    Q_OBJECT
    QML_SINGLETON
public:
    static Made* create(QQmlEngine*, QJSEngine*) { return new Made; }
    // Made(QObject* parent = nullptr);  a comment is no constructor
    Q_INVOKABLE QString text() const { return "Made(x = 1)"; }
private:
    Made() = default;
    ~Made() override;
};

class Needs : public PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    Needs(AppModel* model, OfficeContext* office, QObject* parent = nullptr);
    static Needs* create(QQmlEngine*, QJSEngine*);
    Needs() = delete;
protected Q_SLOTS:
    void later();
protected:
    Needs(int) {}
    explicit Needs(QObject* parent = nullptr);
};

class NotOne : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static NotOne* create(QQmlEngine*, QJSEngine*);
    class Inner { public: Inner() = default; };
};
""", []),
}


def self_test():
    ok = True
    for path, (text, want) in PLANTED.items():
        got = sorted({name for _, name, _ in problems(text)})
        if got != sorted(want):
            print("check-singletons self-test: %s: refused %s, expected %s" % (path, got, sorted(want)),
                  file=sys.stderr)
            ok = False
    return ok


def main(argv):
    if "--self-test" in argv:
        return 0 if self_test() else 1

    def read(path):
        with open(path, encoding="utf-8") as f:
            return f.read()

    paths = [p for root in ROOTS for p in sources(root)]
    bad = check(paths, read)
    for line in bad:
        print(line, file=sys.stderr)
    if bad:
        print("A QML singleton is made only by its create(QQmlEngine*, QJSEngine*), its constructors private "
              "(docs/architecture.md).", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
