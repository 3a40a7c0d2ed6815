// File mentions, runs and blocks of Markdown text, against real files in a temporary folder.

#include "ui/UiTestSupport.h"
#include "support/TempDir.h"
#include "ui/views/FileChipMarkdown.h"
#include "ui/views/FileRefs.h"
#include "ui/QtTestText.h"

#include <QDir>

#include <gtest/gtest.h>

namespace didid {
namespace {

using test::q;


// Resolving and rewriting probe the file system, which the GUI thread must not: those
// tests run on a thread of their own.
class FileRefsTest : public ::testing::Test {
protected:
    // notes.md exists only under app, so resolving that bare name proves a search in a folder
    // other than the root. hosts does exist in the root, so when a lookup refuses it the cause is
    // its spelling, not a missing file.
    void SetUp() override {
        root = q(dir.path());
        test::writeFile(dir / "app/src/main.c", "int main;");
        test::writeFile(dir / "app/notes.md", "# notes");
        test::writeFile(dir / "a b.txt", "x");
        test::writeFile(dir / "x.txt", "x");
        test::writeFile(dir / "hosts", "x");
    }
    // Joins by plain concatenation, so p("app") has no trailing slash and equals the path the
    // tests expect back for that folder.
    QString p(const char* rel) const { return root + u'/' + q(rel); }
    test::TempDir dir;
    // The folder as Qt text, filled in SetUp; most tests pass it on as the base folder for
    // relative names.
    QString root;
};

TEST_F(FileRefsTest, CandidatesAreCodeSpansThenBarePaths) {
    QString text = q("see `a.txt` and /x/y, then `cat /etc/hosts` and ~/notes.md");
    // Code spans come first in text order, then the bare paths of the whole text. That includes
    // /etc/hosts, which also lies inside the second span, so one stretch of text can give two
    // candidates.
    EXPECT_EQ(FileRefs::candidates(text),
              (QStringList{"a.txt", "cat /etc/hosts", "/x/y", "/etc/hosts", "~/notes.md"}));
    // A web address and a link target give no bare path.
    EXPECT_TRUE(FileRefs::candidates(q("https://example.com/a/b.html and [x](/a/b)")).isEmpty());
}

TEST_F(FileRefsTest, ResolveFollowsTheRules) {
    test::offGuiThread([&] {
        // The folder stands in backticks so that it becomes a candidate itself; being an existing
        // folder, it is then searched ahead of root.
        QString text = q("The app lives in `") + p("app") + q("`.");
        FileRefs refs(text, root);
        struct Case {
            QString raw;
            std::optional<QString> want;
        } cases[] = {
            {p("app/notes.md"), p("app/notes.md")},
            {QStringLiteral("  ") + p("x.txt") + QStringLiteral("\t"), p("x.txt")},
            {p("a b.txt"), p("a b.txt")},       // an absolute path may hold spaces
            {q("src/main.c"), p("app/src/main.c")}, // a folder named in the text comes first
            {q("x.txt"), p("x.txt")},           // then the base folder
            {q("./x.txt"), root + q("/./x.txt")},
            {q("notes.md"), p("app/notes.md")},
            {q("docs/a b.txt"), std::nullopt},  // relative with a space
            {q("hosts"), std::nullopt},         // no "." and no "/"
            {q("Makefile"), std::nullopt},
            {q("../x.txt"), std::nullopt},
            {q(".env"), std::nullopt},
            {q(".git/config"), std::nullopt},
            {q("x(1).txt"), std::nullopt},
            {p("missing.txt"), std::nullopt},
            {q(""), std::nullopt},
            {u'/' + QString(399, u'a'), std::nullopt},
            {p("x.txt") + u'\n', std::nullopt},
        };
        for (const Case& c : cases) EXPECT_EQ(refs.resolve(c.raw), c.want) << c.raw.toStdString();
        // The order matters: with the same name in both folders, the one named in the text would
        // be met first.
        EXPECT_EQ(refs.searchDirs(), (QStringList{p("app"), root}));
    });
}

TEST_F(FileRefsTest, TildeExpandsToHome) {
    EXPECT_EQ(FilePaths::expandTilde(q("~/a")), QDir::homePath() + q("/a"));
    EXPECT_EQ(FilePaths::expandTilde(q("~")), QDir::homePath());
    // The tilde is replaced only when it stands alone or before a slash here; an unknown user name
    // leaves the text as it was.
    EXPECT_EQ(FilePaths::expandTilde(q("~no-such-user-here/a")), q("~no-such-user-here/a"));
}

TEST_F(FileRefsTest, RunsCutAroundResolvedMentions) {
    test::offGuiThread([&] {
        // With an empty text no folder is named, so root is the one place where the relative
        // `x.txt` below can be found.
        FileRefs refs(QString(), root);
        QString x = p("x.txt");
        // Punctuation stays in the bare path: a full stop makes it miss, a comma does not.
        EXPECT_EQ(refs.runs(QStringLiteral("See ") + x + u'.'), (std::vector<RichRun>{RichRun::text(QStringLiteral("See ") + x + u'.')}));
        // The spaces and the comma around the path stay in the neighbouring text runs, so joining
        // the runs gives back the sentence with the chip in place of the path.
        EXPECT_EQ(refs.runs(QStringLiteral("See ") + x + QStringLiteral(", ok")),
                  (std::vector<RichRun>{RichRun::text(q("See ")), RichRun::file(x), RichRun::text(q(", ok"))}));
        // The chip replaces the whole code span, backticks included.
        EXPECT_EQ(refs.runs(q("Open `x.txt` now")),
                  (std::vector<RichRun>{RichRun::text(q("Open ")), RichRun::file(x), RichRun::text(q(" now"))}));
        // A bare path inside an unresolved code span gives no chip.
        EXPECT_EQ(refs.runs(QStringLiteral("`cat ") + x + QStringLiteral("`")), (std::vector<RichRun>{RichRun::text(QStringLiteral("`cat ") + x + QStringLiteral("`"))}));
        // Empty input gives no runs at all, not a single empty text run.
        EXPECT_TRUE(refs.runs(QString()).empty());
    });
}

TEST_F(FileRefsTest, FolderNamedInTextResolvesLaterRelativeSpan) {
    test::offGuiThread([&] {
        QString text = QStringLiteral("Project at `") + p("app") + QStringLiteral("`; edit `src/main.c`.");
        // There is no base folder here, so src/main.c can resolve only through app. The same text
        // therefore goes to the constructor, which learns the folders, and to runs, which cuts it
        // up.
        auto runs = FileRefs(text, std::nullopt).runs(text);
        EXPECT_EQ(runs, (std::vector<RichRun>{RichRun::text(q("Project at ")), RichRun::file(p("app")),
                                              RichRun::text(q("; edit ")), RichRun::file(p("app/src/main.c")),
                                              RichRun::text(q("."))}));
    });
}

TEST_F(FileRefsTest, FilterKeepsOutsidePathsAsText) {
    test::offGuiThread([&] {
        QString x = p("x.txt");
        // The filter turns away one file that does exist. A refusal looks the same to the caller
        // as a missing file: nullopt, with no sign of the reason.
        FileRefs refs(QString(), root, [&](const QString& path) { return path != x; });
        EXPECT_EQ(refs.resolve(x), std::nullopt);
        EXPECT_EQ(refs.resolve(p("app/notes.md")), p("app/notes.md"));
    });
}

using Blocks = std::vector<RichBlock>;

TEST_F(FileRefsTest, SplitWithoutSlashOrBacktickIsOneBlockAsWritten) {
    // Three blank lines in a row must survive, which tells this case from the next test, where a
    // slash in the text sends it through the splitting. No thread is needed because nothing is
    // probed.
    QString text = q("one\n\n\n\ntwo");
    EXPECT_EQ(RichBlocks::split(text, root), (Blocks{RichBlock::markdown(text)}));
}

TEST_F(FileRefsTest, SplitWithoutExistingFileCollapsesBlankRuns) {
    test::offGuiThread([&] {
        // The path does not exist, yet the four newlines before "b" shrink to two: the text was
        // taken apart and joined again even though no chip came of it.
        EXPECT_EQ(RichBlocks::split(q("a /nope/x.txt\n\n\n\nb"), root),
                  (Blocks{RichBlock::markdown(q("a /nope/x.txt\n\nb"))}));
    });
}

TEST_F(FileRefsTest, SplitShowsChipParagraphsBetweenMarkdown) {
    test::offGuiThread([&] {
        QString x = p("x.txt");
        QString text = QStringLiteral("# Title\n\nRead\n") + x + QStringLiteral(" first\nplease.\n\n```\n") + x + QStringLiteral("\n\n```\n\n> quote ") + x;
        // Line breaks inside the paragraph turn into spaces, so "Read", the path and "please." end
        // up in one row of runs. The blank line within the fence does not end the fence, and the
        // mentions in the fence and the quote stay in the Markdown block after it.
        Blocks want = {
            RichBlock::markdown(q("# Title\n")),
            RichBlock::paragraph({RichRun::text(q("Read ")), RichRun::file(x), RichRun::text(q(" first please."))}),
            RichBlock::markdown(QStringLiteral("```\n") + x + QStringLiteral("\n\n```\n\n> quote ") + x),
        };
        EXPECT_EQ(RichBlocks::split(text, root), want);
    });
}

TEST_F(FileRefsTest, FlatListItemsKeepMarkersAndContinuations) {
    test::offGuiThread([&] {
        QString x = p("x.txt");
        // The second line is indented by three spaces and belongs to the first item; its break and
        // indent become one space. Going from numbers to a dash does not start a new list, so
        // three items are expected in one block.
        QString text = QStringLiteral("1. Open ") + x + QStringLiteral("\n   and check it\n2. Done\n- bullet");
        Blocks got = RichBlocks::split(text, root);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].kind, RichBlock::Kind::list);
        ASSERT_EQ(got[0].items.size(), 3u);
        EXPECT_EQ(got[0].items[0].marker, q("1."));
        EXPECT_EQ(got[0].items[0].runs,
                  (std::vector<RichRun>{RichRun::text(q("Open ")), RichRun::file(x), RichRun::text(q(" and check it"))}));
        EXPECT_EQ(got[0].items[1].marker, q("2."));
        // The dash is shown as a bullet character, while numbers keep the marker as typed.
        EXPECT_EQ(got[0].items[2].marker, QString(QChar(0x2022)));
    });
}

TEST_F(FileRefsTest, NestedListStaysMarkdownButOneSpaceIndentDoesNot) {
    test::offGuiThread([&] {
        QString x = p("x.txt");
        // Two spaces before the second dash make a nested list, which goes back whole as Markdown
        // even though its path exists. One space, as in flat below, still counts as the same
        // level.
        QString nested = QStringLiteral("- a ") + x + QStringLiteral("\n  - b");
        EXPECT_EQ(RichBlocks::split(nested, root), (Blocks{RichBlock::markdown(nested)}));
        QString flat = QStringLiteral("- a ") + x + QStringLiteral("\n - b");
        EXPECT_EQ(RichBlocks::split(flat, root)[0].kind, RichBlock::Kind::list);
    });
}

TEST_F(FileRefsTest, MentionsInHeadingsTablesAndFencesStayMarkdown) {
    test::offGuiThread([&] {
        QString x = p("x.txt");
        // The file exists in each of the three texts, so it is the place of the mention that keeps
        // it from becoming a chip.
        for (QString text : {QStringLiteral("## See ") + x, QStringLiteral("| a |\n|---|\n| ") + x + QStringLiteral(" |"), QStringLiteral("```\n") + x + QStringLiteral("\n```")}) {
            auto got = RichBlocks::split(text, root);
            // Must hold before got[0] is read, since an empty result would have no first block.
            ASSERT_EQ(got.size(), 1u) << text.toStdString();
            EXPECT_EQ(got[0].kind, RichBlock::Kind::markdown) << text.toStdString();
        }
    });
}

// Every way of resolving a mention is caught on the GUI thread, where a slow disk or user
// lookup would hold the window.
TEST_F(FileRefsTest, ProbesOnTheGuiThreadAreCaught) {
    QString x = p("x.txt");
    // The first entry only constructs a FileRefs: naming a folder in the text is enough to cause a
    // probe, before any resolve. The lambdas hold x and root by reference and run within this
    // test.
    const std::function<void()> probes[] = {
        [&] { FileRefs(q("`") + p("app") + q("`"), root); },
        [&] { FileRefs(QString(), std::nullopt).resolve(x); },
        [&] { RichBlocks::split(q("Read ") + x, root); },
        [&] { FileChipMarkdown::rewrite(root + q("/attachments/a.png"), false, std::nullopt); },
        [&] { FileChipMarkdown::rewrite(q("`x.txt`"), false, root); },
    };
    for (size_t i = 0; i < std::size(probes); ++i) {
        // A fresh log for each entry, so a report from one probe cannot make the next one pass.
        test::GuiBlockingLog blocking;
        probes[i]();
        EXPECT_FALSE(blocking.seen().empty()) << "probe " << i;
        if (!blocking.seen().empty()) EXPECT_EQ(blocking.seen().front(), "markdown path probe");
    }
    // Off the GUI thread they run unremarked.
    test::GuiBlockingLog blocking;
    // The same five calls run again on another thread while the log made on this thread is
    // listening; it has to stay empty.
    test::offGuiThread([&] {
        for (const auto& probe : probes) probe();
    });
    EXPECT_TRUE(blocking.seen().empty());
}

} // namespace
} // namespace didid
