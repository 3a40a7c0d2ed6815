// The code view's prepared text: numbered lines, the gutter's width and the syntax tint,
// each as a table of texts and what they must give.

#include "ui/preview/CodeText.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace didid::test {
namespace {

TEST(LineIndex, OnlyLineFeedsStartLines) {
    struct Case {
        QString text;
        std::vector<int> starts;
    } cases[] = {
        {"", {0}},
        {"a", {0}},
        {"a\n", {0}},
        {"a\nb", {0, 2}},
        {"a\nb\n", {0, 2}},
        {"\n\n", {0, 1}},
        {"a\rb\rc", {0}},
        {"a\r\nb", {0, 3}},
    };
    for (const auto& c : cases) EXPECT_EQ(LineIndex::of(c.text).starts, c.starts) << c.text.toStdString();
}

TEST(LineIndex, GutterWidthGrowsWithDigits) {
    struct Case {
        int lines;
        double gutter;
    } cases[] = {{1, 36}, {99, 36}, {100, 43}, {999, 43}, {1000, 50}, {9999, 50}, {10000, 57}};
    for (const auto& c : cases) EXPECT_EQ(LineIndex::gutterWidth(c.lines), c.gutter) << c.lines;
    QString hundred;
    for (int i = 0; i < 100; ++i) hundred += QStringLiteral("x\n");
    EXPECT_EQ(LineIndex::gutterWidth(LineIndex::of(hundred).count()), 43);
}

TEST(LineIndex, FindsTheLineOfAnOffset) {
    auto index = LineIndex::of(u"ab\ncd\n\nef");
    struct Case {
        int offset, line;
    } cases[] = {{0, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {7, 3}, {100, 3}};
    for (const auto& c : cases) EXPECT_EQ(index.lineAt(c.offset), c.line) << c.offset;
}

// The spans of one text as "role:text" pieces, in order.
QStringList painted(const QString& text, const QString& language) {
    QStringList out;
    for (const auto& s : SyntaxTint::spans(text, language)) {
        const char* role = s.role == TintRole::comment ? "comment"
                           : s.role == TintRole::string ? "string"
                           : s.role == TintRole::keyword ? "keyword"
                                                         : "number";
        out << QString::fromLatin1(role) + QLatin1Char(':') + text.mid(s.start, s.length);
    }
    return out;
}

TEST(SyntaxTint, PaintsByLanguage) {
    struct Case {
        QString language;
        QString text;
        QStringList spans;
    } cases[] = {
        // Prose is never coloured.
        {"", "let x = 1 // c", {}},
        {"txt", "let x = 1", {}},
        {"md", "# let \"x\"", {}},
        {"rtf", "true", {}},
        // JSON: strings and numbers only, whatever the case of the key.
        {"JSON", R"({"a": true, "b": null, "n": 3.25} // no)", {"string:\"a\"", "string:\"b\"", "string:\"n\"", "number:3.25"}},
        // A comment marker inside a string wins and the string is left whole.
        {"js", R"(let s = "http://x";)", {"keyword:let", "comment://x\";"}},
        {"py", "a#b", {}},
        {"py", "a #b", {"comment:#b"}},
        {"py", "s = 'x #y'", {"comment:#y'"}},
        {"py", "None True self Self NULL Let Void", {"keyword:None", "keyword:True", "keyword:self", "keyword:Self"}},
        {"c", "x1 5px 0x1F 0X1F 3.25", {"number:0x1F", "number:3.25"}},
        {"rs", "/* a\nb */ fn", {"comment:/* a\nb */", "keyword:fn"}},
        {"css", "a { color: red; } /* c */", {"comment:/* c */"}},
        // Markup: comment, then strings, then tag names only.
        {"html", R"(<a href="x">t</a>)", {"keyword:<a", "string:\"x\"", "keyword:</a"}},
        {"html", "<!-- <b>x</b> -->", {"comment:<!-- <b>x</b> -->"}},
        {"html", "<p>it's Bob's</p>", {"keyword:<p", "string:'s Bob'", "keyword:</p"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(painted(c.text, c.language), c.spans) << c.language.toStdString() << " " << c.text.toStdString();
}

TEST(SyntaxTint, LongTextsStayPlain) {
    QString at(SyntaxTint::maxLength - 1, QLatin1Char(' '));
    at += QLatin1Char('1');
    EXPECT_EQ(SyntaxTint::spans(at, "c").size(), 1u);
    at += QLatin1Char(' ');
    EXPECT_TRUE(SyntaxTint::spans(at, "c").empty());
}

// Many unfinished comments and strings: the overlap test must not go quadratic (this
// would take minutes with a scan of painted ranges).
TEST(SyntaxTint, ManyMatchesStayCheap) {
    QString text;
    for (int i = 0; i < 20000; ++i) text += QStringLiteral("let a = \"s\"; 12\n");
    auto spans = SyntaxTint::spans(text, "js");
    EXPECT_EQ(spans.size(), 60000u);
}

TEST(CodeText, CountsColumnsWithTabs) {
    auto code = CodeText::make(QStringLiteral("ab\n\tc\n"), "c");
    EXPECT_EQ(code.columns, (std::vector<int>{2, 5}));
    EXPECT_EQ(code.widestColumns, 5);
    EXPECT_EQ(code.offsetOfColumn(0, 1), 1);
    EXPECT_EQ(code.offsetOfColumn(0, 9), 2);
    EXPECT_EQ(code.offsetOfColumn(1, 4), 4);
}

} // namespace
} // namespace didid::test
