// The Markdown view's document: which parts become chip text, and that only files inside
// the allowed folders become chips.

#include "ui/UiTestSupport.h"
#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeService.h"
#include "support/TempDir.h"
#include "ui/app/AppModel.h"
#include "ui/app/Navigation.h"
#include "ui/views/ViewsQml.h"
#include "ui/QtTestText.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace didid {
namespace {

using test::q;


class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        test::writeFile(dir / "ws/notes.md", "n");
        test::writeFile(dir / "other/secret.md", "s");
    }
    QStringList kinds(MarkdownDocument& doc) {
        QStringList out;
        for (const QVariant& s : doc.sections()) out << s.toMap().value("kind").toString();
        return out;
    }
    test::TempDir dir;
};

TEST_F(DocumentTest, ChipParagraphSitsBetweenMarkdownParts) {
    MarkdownDocument doc;
    doc.setRoots({q(dir / "ws")});
    doc.setText(QStringLiteral("# Title\n\nRead ") + q(dir / "ws/notes.md") + QStringLiteral(", now.\n\nThe end."));
    doc.componentComplete();
    ASSERT_TRUE(test::waitUntil([&] { return !doc.pending(); }));
    EXPECT_TRUE(doc.hasChips());
    EXPECT_EQ(kinds(doc), (QStringList{"markdown", "paragraph", "markdown"}));
    EXPECT_DOUBLE_EQ(doc.theme().value("columnSpacing").toDouble(), 16);
    doc.setSize(13);
    ASSERT_TRUE(test::waitUntil([&] { return !doc.pending(); }));
    EXPECT_DOUBLE_EQ(doc.theme().value("columnSpacing").toDouble(), 9);
}

TEST_F(DocumentTest, FilesOutsideTheRootsStayText) {
    MarkdownDocument doc;
    doc.setRoots({q(dir / "ws")});
    doc.setText(QStringLiteral("Read ") + q(dir / "other/secret.md") + QStringLiteral(", now."));
    doc.componentComplete();
    ASSERT_TRUE(test::waitUntil([&] { return !doc.pending(); }));
    EXPECT_FALSE(doc.hasChips());
    EXPECT_EQ(kinds(doc), (QStringList{"markdown"}));
}

TEST_F(DocumentTest, WithoutChipsTheWholeTextIsOneMarkdownPart) {
    MarkdownDocument doc;
    doc.setText(QStringLiteral("Plain text with https://example.com/a/b inside."));
    doc.componentComplete();
    ASSERT_TRUE(test::waitUntil([&] { return !doc.pending(); }));
    ASSERT_EQ(doc.sections().size(), 1);
    auto blocks = doc.sections()[0].toMap().value("blocks").toList();
    ASSERT_EQ(blocks.size(), 1);
    // The bare address got a short label and is a link.
    QString html = blocks[0].toMap().value("html").toString();
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"https://example.com/a/b\""))) << html.toStdString();
}

// Texts the document draws are written by agents: a web picture in them is a link to its
// address and never a picture the window would fetch, inline, alone in its paragraph, or
// beside a file chip.
TEST_F(DocumentTest, WebPicturesAreLinksNotFetchedImages) {
    struct Case {
        const char* name;
        QString text;
        QString link;
    };
    QString chipText = QStringLiteral("Read ") + q(dir / "ws/notes.md") + QStringLiteral(" ![chart](https://e.com/c.png)");
    for (const Case& c : {Case{"inline", QStringLiteral("See ![chart](https://e.com/c.png) here."),
                               QStringLiteral("<a href=\"https://e.com/c.png\"")},
                          Case{"alone", QStringLiteral("![](https://e.com/p.gif?x=1)"),
                               QStringLiteral("<a href=\"https://e.com/p.gif?x=1\"")},
                          Case{"beside a chip", chipText, QStringLiteral("<a href=\"https://e.com/c.png\"")}}) {
        SCOPED_TRACE(c.name);
        MarkdownDocument doc;
        doc.setRoots({q(dir / "ws")});
        doc.setText(c.text);
        doc.componentComplete();
        ASSERT_TRUE(test::waitUntil([&] { return !doc.pending(); }));
        QString all;
        bool pictureBlock = false;
        for (const QVariant& s : doc.sections()) {
            auto section = s.toMap();
            all += section.value("html").toString();
            for (const QVariant& b : section.value("blocks").toList()) {
                auto block = b.toMap();
                all += block.value("html").toString();
                for (const QVariant& img : block.value("images").toList())
                    pictureBlock |= img.toMap().value("source").toString().startsWith(QStringLiteral("http"));
            }
        }
        EXPECT_FALSE(all.contains(QStringLiteral("<img src=\"http"))) << all.toStdString();
        EXPECT_FALSE(pictureBlock);
        EXPECT_TRUE(all.contains(c.link)) << all.toStdString();
    }
}

QString paragraphs(int count, const char* word) {
    QString out;
    for (int i = 0; i < count; ++i) out += QStringLiteral("%1 %2 with some words to read.\n\n").arg(q(word)).arg(i);
    return out;
}

QString shownText(const MarkdownDocument& doc) {
    QString all;
    for (const QVariant& s : doc.sections())
        for (const QVariant& b : s.toMap().value("blocks").toList()) all += b.toMap().value("html").toString();
    return all;
}

// A long text is built off the GUI thread: the blocks shown stay until the new ones are
// ready, a newer text wins over one still being built, and the blocks come a part at a
// time until all are there.
TEST_F(DocumentTest, LongTextsAreBuiltOffTheThreadAndTheNewestWins) {
    MarkdownDocument doc;
    doc.setText(QStringLiteral("Short first."));
    doc.componentComplete();
    ASSERT_EQ(shownText(doc), QStringLiteral("Short first."));
    QString older = paragraphs(100, "older"), newer = paragraphs(100, "newer");
    ASSERT_GT(older.size(), MarkdownDocument::syncLimit);
    ASSERT_LT(newer.size(), MarkdownDocument::firstPartLimit);
    bool olderShown = false;
    int steps = 0;
    QObject::connect(&doc, &MarkdownDocument::sectionsChanged, [&] {
        olderShown |= shownText(doc).contains(QStringLiteral("older"));
        ++steps;
    });
    doc.setText(older);
    EXPECT_TRUE(doc.pending());
    EXPECT_EQ(shownText(doc), QStringLiteral("Short first."));
    doc.setText(newer);
    ASSERT_TRUE(test::waitUntil([&] { return !doc.pending(); }));
    EXPECT_FALSE(olderShown);
    auto blocks = doc.sections()[0].toMap().value("blocks").toList();
    ASSERT_EQ(blocks.size(), 100);
    EXPECT_EQ(blocks[99].toMap().value("html").toString(), QStringLiteral("newer 99 with some words to read."));
    EXPECT_GT(steps, 1); // given to the view in parts
}

// A reply streamed well past the synchronous size ends with what one build of the whole
// text gives.
TEST_F(DocumentTest, StreamedTextEndsAsTheWholeText) {
    QString text = QStringLiteral("# Report\n\n") + paragraphs(300, "line") + QStringLiteral("```\ncode\n```\n\n- a\n- b\n");
    MarkdownDocument streamed;
    streamed.componentComplete();
    for (qsizetype at = 0; at < text.size();) {
        at = std::min(text.size(), at + 997);
        streamed.setText(text.left(at));
        if (at % 3 == 0) test::waitUntil([&] { return !streamed.pending(); });
    }
    ASSERT_TRUE(test::waitUntil([&] { return !streamed.pending(); }));
    MarkdownDocument whole;
    whole.setText(text);
    whole.componentComplete();
    ASSERT_TRUE(test::waitUntil([&] { return !whole.pending(); }));
    EXPECT_EQ(streamed.sections(), whole.sections());
}

// Every block shown reads the theme: giving blocks and growing the text leave it (and
// whether chips are shown) untold, a new size tells it.
TEST_F(DocumentTest, TheThemeIsToldOnlyWhenItChanges) {
    MarkdownDocument doc;
    doc.componentComplete();
    auto notifies = [&](const char* name) {
        QMetaProperty p = doc.metaObject()->property(doc.metaObject()->indexOfProperty(name));
        return std::make_unique<QSignalSpy>(&doc, p.notifySignal());
    };
    doc.setText(QStringLiteral("# Start\n\nfirst"));
    auto theme = notifies("theme"), chips = notifies("hasChips");
    QSignalSpy sections(&doc, &MarkdownDocument::sectionsChanged);
    QString text = paragraphs(300, "grown");
    for (qsizetype at = 0; at < text.size();) {
        at = std::min(text.size(), at + 1500);
        doc.setText(text.left(at));
        ASSERT_TRUE(test::waitUntil([&] { return !doc.pending(); }));
    }
    EXPECT_GT(sections.count(), 1);
    EXPECT_EQ(theme->count(), 0);
    EXPECT_EQ(chips->count(), 0);
    doc.setSize(20);
    ASSERT_TRUE(test::waitUntil([&] { return !doc.pending(); }));
    EXPECT_EQ(theme->count(), 1);
}

// Past the first part only the first part is rendered; the whole text is there as plain
// parts, each short enough to lay out (an unbroken word too).
TEST_F(DocumentTest, VeryLongTextsShowTheirFirstPartAndPlainParts) {
    struct Case {
        const char* name;
        QString text;
    } cases[] = {
        {"paragraphs", paragraphs(6000, "para")},
        {"one word", QString(2'000'000, u'x')},
        {"long lines", (QString(9000, u'y') + u'\n').repeated(30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkdownDocument doc;
        doc.setText(c.text);
        doc.componentComplete();
        ASSERT_TRUE(test::waitUntil([&] { return !doc.pending(); }));
        EXPECT_TRUE(doc.truncated());
        QString shown = shownText(doc);
        EXPECT_GT(shown.size(), MarkdownDocument::firstPartLimit / 4);
        EXPECT_LE(shown.size(), MarkdownDocument::firstPartLimit * 2);
        QStringList parts = MarkdownDocument::plainParts(c.text);
        QString joined;
        for (const QString& p : parts) {
            EXPECT_LE(p.size(), MarkdownDocument::plainPartLength);
            joined += p;
        }
        EXPECT_EQ(joined.remove(u'\n'), QString(c.text).remove(u'\n'));
        // Growing past the first part leaves the blocks as they are.
        int changes = 0;
        QObject::connect(&doc, &MarkdownDocument::sectionsChanged, [&] { ++changes; });
        doc.setText(c.text + QStringLiteral("\n\nmore"));
        EXPECT_FALSE(doc.pending());
        EXPECT_EQ(changes, 0);
    }
    MarkdownDocument shortDoc;
    shortDoc.setText(QStringLiteral("short"));
    shortDoc.componentComplete();
    EXPECT_FALSE(shortDoc.truncated());
}

// Which words name files is found on the pool, never on the GUI thread (a slow disk or
// user lookup would hold the window, and the live tail is built every few frames): the
// chips come when it is done, and a text replaced meanwhile never shows the old one's.
TEST_F(DocumentTest, PathsAreResolvedOffTheGuiThread) {
    test::GuiBlockingLog blocking;
    MarkdownDocument doc;
    doc.setRoots({q(dir / "ws")});
    doc.componentComplete();
    QString mention = QStringLiteral("Read ") + q(dir / "ws/notes.md") + QStringLiteral(", now.");
    doc.setText(mention);
    EXPECT_TRUE(doc.pending());
    doc.setText(QStringLiteral("Just words."));
    ASSERT_TRUE(test::waitUntil([&] { return !doc.pending(); }));
    EXPECT_FALSE(doc.hasChips());
    EXPECT_EQ(shownText(doc), QStringLiteral("Just words."));
    doc.setText(mention + QStringLiteral(" And `notes.md`."));
    ASSERT_TRUE(test::waitUntil([&] { return !doc.pending(); }));
    EXPECT_TRUE(doc.hasChips());
    EXPECT_EQ(kinds(doc), (QStringList{"paragraph"}));
    // New roots made while a text is resolved: the result for the old ones is not shown.
    doc.setText(QStringLiteral("Just words."));
    ASSERT_TRUE(test::waitUntil([&] { return !doc.pending(); }));
    QSignalSpy chips(&doc, &MarkdownDocument::hasChipsChanged);
    doc.setText(mention);
    doc.setRoots({q(dir / "other")});
    ASSERT_TRUE(test::waitUntil([&] { return !doc.pending(); }));
    EXPECT_FALSE(doc.hasChips());
    EXPECT_EQ(chips.count(), 0);
    EXPECT_EQ(blocking.seen(), std::vector<std::string>{});
}

// Without roots of its own the document allows the open workspace's folder, which is
// named by the workspace's slug, not its id.
TEST(DocumentRootsTest, TheOpenWorkspacesFolderIsAllowedByDefault) {
    test::ModelHarness h({.agentToolFound = true});
    h.start();
    auto company = h.call([&](OfficeService& s) { return s.createCompany("Acme Robotics", "Mission", SpaceTheme::defaultTheme(),
                                                         std::string("Sam"), "sonnet", "First", std::nullopt); });
    ASSERT_NE(company.slug, company.id);
    ASSERT_TRUE(test::waitUntil([&] { return h->snap().company && h->snap().company->id == company.id; }));
    auto folder = h->engine()->paths().companyDir(company.slug);
    test::writeFile(folder / "brief.md", "b");
    MarkdownDocument doc;
    doc.setApplication(&h.model());
    doc.setText(QStringLiteral("Read ") + q(folder / "brief.md") + QStringLiteral(", now."));
    doc.componentComplete();
    ASSERT_TRUE(test::waitUntil([&] { return !doc.pending(); }));
    EXPECT_TRUE(doc.effectiveRoots().contains(q(folder))) << doc.effectiveRoots().join(", ").toStdString();
    EXPECT_TRUE(doc.hasChips());
    // A click is decided on the pool: a file outside the folder opens nothing, the brief opens.
    test::writeFile(h.dir() / "secret.md", "s");
    QSignalSpy opened(&doc, &MarkdownDocument::opened);
    doc.activate(QStringLiteral("didid-open://") + q(h.dir() / "secret.md"));
    doc.activate(QStringLiteral("didid-open://") + q(folder / "brief.md"));
    ASSERT_TRUE(test::waitUntil([&] { return h->navigation().inspector().has_value(); }));
    EXPECT_EQ(h->navigation().inspector()->value, (folder / "brief.md").string());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front().value(1).toString(), q(folder / "brief.md"));
}

} // namespace
} // namespace didid
