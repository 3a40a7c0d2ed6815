// The interface's text toolkit: each conversion keeps every character (an embedded NUL,
// text beyond the Basic Multilingual Plane), and the trim takes spaces and tabs only.

#include "ui/model/Text.h"

#include <gtest/gtest.h>
#include <set>

namespace didid::test {
namespace {

TEST(TextToolkit, QTextReadsEveryUtf8Byte) {
    struct Case {
        std::string in;
        QString out;
    };
    const Case cases[] = {
        {"", QString()},
        {"Ada", QStringLiteral("Ada")},
        {"Zo\xc3\xab \xe2\x86\x92 \xf0\x9f\x98\x80",
         QStringLiteral("Zo\u00eb \u2192 ") + QString::fromUcs4(U"\U0001F600")},
        {std::string("a\0b", 3), QString::fromUtf16(u"a\0b", 3)},
        {std::string(1, '\0'), QString::fromUtf16(u"\0", 1)},
        {"a\xff!", QStringLiteral("a\ufffd!")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qText(c.in), c.out) << c.in;
        // A view into a longer text reads only its own bytes.
        const std::string longer = c.in + "tail";
        EXPECT_EQ(qText(std::string_view(longer).substr(0, c.in.size())), c.out) << c.in;
    }
}

TEST(TextToolkit, TrimTakesSpacesAndTabsOnly) {
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral(" \t \t"), QString()},
        {QStringLiteral("  Ada\t"), QStringLiteral("Ada")},
        {QStringLiteral("\tone  two\t "), QStringLiteral("one  two")},
        // Line breaks are part of what was typed.
        {QStringLiteral("\nAda\r\n"), QStringLiteral("\nAda\r\n")},
        {QStringLiteral(" \n "), QStringLiteral("\n")},
        // Other white space is not a blank here: no-break, ideographic, vertical tab, form feed.
        {QStringLiteral("\u00a0Ada\u3000"), QStringLiteral("\u00a0Ada\u3000")},
        {QStringLiteral(" \vAda\f "), QStringLiteral("\vAda\f")},
        {QStringLiteral(" \u00e9t\u00e9 "), QStringLiteral("\u00e9t\u00e9")},
        {QStringLiteral(" ") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("\t"),
         QString::fromUcs4(U"\U0001F600")},
        {QString::fromUtf16(u" \0a\0 ", 5), QString::fromUtf16(u"\0a\0", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(text::trimmedSpacesAndTabs(c.in), c.out) << c.in.toStdString();
}

TEST(TextToolkit, OptionalValuesAreNoneOnlyWhenEmpty) {
    EXPECT_EQ(text::nonEmpty(QString()), std::nullopt);
    EXPECT_EQ(text::nonEmpty(QStringLiteral("")), std::nullopt);
    // Blanks are a value: the field's own rules decide whether to trim them.
    EXPECT_EQ(text::nonEmpty(QStringLiteral(" ")), " ");
    EXPECT_EQ(text::nonEmpty(QStringLiteral("emp-\u00e9")), "emp-\xc3\xa9");
    EXPECT_EQ(text::nonEmpty(QString::fromUtf16(u"a\0b", 3)), std::string("a\0b", 3));

    EXPECT_EQ(text::orEmpty(std::nullopt), QString());
    EXPECT_EQ(text::orEmpty(std::string()), QString());
    EXPECT_EQ(text::orEmpty(std::string("x\0\xe2\x86\x92", 5)), QString::fromUtf16(u"x\0\u2192", 3));
}

TEST(TextToolkit, ListsKeepOrderEmptyItemsAndEveryCharacter) {
    const std::vector<std::string> none;
    EXPECT_TRUE(text::toQStringList(none).isEmpty());
    EXPECT_TRUE(text::toStdVector(QStringList()).empty());

    const std::vector<std::string> items{"b", "", "\xc3\xa9", std::string("a\0b", 3), "b"};
    const QStringList shown{QStringLiteral("b"), QString(), QStringLiteral("\u00e9"),
                            QString::fromUtf16(u"a\0b", 3), QStringLiteral("b")};
    EXPECT_EQ(text::toQStringList(items), shown);
    EXPECT_EQ(text::toStdVector(shown), items);

    // A set reads in its own order.
    const std::set<std::string> apps{"slack", "github"};
    EXPECT_EQ(text::toQStringList(apps), (QStringList{QStringLiteral("github"), QStringLiteral("slack")}));
}

} // namespace
} // namespace didid::test
