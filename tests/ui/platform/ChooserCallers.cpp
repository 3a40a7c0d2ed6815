/*
 * Finds, by text patterns and brace counting and not by a real parser, the places in QML from
 * which a chooser can be opened. The C++ sources give the methods that call the chooser, and the
 * QML files are then searched for calls to those methods, directly or through functions of the
 * same file. Each QML file is held in two blanked copies of equal length, one for structure and
 * one for string values, so a position found in one is valid in the other. Every helper depends on
 * that match.
 */
#include "ui/platform/ChooserCallers.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <map>
#include <set>

namespace didid::test {

namespace {

// A file that can't be opened reads as empty, so callers can't tell it from an empty one.
QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// The text with its comments blanked and, where `strings` is false, what its string
// literals hold blanked too; every offset stays where it was.
QString blanked(const QString& text, bool keepStrings) {
    QString out = text;
    const int n = int(text.size());
    for (int i = 0; i < n;) {
        const QChar c = text[i];
        if (c == '"' || c == '\'' || c == '`') {
            // A backslash skips two characters, so \" doesn't end the string. This can carry j
            // past the end of the text, hence the second bound when blanking. The quotes
            // themselves stay: "a{b" keeps both and loses only the brace between them.
            int j = i + 1;
            while (j < n && text[j] != c && text[j] != '\n') j += text[j] == '\\' ? 2 : 1;
            if (!keepStrings)
                for (int k = i + 1; k < j && k < n; ++k) out[k] = ' ';
            i = j + 1;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            while (i < n && text[i] != '\n') out[i++] = ' ';
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            int end = text.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed comment runs to the end of the text. Line breaks inside comments are
            // kept, or the line numbers would be off.
            end = end < 0 ? n : end + 2;
            for (; i < end; ++i)
                if (text[i] != '\n') out[i] = ' ';
        } else {
            ++i;
        }
    }
    return out;
}

// Walks backwards and skips closed pairs: in "A { B { } x" the search from x passes B's braces and
// returns A's. Gives -1 at the top level. The code must have its strings blanked, or a brace in a
// label would upset the count.
int openingBefore(const QString& code, int at) {
    int depth = 0;
    for (int i = at - 1; i >= 0; --i) {
        if (code[i] == '}') ++depth;
        else if (code[i] == '{') {
            if (depth == 0) return i;
            --depth;
        }
    }
    return -1;
}

// open must be the position of a "{". If it is never closed, the end of the text is returned.
int closingAfter(const QString& code, int open) {
    int depth = 0;
    for (int i = open; i < code.size(); ++i) {
        if (code[i] == '{') ++depth;
        else if (code[i] == '}' && --depth == 0) return i;
    }
    return int(code.size());
}

// The body of the object opened at `open`, without what its children and blocks hold.
QString ownText(const QString& code, const QString& text, int open) {
    // Braces are judged in code, but the characters come from text, so string values survive.
    // "Item { id: a; Foo { id: b } }" gives " id: a; Foo } ", without the child's id.
    QString own;
    int depth = 0;
    for (int i = open; i < code.size(); ++i) {
        if (code[i] == '{') ++depth;
        else if (code[i] == '}' && --depth == 0) break;
        else if (depth == 1) own += text[i];
    }
    return own;
}

// The QML type of the object whose body opens at `open`; empty for a block of script.
QString objectType(const QString& code, int open) {
    // Anchored at the end, so only what stands right before the brace counts. "Behavior on x {"
    // gives "Behavior", since the "on" part is matched but not captured.
    static const QRegularExpression header(QStringLiteral("([A-Z][\\w.]*)(?:\\s+on\\s+[\\w.]+)?\\s*$"));
    const QString before = code.left(open);
    auto m = header.match(before.right(120));
    if (!m.hasMatch()) return {};
    // "x: Type {" and "Type {" are objects; "foo() {", "=> {", "else {" are not.
    return m.captured(1);
}

QString literal(const QString& own, const char* property) {
    // Only a lone string counts, bare or within qsTr(). For "a" + b nothing matches and the result
    // is empty, because the value isn't known from the text.
    const QRegularExpression re(QStringLiteral("(?:^|[\\s;{])") + QLatin1String(property) +
                                QStringLiteral(":\\s*(?:qsTr\\()?\"([^\"]*)\"\\)?\\s*(?=;|\\n|$)"));
    auto m = re.match(own);
    if (!m.hasMatch()) return {};
    QString value = m.captured(1);
    // The source spells the ellipsis as an escape sequence. Replacing it gives the label as it
    // appears on screen.
    value.replace(QLatin1String("\\u2026"), QString(QChar(0x2026)));
    return value;
}

int lineOf(const QString& text, int at) { return int(text.left(at).count(QLatin1Char('\n'))) + 1; }

// A named function's body, with from and to at its opening and closing brace.
struct Span {
    QString name;
    int from, to;
};

std::vector<Span> functions(const QString& code) {
    // Only functions with a name count, with or without a return type. The match ends on the
    // opening brace, so its end minus one is where the body starts.
    static const QRegularExpression re(QStringLiteral("\\bfunction\\s+(\\w+)\\s*\\([^)]*\\)\\s*(?::\\s*\\w+\\s*)?\\{"));
    std::vector<Span> out;
    for (auto it = re.globalMatch(code); it.hasNext();) {
        auto m = it.next();
        int open = int(m.capturedEnd()) - 1;
        out.push_back({m.captured(1), open, closingAfter(code, open)});
    }
    return out;
}

// The ids of the objects of type `type` in the file and its properties of that type.
QStringList receivers(const QString& code, const QString& text, const QString& type) {
    QStringList out;
    // The lookbehind keeps a type from matching as the tail of a longer or qualified name: "Foo"
    // isn't found in "MyFoo {" or "Q.Foo {".
    const QRegularExpression object(QStringLiteral("(?<![\\w.])") + QRegularExpression::escape(type) + QStringLiteral("\\s*\\{"));
    static const QRegularExpression id(QStringLiteral("(?:^|[\\s;])id:\\s*(\\w+)"));
    for (auto it = object.globalMatch(code); it.hasNext();) {
        auto m = it.next();
        // Searches the object's own text, so that an object without an id isn't given its child's.
        auto found = id.match(ownText(code, text, int(m.capturedEnd()) - 1));
        if (found.hasMatch()) out << found.captured(1);
    }
    const QRegularExpression property(QStringLiteral("\\bproperty\\s+") + QRegularExpression::escape(type) +
                                      QStringLiteral("\\s+(\\w+)"));
    for (auto it = property.globalMatch(code); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

} // namespace

// The key has no line number, so it stays the same when lines are added above the call. An object
// name is preferred, then the label with the name of what encloses it, and last the type and
// handler, as in "Button.onClicked".
QString ChooserCaller::key() const {
    if (!objectName.isEmpty()) return file + QLatin1Char(' ') + objectName;
    if (!text.isEmpty()) return file + QLatin1Char(' ') + within + QStringLiteral(" \u203a \"") + text + QLatin1Char('"');
    return file + QLatin1Char(' ') + via;
}

QString ChooserCaller::where() const {
    return key() + QStringLiteral(" (line ") + QString::number(line) + QLatin1Char(')');
}

// The path is read from a file in the support folder next to the test program. Trimming drops the
// line break at its end.
QString chooserSourceRoot() {
    return readText(QCoreApplication::applicationDirPath() + QStringLiteral("/support/source-root.txt")).trimmed();
}

std::vector<std::pair<QString, QString>> chooserMethods(const QString& sourceRoot) {
    static const QRegularExpression definition(
        QStringLiteral("^[A-Za-z_][\\w:<>*&, ]*?\\b(\\w+)::(\\w+)\\s*\\([^;{]*\\)\\s*(?:const\\s*)?\\{"),
        QRegularExpression::MultilineOption);
    // A set, because a method may call the chooser more than once. It also gives the result a
    // fixed order.
    std::set<std::pair<QString, QString>> found;
    QDirIterator files(sourceRoot + QStringLiteral("/src/ui"), {QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        // Comments are blanked, so a call that is only mentioned in one doesn't count.
        const QString code = blanked(readText(files.next()), true);
        for (int at = int(code.indexOf(QLatin1String("DesktopActions::shared().choose("))); at >= 0;
             at = int(code.indexOf(QLatin1String("DesktopActions::shared().choose("), at + 1))) {
            // The last definition that starts before the call names the class and method it is
            // credited to.
            QRegularExpressionMatch last;
            for (auto it = definition.globalMatch(code.left(at)); it.hasNext();)
                last = it.next();
            if (last.hasMatch()) found.insert({last.captured(1), last.captured(2)});
        }
    }
    return {found.begin(), found.end()};
}

std::vector<ChooserCaller> chooserCallers(const std::vector<std::pair<QString, QString>>& qmlFiles,
                                          const std::vector<std::pair<QString, QString>>& methods) {
    std::vector<ChooserCaller> out;
    for (const auto& [file, raw] : qmlFiles) {
        const QString text = blanked(raw, true);
        const QString code = blanked(raw, false);
        // What a call may be made on: the callee's pattern.
        QStringList callees;
        for (const auto& [type, method] : methods)
            for (const QString& r : receivers(code, text, type))
                callees << QStringLiteral("\\b") + r + QStringLiteral("\\s*\\.\\s*") + method + QStringLiteral("\\s*\\(");
        for (const QString& r : receivers(code, text, QStringLiteral("ChooserDialog")))
            callees << QStringLiteral("\\b") + r + QStringLiteral("\\s*\\.\\s*open\\s*\\(");
        // Nothing in this file can open a chooser directly, so there are no functions to follow
        // either.
        if (callees.isEmpty()) continue;
        static const QRegularExpression rootId(QStringLiteral("(?:^|[\\s;{])id:\\s*(\\w+)"));
        const QString root = rootId.match(code).captured(1);
        const auto spans = functions(code);
        // When functions are nested, the one whose body starts last is the innermost.
        auto inside = [&](int at) -> const Span* {
            const Span* innermost = nullptr;
            for (const auto& s : spans)
                if (at > s.from && at < s.to && (!innermost || s.from > innermost->from)) innermost = &s;
            return innermost;
        };
        // The file's functions that reach a chooser call it too, to a fixed point.
        std::set<int> sites;
        std::set<QString> wrappers;
        // Take a() opening the dialog, b() calling a(), and a handler calling b(). Round one finds
        // the dialog call and a, round two the call in b, round three the one in the handler, and
        // round four finds nothing new and ends the loop.
        for (bool grew = true; grew;) {
            grew = false;
            QStringList patterns = callees;
            for (const QString& w : wrappers) {
                // A bare call mustn't follow a dot, since other.a() is another object's function.
                // A call through the root's id is this file's own and gets a pattern of its own.
                patterns << QStringLiteral("(?<![\\w.])") + w + QStringLiteral("\\s*\\(");
                if (!root.isEmpty()) patterns << QStringLiteral("\\b") + root + QStringLiteral("\\s*\\.\\s*") + w + QStringLiteral("\\s*\\(");
            }
            const QRegularExpression call(patterns.join(QLatin1Char('|')));
            for (auto it = call.globalMatch(code); it.hasNext();) {
                auto m = it.next();
                const int at = int(m.capturedStart());
                // The definition "function a(" matches the pattern for a call as well and has to
                // be passed over.
                if (code.left(at).endsWith(QLatin1String("function "))) continue;
                if (!sites.insert(at).second) continue;
                grew = true;
                if (const Span* f = inside(at)) wrappers.insert(f->name);
            }
        }
        for (int at : sites) {
            // A call within a function isn't reported itself, because the places that call that
            // function are already among the sites.
            if (inside(at)) continue;
            ChooserCaller c;
            c.file = file;
            c.line = lineOf(code, at);
            static const QRegularExpression handler(QStringLiteral("\\b(on[A-Z]\\w*)\\s*:"));
            // The nearest brace may belong to script, such as an "if" within a handler. The search
            // climbs until the brace is that of a QML object.
            int open = openingBefore(code, at);
            while (open >= 0 && objectType(code, open).isEmpty()) open = openingBefore(code, open);
            if (open < 0) continue;
            const QString innermost = objectType(code, open);
            QString on;
            // The last handler name before the call is taken as the one that makes it.
            for (auto it = handler.globalMatch(code.mid(open, at - open)); it.hasNext();)
                on = it.next().captured(1);
            c.type = innermost;
            c.via = innermost + QLatin1Char('.') + on;
            // A handler on a view model's signal is named by it; a control by its name or label.
            if (!innermost.endsWith(QLatin1String("Model"))) {
                // Climbs outwards to the first object with a literal name or label, so a click
                // area inside a button is reported as the button. If there is none, both stay
                // empty and key() falls back to via.
                for (int at2 = open; at2 >= 0;) {
                    const QString own = ownText(code, text, at2);
                    c.objectName = literal(own, "objectName");
                    c.text = c.objectName.isEmpty() ? literal(own, "text") : QString();
                    if (!c.objectName.isEmpty() || !c.text.isEmpty()) {
                        c.type = objectType(code, at2);
                        // Takes the nearest enclosing object that has a name, so that two buttons
                        // with the same label in one file can be told apart.
                        for (int out = openingBefore(code, at2); out >= 0 && c.within.isEmpty(); out = openingBefore(code, out))
                            if (!objectType(code, out).isEmpty()) c.within = literal(ownText(code, text, out), "objectName");
                        break;
                    }
                    do at2 = openingBefore(code, at2);
                    while (at2 >= 0 && objectType(code, at2).isEmpty());
                }
            }
            out.push_back(c);
        }
    }
    return out;
}

// Reads the QML files built into the program's resources and returns them as pairs of relative
// path and content, the form chooserCallers() takes. They are sorted because the iterator promises
// no order.
std::vector<std::pair<QString, QString>> moduleQmlFiles() {
    std::vector<std::pair<QString, QString>> out;
    const QString base = QStringLiteral(":/Didid/");
    QDirIterator files(base, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        out.emplace_back(path.mid(base.size()), readText(path));
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace didid::test
