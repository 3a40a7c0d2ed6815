// The Markdown view's document: which parts become chip text, and that only files inside
// the allowed folders become chips.

#include "UiTestSupport.h"
#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeService.h"
#include "support/TempDir.h"
#include "ui/views/ViewsQml.h"
#include "QtTestText.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

using test::q;


// Checks how MarkdownDocument splits a text into sections and which file paths in it become chips,
// using real files in a temporary folder. The fixture writes one file under ws, which the tests
// name as a root, and one under other, which they never do. Each test sets its text, and any
// roots, before componentComplete(), and only then reads sections, chips or the result of
// activate(). The last test does without the fixture: it starts a whole model and installs it as
// the AppModel instance, so that the roots come from the open workspace.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        test::writeFile(dir / "ws/notes.md", "n");
        test::writeFile(dir / "other/secret.md", "s");
    }
    // Section kinds in document order. A section without a "kind" adds an empty string instead of
    // being skipped, so it still breaks the comparison.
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
    // The comma touches the path on purpose: taken as part of the name, it would point at a file
    // that does not exist and no chip would appear.
    doc.setText(QStringLiteral("# Title\n\nRead ") + q(dir / "ws/notes.md") + QStringLiteral(", now.\n\nThe end."));
    doc.componentComplete();
    EXPECT_TRUE(doc.hasChips());
    EXPECT_EQ(kinds(doc), (QStringList{"markdown", "paragraph", "markdown"}));
    EXPECT_DOUBLE_EQ(doc.theme().value("columnSpacing").toDouble(), 16);
    // The size changes after completion, so the theme has to follow it: 13 is under the limit of
    // 14 and column spacing drops from 16 to 9.
    doc.setSize(13);
    EXPECT_DOUBLE_EQ(doc.theme().value("columnSpacing").toDouble(), 9);
}

TEST_F(DocumentTest, FilesOutsideTheRootsStayText) {
    MarkdownDocument doc;
    doc.setRoots({q(dir / "ws")});
    doc.setText(QStringLiteral("Read ") + q(dir / "other/secret.md") + QStringLiteral(", now."));
    doc.componentComplete();
    EXPECT_FALSE(doc.hasChips());
    EXPECT_EQ(kinds(doc), (QStringList{"markdown"}));
    // A link can be written by hand, so activate() has to check the roots itself. The second call
    // uses the same scheme on a file inside the root, which shows that the folder decides the
    // refusal.
    EXPECT_EQ(doc.activate(QStringLiteral("didid-open://") + q(dir / "other/secret.md")), QString());
    EXPECT_EQ(doc.activate(QStringLiteral("didid-open://") + q(dir / "ws/notes.md")), QStringLiteral("file"));
}

TEST_F(DocumentTest, WithoutChipsTheWholeTextIsOneMarkdownPart) {
    MarkdownDocument doc;
    doc.setText(QStringLiteral("Plain text with https://example.com/a/b inside."));
    doc.componentComplete();
    ASSERT_EQ(doc.sections().size(), 1);
    auto blocks = doc.sections()[0].toMap().value("blocks").toList();
    ASSERT_EQ(blocks.size(), 1);
    // The bare address got a short label and is a link.
    QString html = blocks[0].toMap().value("html").toString();
    // The match runs to the closing quote, so a shortened address fails while the label stays
    // free.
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
        QString all;
        // A picture alone in its paragraph may arrive as an entry in a block's image list, where a
        // search of the html would miss it; hence the separate flag.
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

// Without roots of its own the document allows the open workspace's folder, which is
// named by the workspace's slug, not its id.
TEST(DocumentRootsTest, TheOpenWorkspacesFolderIsAllowedByDefault) {
    test::ModelHarness h({.agentToolFound = true});
    h.start();
    auto company = h.call([&](OfficeService& s) { return s.createCompany("Acme Robotics", "Mission", SpaceTheme::defaultTheme(),
                                                         std::string("Sam"), "sonnet", "First", std::nullopt); });
    // With slug and id equal, the test could not tell which of them names the folder.
    ASSERT_NE(company.slug, company.id);
    ASSERT_TRUE(test::waitUntil([&] { return h->snap().company && h->snap().company->id == company.id; }));
    auto folder = h->engine()->paths().companyDir(company.slug);
    test::writeFile(folder / "brief.md", "b");
    AppModel::setInstance(&h.model());
    MarkdownDocument doc;
    doc.setText(QStringLiteral("Read ") + q(folder / "brief.md") + QStringLiteral(", now."));
    doc.componentComplete();
    EXPECT_TRUE(doc.effectiveRoots().contains(q(folder))) << doc.effectiveRoots().join(", ").toStdString();
    EXPECT_TRUE(doc.hasChips());
    EXPECT_EQ(doc.activate(QStringLiteral("didid-open://") + q(folder / "brief.md")), QStringLiteral("file"));
    // The instance pointer is static and would outlive the harness. Only EXPECT checks stand
    // between setting and clearing it, so a failed check cannot return early and leave it set.
    AppModel::setInstance(nullptr);
}

} // namespace
} // namespace didid
