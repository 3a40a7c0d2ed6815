// The Markdown block model: blocks and their margins, the theme's two sizes, inline rich
// text that never lets HTML or script through, and links and images kept only in safe forms.

#include "ui/views/FileChipMarkdown.h"
#include "ui/views/MarkdownModel.h"
#include "link/LinkText.h"
#include "ui/QtTestText.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

using test::q;


InlineStyle style() {
    InlineStyle s;
    s.size = 14;
    s.chipSize = [](const QString&) { return std::pair<double, double>{80, 19}; };
    return s;
}

std::vector<MdBlock> parse(const char* text, double size = 14) {
    return MarkdownModel::parse(q(text), style(), MarkdownTheme::forSize(size));
}

TEST(MarkdownThemeTest, CompactBelowFourteenRoomyFromIt) {
    auto c = MarkdownTheme::forSize(13.9), r = MarkdownTheme::forSize(14.0);
    EXPECT_FALSE(c.roomy);
    EXPECT_FALSE(c.baseOpacity.has_value());
    EXPECT_DOUBLE_EQ(c.paragraphBottom, 9);
    EXPECT_DOUBLE_EQ(c.listItemTop, 3);
    EXPECT_DOUBLE_EQ(c.codePadding, 10);
    EXPECT_DOUBLE_EQ(c.columnSpacing, 9);
    EXPECT_TRUE(r.roomy);
    EXPECT_DOUBLE_EQ(*r.baseOpacity, 0.88);
    EXPECT_DOUBLE_EQ(r.paragraphBottom, 16);
    EXPECT_DOUBLE_EQ(r.listItemTop, 5);
    EXPECT_DOUBLE_EQ(r.codePadding, 14);
    EXPECT_DOUBLE_EQ(r.columnSpacing, 16);
    EXPECT_DOUBLE_EQ(r.headingSize[0], 14 * 1.3);
    EXPECT_DOUBLE_EQ(r.headingTop[1], 22);
    EXPECT_DOUBLE_EQ(MarkdownTheme::forSize(13).chipLineSpacing, 13 * 0.42);
    EXPECT_DOUBLE_EQ(MarkdownTheme::forSize(14).chipLineSpacing, 14 * 0.46);
}

TEST(MarkdownModelTest, BlocksWithMargins) {
    auto b = parse("# Title\n\nText *em* **strong** ~~gone~~\n\n> quoted\n\n```cpp\nint x;\n```\n\n---\n");
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[0].kind, MdBlock::Kind::heading);
    EXPECT_EQ(b[0].level, 1);
    EXPECT_EQ(b[0].html, q("Title"));
    EXPECT_EQ(b[1].html, q("Text <i>em</i> <b>strong</b> <s>gone</s>"));
    EXPECT_DOUBLE_EQ(b[1].gap, 10); // heading bottom 10 against paragraph top 0
    EXPECT_EQ(b[2].kind, MdBlock::Kind::quote);
    ASSERT_EQ(b[2].children.size(), 1u);
    EXPECT_DOUBLE_EQ(b[2].gap, 16);
    EXPECT_EQ(b[3].kind, MdBlock::Kind::code);
    EXPECT_EQ(b[3].code, q("int x;"));
    EXPECT_EQ(b[3].info, q("cpp"));
    EXPECT_EQ(b[4].kind, MdBlock::Kind::rule);
}

TEST(MarkdownModelTest, ListsTasksAndTables) {
    auto b = parse("3) three\n4) four\n\n- [x] done\n- [ ] open\n  - inner\n\n| a | b |\n|:--|--:|\n| 1 | 2 |\n| 3 | 4 |\n| 5 | 6 |\n");
    ASSERT_EQ(b.size(), 3u);
    ASSERT_EQ(b[0].items.size(), 2u);
    EXPECT_EQ(b[0].items[0].marker, q("3)"));
    EXPECT_EQ(b[0].items[1].marker, q("4)"));
    ASSERT_EQ(b[1].items.size(), 2u);
    EXPECT_EQ(b[1].items[0].task, 1);
    EXPECT_EQ(b[1].items[1].task, 0);
    ASSERT_EQ(b[1].items[1].blocks.size(), 2u);
    EXPECT_EQ(b[1].items[1].blocks[1].items[0].marker, QString(QChar(0x25E6)));
    EXPECT_EQ(b[2].kind, MdBlock::Kind::table);
    EXPECT_EQ(b[2].header, (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(b[2].rows.size(), 3u);
    EXPECT_EQ(b[2].aligns, (std::vector<int>{1, 3}));
}

TEST(MarkdownModelTest, RawHtmlAndScriptAreShownAsText) {
    auto b = parse("<script>alert(1)</script>\n\nHi <img src=x onerror=alert(1)> <b>bold</b>\n");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].html, q("&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_EQ(b[1].html, q("Hi &lt;img src=x onerror=alert(1)&gt; &lt;b&gt;bold&lt;/b&gt;"));
    for (const auto& block : b) EXPECT_FALSE(block.html.contains(q("<script")));
}

TEST(MarkdownModelTest, LinksKeepOnlySafeAddresses) {
    struct Case {
        const char* md;
        const char* html;
    } cases[] = {
        {"[site](https://example.com/a?b=1&c=2)", "<a href=\"https://example.com/a?b=1&amp;c=2\">site</a>"},
        {"[f](didid-open:///w/a.md)", "<a href=\"didid-open:///w/a.md\">f</a>"},
        {"[x](javascript:alert(1))", "x"},
        {"[x](data:text/html,hi)", "x"},
        {"[x](\"onmouseover=alert(1))", "x"},
        {"<https://example.com>", "<a href=\"https://example.com\">https://example.com</a>"},
        {"see www.example.com now", "see <a href=\"http://www.example.com\">www.example.com</a> now"},
    };
    for (const Case& c : cases) {
        auto b = parse(c.md);
        ASSERT_EQ(b.size(), 1u) << c.md;
        EXPECT_EQ(b[0].html.toStdString(), c.html) << c.md;
    }
}

// A web picture is never fetched by drawing a text: it reads as a link to its address.
TEST(MarkdownModelTest, ImagesAreChipsWebLinksOrLabels) {
    QString chip = FileLinks::chipImageAddress(q("/w/attachments/a.png"), true);
    auto b = MarkdownModel::parse(QStringLiteral("See ![a.png](") + chip + QStringLiteral(") and ![alt](file:///etc/passwd) ![w](https://e.com/i.png)"),
                                  style(), MarkdownTheme::forSize(14));
    ASSERT_EQ(b.size(), 1u);
    QString src = MarkdownModel::chipImageSource(q("/w/attachments/a.png"), true);
    EXPECT_EQ(b[0].html, QStringLiteral("See <img src=\"") + src + QStringLiteral("\" width=\"80\" height=\"19\" align=\"middle\"/> and alt ") +
                             QStringLiteral("<a href=\"https://e.com/i.png\">w</a>"));
    auto only = MarkdownModel::parse(QStringLiteral("![a.png](") + chip + QStringLiteral(")\n![x](ftp://x/y.png)"), style(), MarkdownTheme::forSize(14));
    ASSERT_EQ(only.size(), 1u);
    ASSERT_EQ(only[0].kind, MdBlock::Kind::images);
    ASSERT_EQ(only[0].images.size(), 2u);
    EXPECT_TRUE(only[0].images[0].chip);
    EXPECT_EQ(only[0].images[0].source, src);
    EXPECT_TRUE(only[0].images[1].source.isEmpty());
    EXPECT_EQ(only[0].images[1].alt, q("x"));
    // Alone in its paragraph too, by default.
    auto web = MarkdownModel::parse(q("![chart](https://e.com/c.png)"), InlineStyle{}, MarkdownTheme::forSize(14));
    ASSERT_EQ(web.size(), 1u);
    EXPECT_EQ(web[0].kind, MdBlock::Kind::paragraph);
    EXPECT_EQ(web[0].html, q("<a href=\"https://e.com/c.png\">chart</a>"));
}

TEST(MarkdownModelTest, InlineRunsKeepEdgesAndStayInline) {
    auto st = style();
    EXPECT_EQ(MarkdownModel::inlineHtml(q(" and *check* it "), st), q(" and <i>check</i> it "));
    EXPECT_EQ(MarkdownModel::inlineHtml(q("# not a heading"), st), q("# not a heading"));
    EXPECT_EQ(MarkdownModel::inlineHtml(q("1. not a list"), st), q("1. not a list"));
    EXPECT_EQ(MarkdownModel::inlineHtml(q("<i>x</i>"), st), q("&lt;i&gt;x&lt;/i&gt;"));
    // Emphasis split across a chip stays literal.
    std::vector<RichRun> runs = {RichRun::text(q("**Read ")), RichRun::file(q("/tmp/a.txt")), RichRun::text(q(" now**"))};
    QString html = MarkdownModel::chipTextHtml(runs, st);
    EXPECT_TRUE(html.startsWith(
        q("**Read <a href=\"didid-open:///tmp/a.txt\" style=\"text-decoration:none\"><img src=\"image://didid-chip/0f/")));
    EXPECT_TRUE(html.endsWith(q("</a> now**")));
}

// How many quotes and lists a block holds inside one another.
int nesting(const std::vector<MdBlock>& blocks) {
    int deepest = 0;
    for (const MdBlock& b : blocks) {
        int inner = nesting(b.children);
        for (const auto& it : b.items) inner = std::max(inner, nesting(it.blocks));
        bool box = b.kind == MdBlock::Kind::quote || b.kind == MdBlock::Kind::list;
        deepest = std::max(deepest, inner + (box ? 1 : 0));
    }
    return deepest;
}

// How deep the rich-text tags of a block's text open inside one another.
int tagDepth(const QString& html) {
    int depth = 0, deepest = 0;
    for (qsizetype i = 0; i < html.size(); ++i) {
        if (html[i] != u'<') continue;
        if (html.mid(i, 2) == u"</") --depth;
        else if (html.mid(i, 3) == u"<i>" || html.mid(i, 3) == u"<b>" || html.mid(i, 3) == u"<s>" || html.mid(i, 3) == u"<a ")
            deepest = std::max(deepest, ++depth);
    }
    return deepest;
}

void allHtml(const std::vector<MdBlock>& blocks, QString& out) {
    for (const MdBlock& b : blocks) {
        out += b.html + b.code;
        for (const auto& image : b.images) out += image.alt;
        allHtml(b.children, out);
        for (const auto& it : b.items) allHtml(it.blocks, out);
    }
}

// A few kilobytes of agent text nesting thousands deep: the blocks nest a few levels at
// most (the view converts and lays them out level by level), spans too, and the words at
// the bottom are still shown.
TEST(MarkdownModelTest, HostileNestingIsBoundedAndKeepsTheText) {
    auto times = [](const char* piece, int n) {
        QString out;
        for (int i = 0; i < n; ++i) out += QString::fromUtf8(piece);
        return out;
    };
    struct Case {
        const char* name;
        QString text;
    } cases[] = {
        {"bullets", times("- ", 3000) + q("deep")},
        {"quotes", times(">", 5000) + q(" deep")},
        {"numbers", times("1. ", 3000) + q("deep")},
        {"quoted bullets", times("> - ", 2000) + q("deep")},
        {"quoted numbers", times("> 1. ", 1500) + q("deep")},
        {"indented lists", [&] {
             QString t;
             for (int i = 0; i < 400; ++i) t += QString(i * 2, u' ') + q("- level\n");
             return t + QString(800, u' ') + q("- deep\n");
         }()},
        {"emphasis", times("*", 5000) + q("deep") + times("*", 5000)},
        {"links", times("[", 3000) + q("deep") + times("](https://e.com)", 3000)},
        {"images", times("![", 2000) + q("deep") + times("](https://e.com/i.png)", 2000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = MarkdownModel::parse(c.text, style(), MarkdownTheme::forSize(14));
        EXPECT_LE(nesting(b), MarkdownModel::maxNesting);
        QString html;
        allHtml(b, html);
        EXPECT_LE(tagDepth(html), 17);
        EXPECT_TRUE(html.contains(q("deep")));
        QVariantList values = MarkdownModel::toVariant(b);
        EXPECT_EQ(values.size(), qsizetype(b.size()));
        (void)MarkdownModel::inlineHtml(c.text, style());
    }
}

// A streamed text parsed step by step from its last two blocks on gives what one parse of the
// whole gives, and keeps the values of the blocks before the last.
TEST(MarkdownModelTest, GrowingTextParsesOnlyFromItsLastBlock) {
    struct Case {
        const char* text;
        bool startsKnown; // cmark numbers every block's first line
    };
    const Case cases[] = {
        {"# Title\n\nFirst para\ngoes on\n\n- a\n- b\n\n  still b\n\n> quote\nlazy\n\n```js\nlet x;\n\n```\n\nSetext\n---\n\n| a | b |\n|---|--:|\n| 1 | 2 |\n\nend *em* **b**",
         true},
        {"1. one\n2. two\n\n\n3) three\r\n\r\n<div>\nraw\n</div>\n\n***\n- [x] done\n- [ ] open\n  1. inner\n\ntext", true},
        {"para\n\n    indented code\n\n    more\n\npara two  \nbreak ~~gone~~ www.example.com", true},
        // A table made from a paragraph's last line: the rest of the paragraph has no line
        // number, and the table is given the paragraph's.
        {"# T\n\n> q\n\n```\nx\n```\n|a\n b |  |\n|:--|--:|\n| 1 \xff\x1d [x] done\n- [ ] open\n  1. inner\n\n---\n", false},
        {"Intro\n\nSee:\n| a | b |\n|---|---|\n| 1 | 2 |\n\nafter\n\nmore\n\nend", false},
    };
    auto st = style();
    auto theme = MarkdownTheme::forSize(14);
    for (const Case& c : cases) {
        QString text = q(c.text);
        QVariantList whole = MarkdownModel::toVariant(MarkdownModel::parse(text, st, theme));
        for (qsizetype step : {1, 3, 7}) {
            SCOPED_TRACE(c.text);
            SCOPED_TRACE(step);
            MdStream stream = MarkdownModel::parseGrowing(nullptr, QString(), st, theme);
            for (qsizetype at = 0; at < text.size();) {
                at = std::min(text.size(), at + step);
                MdStream next = MarkdownModel::parseGrowing(&stream, text.left(at), st, theme);
                ASSERT_EQ(next.values, MarkdownModel::toVariant(MarkdownModel::parse(text.left(at), st, theme))) << at;
                // The line being written may still turn out to continue the block before.
                size_t lastTwo = stream.blocks.size() < 2 ? 0 : stream.blocks.size() - 2;
                if (c.startsKnown) EXPECT_EQ(next.reparsedFrom, lastTwo) << at;
                else EXPECT_LE(next.reparsedFrom, lastTwo) << at;
                stream = std::move(next);
            }
            EXPECT_EQ(stream.values, whole);
            // Blocks after an unnumbered one are still kept from one step to the next.
            if (!c.startsKnown && step == 1) EXPECT_GT(stream.reparsedFrom, 0u);
        }
    }
    // A text that does not continue the last one is parsed whole.
    MdStream first = MarkdownModel::parseGrowing(nullptr, q("a\n\nb\n\nc"), st, theme);
    MdStream other = MarkdownModel::parseGrowing(&first, q("x\n\ny"), st, theme);
    EXPECT_EQ(other.reparsedFrom, 0u);
    EXPECT_EQ(other.values, MarkdownModel::toVariant(MarkdownModel::parse(q("x\n\ny"), st, theme)));
}

QStringList kindsOf(const QVariantList& blocks) {
    QStringList out;
    for (const QVariant& b : blocks) out << b.toMap().value("kind").toString();
    return out;
}

// Paragraphs, headings and lists of paragraphs are joined into text runs, one text item each
// in the view; the other kinds stay blocks and end a run. Each run keeps the space above its
// first block, and the blocks inside keep the space between them.
TEST(MarkdownModelTest, SimpleBlocksJoinIntoTextRuns) {
    auto blocks = MarkdownModel::toVariant(parse("# Title\n\nText\n\n- a\n- b\n  - c\n\n```\ncode\n```\n\n"
                                                 "Between\n\n> q1\n>\n> q2\n\n- [ ] task\n\n* x\n\n  > quoted\n\n"
                                                 "| a |\n|---|\n| 1 |\n\nEnd"));
    ASSERT_EQ(kindsOf(blocks), (QStringList{"heading", "paragraph", "list", "code", "paragraph", "quote", "list",
                                            "list", "table", "paragraph"}));
    auto runs = MarkdownModel::joinTextRuns(blocks);
    ASSERT_EQ(kindsOf(runs), (QStringList{"text", "code", "text", "quote", "list", "list", "table", "text"}));
    auto first = runs[0].toMap();
    EXPECT_DOUBLE_EQ(first.value("gap").toDouble(), 0);
    auto parts = first.value("parts").toList();
    ASSERT_EQ(kindsOf(parts), (QStringList{"heading", "paragraph", "list"}));
    EXPECT_DOUBLE_EQ(parts[0].toMap().value("gap").toDouble(), 0);
    EXPECT_DOUBLE_EQ(parts[1].toMap().value("gap").toDouble(), blocks[1].toMap().value("gap").toDouble());
    EXPECT_EQ(parts[2], blocks[2]); // the nested list goes with its list
    EXPECT_DOUBLE_EQ(runs[2].toMap().value("gap").toDouble(), blocks[4].toMap().value("gap").toDouble());
    auto quote = runs[3].toMap().value("children").toList();
    ASSERT_EQ(kindsOf(quote), (QStringList{"text"}));
    EXPECT_EQ(quote[0].toMap().value("parts").toList().size(), 2);
    // A task list and a list holding a quote stay lists.
    EXPECT_EQ(runs[4], blocks[6]);
    EXPECT_EQ(runs[5], blocks[7]);
}

// A run closes past its limit; the runs of a text that grew by blocks are the runs before,
// but for the last one.
TEST(MarkdownModelTest, TextRunsAreBoundedAndStableAsTheTextGrows) {
    QString text;
    for (int i = 0; i < 40; ++i) text += QStringLiteral("Paragraph %1 with a few words in it.\n\n").arg(i);
    auto blocks = MarkdownModel::toVariant(MarkdownModel::parse(text, style(), MarkdownTheme::forSize(14)));
    ASSERT_EQ(blocks.size(), 40);
    auto runs = MarkdownModel::joinTextRuns(blocks, 200);
    EXPECT_GT(runs.size(), 4);
    qsizetype parts = 0;
    for (const QVariant& r : runs) {
        qsizetype chars = 0;
        for (const QVariant& p : r.toMap().value("parts").toList()) chars += p.toMap().value("html").toString().size();
        EXPECT_LE(chars, 200);
        parts += r.toMap().value("parts").toList().size();
    }
    EXPECT_EQ(parts, 40);
    for (qsizetype n = 1; n < blocks.size(); ++n) {
        auto fewer = MarkdownModel::joinTextRuns(blocks.mid(0, n), 200);
        for (qsizetype i = 0; i + 1 < fewer.size(); ++i) EXPECT_EQ(fewer[i], runs[i]) << n;
    }
}

// A text called plain is drawn as its escaped self: Markdown, with its links made pretty, makes
// exactly one paragraph of that; anything Markdown, a link or a chip would draw otherwise is
// not called plain.
TEST(MarkdownModelTest, APlainParagraphIsWhatMarkdownMakesOfIt) {
    const char* plain[] = {
        "Line 12: checked the module and moved on to the next file.",
        "It costs 3.50 dollars (or so), 100% sure; isn't it \"fine\"?",
        "2026 was the year",
        "Done.",
        "Caf\u00e9 \u2014 na\u00efve r\u00e9sum\u00e9 \U0001F600",
        "a+b = c - d",
    };
    for (const char* text : plain) {
        SCOPED_TRACE(text);
        QString source = q(text);
        EXPECT_TRUE(MarkdownModel::isPlainParagraph(source));
        auto blocks = MarkdownModel::parse(QString::fromStdString(PrettyLinks::markdown(text)), style(),
                                           MarkdownTheme::forSize(14));
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].kind, MdBlock::Kind::paragraph);
        EXPECT_EQ(blocks[0].html, MarkdownModel::escape(source));
    }
    const char* marked[] = {
        "", " leading space", "trailing space ", "two\nlines", "a\ttab", "**bold**", "snake_case", "`code`",
        "[a](b)", "<b>x</b>", "a \\ escape", "&amp;", "a | b", "~~gone~~", "# heading", "see src/App.cpp",
        "https://example.com", "www.example.com", "mail ada@example.com", "- item", "+ item", "1. first",
        "2) second", "> quote", "=== underline", "![alt](x.png)",
    };
    for (const char* text : marked) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(MarkdownModel::isPlainParagraph(q(text)));
    }
}

// Without cmark-gfm or its extensions (missing, or a library without their functions) a
// text is its escaped self as one paragraph, and the usual libraries still parse after.
TEST(MarkdownModelTest, WithoutTheParserATextIsItsEscapedSelf) {
    struct Case {
        const char* core;
        const char* extensions;
    };
    MarkdownModel::CmarkLibraries usual;
    const Case cases[] = {
        {"libcmark-gfm-missing.so.0", usual.extensions},
        {usual.core, "libcmark-gfm-extensions-missing.so.0"},
        {"libc.so.6", usual.extensions},
    };
    const QString text = q("# Title\n\n<script>x</script> *em* & [a](https://example.com)\r\nlast\n");
    const QString plain =
        q("# Title<br/><br/>&lt;script&gt;x&lt;/script&gt; *em* &amp; [a](https://example.com)<br/>last");
    const auto theme = MarkdownTheme::forSize(14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.core + std::string(" + ") + c.extensions);
        MarkdownModel::CmarkLibraries libraries{c.core, c.extensions};
        auto blocks = MarkdownModel::parse(text, style(), theme, libraries);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].kind, MdBlock::Kind::paragraph);
        EXPECT_EQ(blocks[0].html, plain);
        EXPECT_DOUBLE_EQ(blocks[0].bottom, theme.paragraphBottom);
        EXPECT_TRUE(MarkdownModel::parse(q(" \n "), style(), theme, libraries).empty());

        EXPECT_EQ(MarkdownModel::inlineHtml(q("  **b** <i>x</i> "), style(), libraries),
                  q(" **b** &lt;i&gt;x&lt;/i&gt; "));

        // A growing text knows no block start: the next version is read whole.
        MdStream stream = MarkdownModel::parseGrowing(nullptr, text, style(), theme, libraries);
        ASSERT_EQ(stream.blocks.size(), 1u);
        EXPECT_EQ(stream.blocks[0].html, plain);
        EXPECT_TRUE(stream.starts.empty());
        ASSERT_EQ(stream.values.size(), 1);
        EXPECT_EQ(stream.values[0].toMap().value("html").toString(), plain);
        MdStream next = MarkdownModel::parseGrowing(&stream, text + q("more\n"), style(), theme);
        EXPECT_EQ(next.reparsedFrom, 0u);
        ASSERT_FALSE(next.blocks.empty());
        EXPECT_EQ(next.blocks[0].kind, MdBlock::Kind::heading);
    }
    auto parsed = parse("# Title\n\n*em*");
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[1].html, q("<i>em</i>"));
}

} // namespace
} // namespace didid
