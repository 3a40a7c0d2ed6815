/*
 * Turns a text into what a code view needs to draw any part of it: line starts, coloured ranges
 * and column counts. CodeText::make indexes the lines, collects the tint spans, then takes over
 * the string and measures each line. Positions are UTF-16 offsets into that one string, so it must
 * not change afterwards. The tint comes from regular expressions run one after another, with a
 * record of painted ranges that keeps the spans apart.
 */
#include "ui/preview/CodeText.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>

namespace didid {

LineIndex LineIndex::of(QStringView text) {
    LineIndex index;
    const auto n = text.size();
    for (qsizetype i = 0; i < n; ++i)
        if (text[i] == QLatin1Char('\n')) index.starts.push_back(static_cast<int>(i + 1));
    // The start after a final line feed is dropped: "a\nb\n" collects 0, 2 and 4, and 4 equals the
    // length, so two lines remain. An empty text keeps its start at 0, so there is at least one
    // line.
    if (index.starts.size() >= 2 && index.starts.back() == n) index.starts.pop_back();
    return index;
}

int LineIndex::lineAt(int offset) const {
    auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    return std::max(0, static_cast<int>(it - starts.begin()) - 1);
}

int LineIndex::lineEnd(int line, int textLength, QStringView text) const {
    int end = line + 1 < count() ? starts[static_cast<size_t>(line + 1)] : textLength;
    // For an empty text start and end are both 0, and the first test keeps this from reading index
    // -1.
    if (end > starts[static_cast<size_t>(line)] && end <= textLength && text[end - 1] == QLatin1Char('\n')) --end;
    return end;
}

double LineIndex::gutterWidth(int lineCount) {
    int digits = 1;
    for (int n = lineCount; n >= 10; n /= 10) ++digits;
    // 1234 lines have four digits: 28 + 22 = 50. Fewer than 100 lines give 36.
    return 7.0 * std::max(2, digits) + 22;
}

namespace SyntaxTint {

namespace {

struct Tables {
    QSet<QString> prose{"md", "txt", "log", "csv", "tsv", "markdown", "rtf", ""};
    QSet<QString> markup{"html", "htm", "xml", "svg", "plist", "xhtml", "vue"};
    QSet<QString> hashComments{"py",   "rb",  "sh", "bash", "zsh", "yml", "yaml",     "toml",
                               "r",    "pl",  "conf", "ini", "env", "mk", "makefile", "dockerfile"};
    QSet<QString> keywords;
    QRegularExpression stringRx, slashComment, hashComment, markupComment, tagRx, wordRx, numberRx;

    Tables() {
        const QString words = QStringLiteral(
            "let var func if else for while return import class struct enum case switch guard true false nil null none\n"
            "None True False self Self def const function export from async await try catch throw throws new public\n"
            "private internal fileprivate static in of is as where protocol extension init type interface package fn\n"
            "pub mut use impl match break continue default do lambda with yield elif pass raise except finally global\n"
            "nonlocal and or not typeof instanceof void extends implements super this override final open some any\n"
            "inout weak unowned lazy mutating defer repeat fallthrough go chan select map struct trait mod crate where\n"
            "loop unsafe int float double bool string char long short unsigned signed undefined");
        for (const auto& w : words.split(QRegularExpression(QStringLiteral("[ \n]")), Qt::SkipEmptyParts))
            keywords.insert(w);
        auto rx = [](const char* pattern) {
            QRegularExpression r(QString::fromUtf8(pattern), QRegularExpression::UseUnicodePropertiesOption);
            r.optimize();
            return r;
        };
        // A string in double or single quotes must close on its own line, so a stray apostrophe
        // colours no further than that; a backtick string may span lines.
        stringRx = rx(R"("(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'|`(?:[^`\\]|\\.)*`)");
        slashComment = rx(R"(//[^\n]*|/\*[\s\S]*?\*/)");
        hashComment = rx(R"((?m)(?:^|(?<=\s))#[^\n]*)");
        markupComment = rx(R"(<!--[\s\S]*?-->)");
        tagRx = rx(R"(</?[A-Za-z][\w:-]*)");
        wordRx = rx(R"(\b[A-Za-z_][A-Za-z0-9_]*\b)");
        numberRx = rx(R"(\b(?:0x[0-9a-fA-F]+|\d+(?:\.\d+)?)\b)");
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// Painted ranges, start to end, never overlapping: an overlap test is one lookup.
class Painted {
public:
    bool overlaps(int start, int end) const {
        // Ranges include their start and exclude their end. With 5 to 10 painted, 3 to 6 hits it
        // as the next range, 7 to 8 as the previous one, and 10 to 12 is free. Two neighbours are
        // enough because stored ranges are disjoint; add() does not check that, so callers ask
        // here first.
        auto it = ranges_.upper_bound(start);
        if (it != ranges_.end() && it->first < end) return true;
        if (it != ranges_.begin()) {
            --it;
            if (it->second > start) return true;
        }
        return false;
    }
    void add(int start, int end) { ranges_.emplace(start, end); }

private:
    std::map<int, int> ranges_;
};

void pass(QStringView text, const QRegularExpression& rx, TintRole role, Painted& painted, std::vector<TintSpan>& out) {
    auto it = rx.globalMatch(text);
    while (it.hasNext()) {
        auto m = it.next();
        int start = static_cast<int>(m.capturedStart()), length = static_cast<int>(m.capturedLength());
        // In // "x" the comment already holds 0 to 6, so the string match at 3 to 6 is dropped
        // whole.
        if (length == 0 || painted.overlaps(start, start + length)) continue;
        painted.add(start, start + length);
        out.push_back({start, length, role});
    }
}

} // namespace

std::vector<TintSpan> spans(QStringView text, const QString& language) {
    std::vector<TintSpan> out;
    const auto& t = tables();
    auto key = language.toLower();
    if (t.prose.contains(key) || text.size() > maxLength) return out;
    Painted painted;
    if (t.markup.contains(key)) {
        pass(text, t.markupComment, TintRole::comment, painted, out);
        pass(text, t.stringRx, TintRole::string, painted, out);
        pass(text, t.tagRx, TintRole::keyword, painted, out);
    } else {
        // JSON gets strings and numbers alone: no comment pass, and true, false and null stay
        // plain.
        bool json = key == QLatin1String("json");
        if (!json)
            pass(text, t.hashComments.contains(key) ? t.hashComment : t.slashComment, TintRole::comment, painted, out);
        pass(text, t.stringRx, TintRole::string, painted, out);
        pass(text, t.numberRx, TintRole::number, painted, out);
        if (!json) {
            // Not done by pass(), because each word must also be in the keyword set. It runs last,
            // so words inside comments and strings are already painted and drop out.
            auto it = t.wordRx.globalMatch(text);
            while (it.hasNext()) {
                auto m = it.next();
                int start = static_cast<int>(m.capturedStart()), length = static_cast<int>(m.capturedLength());
                if (!t.keywords.contains(m.captured()) || painted.overlaps(start, start + length)) continue;
                painted.add(start, start + length);
                out.push_back({start, length, TintRole::keyword});
            }
        }
    }
    // The passes appended their spans one after another; as none overlap, no two starts are equal.
    std::sort(out.begin(), out.end(), [](const TintSpan& a, const TintSpan& b) { return a.start < b.start; });
    return out;
}

QColor color(TintRole role, bool dark) {
    switch (role) {
    case TintRole::comment: return dark ? QColor::fromRgbF(0.50f, 0.50f, 0.50f) : QColor::fromRgbF(0.55f, 0.55f, 0.55f);
    case TintRole::string: return dark ? QColor::fromRgbF(0.90f, 0.62f, 0.52f) : QColor::fromRgbF(0.62f, 0.30f, 0.24f);
    case TintRole::keyword: return dark ? QColor::fromRgbF(0.80f, 0.62f, 0.86f) : QColor::fromRgbF(0.50f, 0.26f, 0.58f);
    case TintRole::number: return dark ? QColor::fromRgbF(0.58f, 0.72f, 0.92f) : QColor::fromRgbF(0.20f, 0.38f, 0.66f);
    }
    return {};
}

} // namespace SyntaxTint

CodeText CodeText::make(QString text, const QString& language) {
    CodeText c;
    // Both read the string before it is moved and yield plain offsets, which stay right in c.text.
    // The columns come after the move because columnsOf reads c.text.
    c.lines = LineIndex::of(text);
    c.spans = SyntaxTint::spans(text, language);
    c.text = std::move(text);
    c.columns.reserve(static_cast<size_t>(c.lines.count()));
    for (int i = 0; i < c.lines.count(); ++i) {
        c.columns.push_back(c.columnsOf(i));
        c.widestColumns = std::max(c.widestColumns, c.columns.back());
    }
    return c;
}

int CodeText::columnsOf(int line) const {
    int start = lines.starts[static_cast<size_t>(line)];
    int end = lines.lineEnd(line, static_cast<int>(text.size()), text);
    int columns = 0;
    // A tab adds four wherever it stands, not up to the next tab stop: "a\tb" takes 6 columns.
    for (int i = start; i < end; ++i) columns += text[i] == QLatin1Char('\t') ? 4 : 1;
    return columns;
}

} // namespace didid

namespace didid {

int CodeText::offsetOfColumn(int line, int column) const {
    int start = lines.starts[static_cast<size_t>(line)];
    int end = lines.lineEnd(line, static_cast<int>(text.size()), text);
    // A line without tabs has one column a character.
    if (static_cast<size_t>(line) < columns.size() && columns[static_cast<size_t>(line)] == end - start)
        return std::min(end, start + std::max(0, column));
    // A column inside a tab resolves to the character after it: in "\tx", column 2 steps over the
    // tab to col 4 and returns the offset of x. Zero or less returns the line's start.
    int at = start, col = 0;
    while (at < end && col < column) {
        col += text[at] == QLatin1Char('\t') ? 4 : 1;
        ++at;
    }
    return at;
}

} // namespace didid
