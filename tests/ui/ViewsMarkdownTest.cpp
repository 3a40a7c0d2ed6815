// The Markdown block model: blocks and their margins, the theme's two sizes, inline rich
// text that never lets HTML or script through, and links and images kept only in safe forms.

#include "ui/views/FileChipMarkdown.h"
#include "ui/views/MarkdownModel.h"
#include "QtTestText.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

using test::q;


// Pins the blocks and the exact rich text that MarkdownModel makes from Markdown, along with the
// numbers of its two themes. The style built here gives every chip a fixed 80 by 19 size, so
// expected html can be written out literally without measuring a font. Most tests go through
// parse(), which joins that style with the theme for a size; those that need a chip address or a
// single run of text call the model directly. Exact strings are compared on purpose, since
// escaping and dropped addresses are what keep agent-written text from becoming live markup.
InlineStyle style() {
    InlineStyle s;
    s.size = 14;
    s.chipSize = [](const QString&) { return std::pair<double, double>{80, 19}; };
    return s;
}

// The size picks only the theme; the style's text size stays 14 whatever is passed. The default
// gives the roomy theme, whose margins the block tests expect.
std::vector<MdBlock> parse(const char* text, double size = 14) {
    return MarkdownModel::parse(q(text), style(), MarkdownTheme::forSize(size));
}

// 13.9 and 14.0 sit on either side of the switch. Margins are fixed numbers per theme, while
// heading size and chip line spacing scale with the text: 13 * 0.42 = 5.46 against 14 * 0.46 =
// 6.44.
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
    // Equal to the roomy theme's paragraphBottom, the margin under the paragraph above.
    EXPECT_DOUBLE_EQ(b[2].gap, 16);
    EXPECT_EQ(b[3].kind, MdBlock::Kind::code);
    // The newline before the closing fence is not part of the code.
    EXPECT_EQ(b[3].code, q("int x;"));
    EXPECT_EQ(b[3].info, q("cpp"));
    EXPECT_EQ(b[4].kind, MdBlock::Kind::rule);
}

TEST(MarkdownModelTest, ListsTasksAndTables) {
    // No text separates the two lists: the change from numbers to dashes alone ends the first,
    // which makes three blocks with the table. Numbering starts at 3 and uses a parenthesis, and
    // the markers must keep both.
    auto b = parse("3) three\n4) four\n\n- [x] done\n- [ ] open\n  - inner\n\n| a | b |\n|:--|--:|\n| 1 | 2 |\n| 3 | 4 |\n| 5 | 6 |\n");
    ASSERT_EQ(b.size(), 3u);
    ASSERT_EQ(b[0].items.size(), 2u);
    EXPECT_EQ(b[0].items[0].marker, q("3)"));
    EXPECT_EQ(b[0].items[1].marker, q("4)"));
    ASSERT_EQ(b[1].items.size(), 2u);
    EXPECT_EQ(b[1].items[0].task, 1);
    EXPECT_EQ(b[1].items[1].task, 0);
    // An item holds its own text as one block and the nested list as the next, so the inner marker
    // is reached through blocks[1]. It differs from the outer bullet.
    ASSERT_EQ(b[1].items[1].blocks.size(), 2u);
    EXPECT_EQ(b[1].items[1].blocks[1].items[0].marker, QString(QChar(0x25E6)));
    EXPECT_EQ(b[2].kind, MdBlock::Kind::table);
    EXPECT_EQ(b[2].header, (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(b[2].rows.size(), 3u);
    // In this table 1 stands for the left-aligned column and 3 for the right-aligned one. The
    // header line is not counted among the rows.
    EXPECT_EQ(b[2].aligns, (std::vector<int>{1, 3}));
}

TEST(MarkdownModelTest, RawHtmlAndScriptAreShownAsText) {
    // The script line begins a block of HTML, while the img and b tags sit inside a paragraph.
    // Markdown parses these as two different constructs, so both paths need escaping.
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

TEST(MarkdownModelTest, ImagesAreChipsWebPicturesOrLabels) {
    QString chip = FileLinks::chipImageAddress(q("/w/attachments/a.png"), true);
    // Three outcomes in one paragraph: the chip takes its width and height from the style, the
    // file address shrinks to its alt text, and the web picture stays an image without a size.
    auto b = MarkdownModel::parse(QStringLiteral("See ![a.png](") + chip + QStringLiteral(") and ![alt](file:///etc/passwd) ![w](https://e.com/i.png)"),
                                  style(), MarkdownTheme::forSize(14));
    ASSERT_EQ(b.size(), 1u);
    QString src = MarkdownModel::chipImageSource(q("/w/attachments/a.png"), true);
    EXPECT_EQ(b[0].html, QStringLiteral("See <img src=\"") + src + QStringLiteral("\" width=\"80\" height=\"19\" align=\"middle\"/> and alt ") +
                             QStringLiteral("<img src=\"https://e.com/i.png\"/>"));
    // With nothing but pictures in the paragraph, the line break between them does not count as
    // text and the result is an images block. The ftp picture keeps its entry with an empty
    // source, so its alt text can still serve as a label.
    auto only = MarkdownModel::parse(QStringLiteral("![a.png](") + chip + QStringLiteral(")\n![x](ftp://x/y.png)"), style(), MarkdownTheme::forSize(14));
    ASSERT_EQ(only.size(), 1u);
    ASSERT_EQ(only[0].kind, MdBlock::Kind::images);
    ASSERT_EQ(only[0].images.size(), 2u);
    EXPECT_TRUE(only[0].images[0].chip);
    EXPECT_EQ(only[0].images[0].source, src);
    EXPECT_TRUE(only[0].images[1].source.isEmpty());
    EXPECT_EQ(only[0].images[1].alt, q("x"));
}

TEST(MarkdownModelTest, InlineRunsKeepEdgesAndStayInline) {
    auto st = style();
    // The outer spaces must survive because such a run can stand next to a chip; trimmed, the
    // words would stick to it.
    EXPECT_EQ(MarkdownModel::inlineHtml(q(" and *check* it "), st), q(" and <i>check</i> it "));
    EXPECT_EQ(MarkdownModel::inlineHtml(q("# not a heading"), st), q("# not a heading"));
    EXPECT_EQ(MarkdownModel::inlineHtml(q("1. not a list"), st), q("1. not a list"));
    EXPECT_EQ(MarkdownModel::inlineHtml(q("<i>x</i>"), st), q("&lt;i&gt;x&lt;/i&gt;"));
    // Emphasis split across a chip stays literal.
    std::vector<RichRun> runs = {RichRun::text(q("**Read ")), RichRun::file(q("/tmp/a.txt")), RichRun::text(q(" now**"))};
    // Each text run is converted by itself, so the opening asterisks never meet the closing ones.
    // Only the start and end are compared, which leaves the rest of the chip's image address open.
    QString html = MarkdownModel::chipTextHtml(runs, st);
    EXPECT_TRUE(html.startsWith(
        q("**Read <a href=\"didid-open:///tmp/a.txt\" style=\"text-decoration:none\"><img src=\"image://didid-chip/0/")));
    EXPECT_TRUE(html.endsWith(q("</a> now**")));
}

} // namespace
} // namespace didid
