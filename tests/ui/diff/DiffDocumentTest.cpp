// The diff document without a window: the rows of a file (hunk headers, numbers, kinds,
// signs, shown text), the file list of every change kind, which file is shown as the CEO
// picks and the caller hands in new lists, long lines, and raw diffs parsed off the main
// thread whose results come back late, out of order or after the document is gone.

#include "ui/UiTestSupport.h"

#include "git/DiffParser.h"
#include "ui/diff/DiffDocument.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace didid::test {
namespace {

// Feeds diffs to a DiffDocument and reads back its file list, its line rows and the placeholder
// shown when a file has no lines. The sample text holds six files, one for each situation the list
// must tell apart: edited, added, deleted, renamed, binary and mode-only. Lists go in ready-made
// through setFiles, or as raw text through setRawDiff, which hands the parse to a worker and takes
// the result back through the event loop. HeldJobs replaces that worker where the order of
// finishing matters, so those tests run the jobs themselves and then process events.
const char* const kSample =
    "diff --git a/src/app.cpp b/src/app.cpp\n"
    "index 1111111..2222222 100644\n"
    "--- a/src/app.cpp\n"
    "+++ b/src/app.cpp\n"
    "@@ -1,4 +1,4 @@ int main()\n"
    " #include <b>\n"
    "-\tint x = 1;\n"
    "+\tint x = 2;\n"
    " \n"
    " return x;\n"
    "@@ -10,2 +10,3 @@\n"
    " a\n"
    "+<b>bold</b>\n"
    " c\n"
    "\\ No newline at end of file\n"
    "diff --git a/docs/NEW.md b/docs/NEW.md\n"
    "new file mode 100644\n"
    "index 0000000..3333333\n"
    "--- /dev/null\n"
    "+++ b/docs/NEW.md\n"
    "@@ -0,0 +1,3 @@\n"
    "+one\n"
    "+two\n"
    "+three\n"
    "diff --git a/old.txt b/old.txt\n"
    "deleted file mode 100644\n"
    "index 4444444..0000000\n"
    "--- a/old.txt\n"
    "+++ /dev/null\n"
    "@@ -1,2 +0,0 @@\n"
    "-gone\n"
    "-too\n"
    "diff --git a/before.txt b/after.txt\n"
    "similarity index 100%\n"
    "rename from before.txt\n"
    "rename to after.txt\n"
    "diff --git a/logo.png b/logo.png\n"
    "index 5555555..6666666 100644\n"
    "Binary files a/logo.png and b/logo.png differ\n"
    "diff --git a/run.sh b/run.sh\n"
    "old mode 100644\n"
    "new mode 100755\n";

struct DiffRow {
    QString kind, oldNumber, newNumber, sign, text;
    bool operator==(const DiffRow&) const = default;
};

// GoogleTest finds this by its name and argument type, so it must stay in the same namespace as
// DiffRow; failures then print readable rows instead of raw bytes.
void PrintTo(const DiffRow& r, std::ostream* os) {
    *os << "{" << r.kind.toStdString() << ", " << r.oldNumber.toStdString() << ", " << r.newNumber.toStdString()
        << ", '" << r.sign.toStdString() << "', '" << r.text.toStdString() << "'}";
}

std::vector<DiffRow> rowsOf(const DiffLineModel& m) {
    std::vector<DiffRow> out;
    for (int i = 0; i < m.rowCount(); ++i) {
        auto r = m.get(i);
        out.push_back({r["kind"].toString(), r["oldNumber"].toString(), r["newNumber"].toString(), r["sign"].toString(),
                       r["text"].toString()});
    }
    return out;
}

// Parses anew on each call, so a test can change its list without affecting another.
std::vector<FileDiff> sample() { return DiffParser::parse(kSample); }

// Removed lines carry the real minus sign, U+2212, and not the ASCII hyphen found in the diff
// text.
const QString minus = QString(QChar(0x2212));

TEST(DiffDocument, RowsOfAFileHoldHunkHeadersNumbersSignsAndShownText) {
    qtApp();
    DiffDocument doc;
    doc.setFiles(sample());
    ASSERT_EQ(doc.selectedFile(), "src/app.cpp");
    std::vector<DiffRow> want = {
        {"hunk", "", "", "", "@@ -1,4 +1,4 @@ int main()"},
        {"context", "1", "1", " ", "#include <b>"},
        {"removed", "2", "", minus, "    int x = 1;"},
        {"added", "", "2", "+", "    int x = 2;"},
        // An empty line keeps its row as one space.
        {"context", "3", "3", " ", " "},
        {"context", "4", "4", " ", "return x;"},
        {"hunk", "", "", "", "@@ -10,2 +10,3 @@"},
        {"context", "10", "10", " ", "a"},
        {"added", "", "11", "+", "<b>bold</b>"},
        {"context", "11", "12", " ", "c"},
        {"meta", "", "", " ", "\\ No newline at end of file"},
    };
    EXPECT_EQ(rowsOf(*doc.lines()), want);
    EXPECT_EQ(doc.lines()->count(), 11);
}

TEST(DiffDocument, FileListShowsEveryChangeKindAndWhatStandsInsteadOfLines) {
    qtApp();
    DiffDocument doc;
    doc.setFiles(sample());
    struct Case {
        QString id, letter, word, path;
        bool binary;
        qint64 added, removed;
        int rows;
        QString symbol, title, message;
    };
    // The row count includes hunk headers, so three added lines make 4 rows. The last three files
    // have no rows, and only they get a symbol, title and message.
    std::vector<Case> cases = {
        {"src/app.cpp", "M", "Modified", "src/app.cpp", false, 2, 1, 11, "", "", ""},
        {"docs/NEW.md", "A", "Added", "docs/NEW.md", false, 3, 0, 4, "", "", ""},
        {"old.txt", "D", "Deleted", "old.txt", false, 0, 2, 3, "", "", ""},
        {"after.txt", "R", "Renamed", QString::fromUtf8("before.txt \u2192 after.txt"), false, 0, 0, 0, "doc",
         "No content changes", "This file was renamed without edits."},
        {"logo.png", "M", "Modified", "logo.png", true, 0, 0, 0, "doc.zipper", "Binary file",
         "Binary changes can't be shown as a diff."},
        {"run.sh", "M", "Modified", "run.sh", false, 0, 0, 0, "doc", "No content changes",
         "Only file metadata changed."},
    };
    ASSERT_EQ(doc.fileCount(), static_cast<int>(cases.size()));
    EXPECT_EQ(doc.additions(), 5);
    EXPECT_EQ(doc.deletions(), 3);
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.id.toStdString());
        auto row = doc.fileRows()->get(static_cast<int>(i));
        EXPECT_EQ(row["fileId"].toString(), c.id);
        EXPECT_EQ(row["letter"].toString(), c.letter);
        EXPECT_EQ(row["changeWord"].toString(), c.word);
        EXPECT_EQ(row["displayPath"].toString(), c.path);
        EXPECT_EQ(row["binary"].toBool(), c.binary);
        EXPECT_EQ(row["additions"].toLongLong(), c.added);
        EXPECT_EQ(row["deletions"].toLongLong(), c.removed);
        // Selecting refills the one line model the document owns, so the checks below must follow
        // the selection of their own file.
        doc.select(c.id);
        EXPECT_EQ(doc.selectedIndex(), static_cast<int>(i));
        EXPECT_EQ(doc.selectedRow()["displayPath"].toString(), c.path);
        EXPECT_EQ(doc.lines()->count(), c.rows);
        EXPECT_EQ(doc.placeholderSymbol(), c.symbol);
        EXPECT_EQ(doc.placeholderTitle(), c.title);
        EXPECT_EQ(doc.placeholderMessage(), c.message);
    }
}

TEST(DiffDocument, AFileWithoutPathsIsAQuestionMarkAndANewEmptyFileOnlyChangedMetadata) {
    qtApp();
    // Neither path is set here, which leaves nothing to show but the question mark. The other file
    // has a path but no hunks, and being added rather than renamed it gets the metadata message.
    FileDiff nameless;
    FileDiff empty;
    empty.newPath = "empty.txt";
    empty.change = FileDiff::Change::added;
    DiffDocument doc;
    doc.setFiles({nameless, empty});
    EXPECT_EQ(doc.fileRows()->get(0)["displayPath"].toString(), "?");
    doc.select("empty.txt");
    EXPECT_EQ(doc.placeholderMessage(), "Only file metadata changed.");
}

TEST(DiffDocument, LongLinesAreCutForDisplayAndSaySo) {
    struct Case {
        std::string name, text;
        QString shown;
        bool clipped;
        qint64 hidden;
    };
    std::string exact(DiffLineText::limit, 'x');
    std::string accents;
    // Each é takes two bytes in UTF-8. The limit counts characters, so exactly 5 are hidden;
    // counting bytes would cut at half the length and could split a character.
    for (int i = 0; i < DiffLineText::limit + 5; ++i)
        accents += "\u00e9";
    std::vector<Case> cases = {
        {"empty", "", " ", false, 0},
        {"tabs", "\ta\t", "    a    ", false, 0},
        {"leading spaces kept", "   x  ", "   x  ", false, 0},
        {"at the limit", exact, QString(DiffLineText::limit, QLatin1Char('x')), false, 0},
        {"one over", exact + "yz", QString(DiffLineText::limit, QLatin1Char('x')), true, 2},
        {"multibyte", accents, QString(DiffLineText::limit, QChar(0xe9)), true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = DiffLineText::shown(c.text);
        EXPECT_EQ(s.clipped, c.clipped);
        EXPECT_EQ(s.hidden, c.hidden);
        if (c.clipped) {
            // A cut line is the kept part followed by a note with the number of hidden characters,
            // so its full text is longer than the limit.
            EXPECT_TRUE(s.text.startsWith(c.shown));
            EXPECT_TRUE(s.text.mid(c.shown.size()).contains(QString::number(c.hidden) + " more characters not shown"))
                << s.text.mid(c.shown.size()).toStdString();
        } else {
            EXPECT_EQ(s.text, c.shown);
        }
    }
}

TEST(DiffDocument, AMegabyteLineIsShownCutAndWidensTheContentOnlyToTheCut) {
    qtApp();
    std::string huge(4 << 20, 'q');
    std::string text = "diff --git a/min.js b/min.js\n--- a/min.js\n+++ b/min.js\n@@ -1 +1 @@\n-a\n+" + huge + "\n";
    DiffDocument doc;
    doc.setFiles(DiffParser::parse(text));
    auto row = doc.lines()->get(2);
    EXPECT_EQ(row["kind"].toString(), "added");
    EXPECT_TRUE(row["clipped"].toBool());
    EXPECT_LT(row["text"].toString().size(), DiffLineText::limit + 100);
    // The width is measured on the shown text, cut and note together. It therefore lands just
    // above the limit instead of at the 4194304 characters of the original line; 100 leaves room
    // for the note.
    EXPECT_LT(doc.lines()->widestColumns(), DiffLineText::limit + 100);
    EXPECT_GT(doc.lines()->widestColumns(), DiffLineText::limit);
}

TEST(DiffDocument, ShownFileFollowsTheChoiceWhileItIsListed) {
    qtApp();
    DiffDocument doc;
    QSignalSpy fresh(&doc, &DiffDocument::freshFile);
    EXPECT_FALSE(doc.hasSelected());
    EXPECT_TRUE(doc.empty());
    doc.setFiles(sample());
    EXPECT_FALSE(doc.empty());
    EXPECT_EQ(doc.selection(), "");
    EXPECT_EQ(doc.selectedFile(), "src/app.cpp");
    doc.select("old.txt");
    EXPECT_EQ(doc.selectedFile(), "old.txt");
    EXPECT_EQ(doc.selectedIndex(), 2);

    // A new list without the chosen file shows its first file, but keeps the choice.
    auto files = sample();
    files.erase(files.begin() + 2);
    // With old.txt gone, moving the first file to the end makes docs/NEW.md the head of the list.
    // This tells falling back to the first file apart from keeping the one shown at the start.
    std::rotate(files.begin(), files.begin() + 1, files.end());
    doc.setFiles(files);
    EXPECT_EQ(doc.selectedFile(), "docs/NEW.md");
    EXPECT_EQ(doc.selection(), "old.txt");
    doc.setFiles(sample());
    EXPECT_EQ(doc.selectedFile(), "old.txt");
    // One signal for each change of the shown file: the first list, the pick of old.txt, the
    // fallback to docs/NEW.md, and the return to old.txt once it is listed again.
    EXPECT_EQ(fresh.count(), 4);

    doc.setFiles({});
    EXPECT_FALSE(doc.hasSelected());
    EXPECT_EQ(doc.lines()->count(), 0);
    EXPECT_TRUE(doc.empty());
}

TEST(DiffDocument, ANewVersionOfTheShownFileChangesOnlyTheRowsThatDiffer) {
    qtApp();
    auto before = sample();
    auto after = sample();
    // One line gained in the second hunk, and one changed in the first.
    auto& hunk = after[0].hunks[1].lines;
    // A copy and not a reference, because the insert below may move the vector's elements. It is
    // taken from the added line, so the new row is an added one too.
    DiffLine extra = hunk[1];
    extra.text = "inserted";
    hunk.insert(hunk.begin() + 2, extra);
    after[0].hunks[0].lines[0].text = "#include <c>";

    DiffDocument doc;
    doc.setFiles(before);
    auto* lines = doc.lines();
    // The spies are attached after the first list is in, so they count only what the second one
    // causes. A reset would make a view lose its scroll position, hence the demand for none.
    QSignalSpy reset(lines, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(lines, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(lines, &QAbstractItemModel::dataChanged);
    QSignalSpy fresh(&doc, &DiffDocument::freshFile);
    doc.setFiles(after);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(fresh.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(lines->count(), 12);
    EXPECT_EQ(lines->get(1)["text"].toString(), "#include <c>");
    EXPECT_EQ(lines->get(9)["text"].toString(), "inserted");
    ASSERT_EQ(changed.count(), 1);
    // Rows from the first difference to the last one, nothing beyond.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_LE(changed[0][1].toModelIndex().row(), 9);
}

TEST(DiffDocument, APathListedTwiceGivesTwoRowsEachOfWhichCanBeShown) {
    qtApp();
    // A symbolic link replaced by a file: git lists the path removed, then added.
    auto files = DiffParser::parse("diff --git a/link b/link\ndeleted file mode 120000\n--- a/link\n+++ /dev/null\n"
                                   "@@ -1 +0,0 @@\n-target\n\\ No newline at end of file\n"
                                   "diff --git a/link b/link\nnew file mode 100644\n--- /dev/null\n+++ b/link\n"
                                   "@@ -0,0 +1,2 @@\n+real\n+file\n");
    ASSERT_EQ(files.size(), 2u);
    DiffDocument doc;
    doc.setFiles(files);
    ASSERT_EQ(doc.fileRows()->count(), 2);
    EXPECT_EQ(doc.fileRows()->get(0)["fileId"].toString(), "link");
    EXPECT_EQ(doc.fileRows()->get(1)["fileId"].toString(), "link#2");
    EXPECT_EQ(doc.fileRows()->get(1)["displayPath"].toString(), "link");
    doc.select("link#2");
    EXPECT_EQ(doc.selectedIndex(), 1);
    EXPECT_EQ(doc.lines()->get(1)["text"].toString(), "real");

    // A path that happens to read like a second entry keeps its own key.
    FileDiff named;
    // Real paths take precedence over made-up keys. Once a file is truly called link#2, the second
    // entry of link moves on to link#3, so the keys stay unique and selecting by key stays
    // unambiguous.
    named.newPath = "link#2";
    files.push_back(named);
    doc.setFiles(files);
    ASSERT_EQ(doc.fileRows()->count(), 3);
    EXPECT_EQ(doc.fileRows()->get(1)["fileId"].toString(), "link#3");
    EXPECT_EQ(doc.fileRows()->get(2)["fileId"].toString(), "link#2");
}

TEST(DiffDocument, AHostMayStartTheSameFileAfresh) {
    qtApp();
    DiffDocument doc;
    doc.setFiles(sample());
    QSignalSpy fresh(&doc, &DiffDocument::freshFile);
    QSignalSpy reset(doc.lines(), &QAbstractItemModel::modelReset);
    doc.setFiles(sample());
    EXPECT_EQ(fresh.count(), 0);
    // The second argument forces a fresh start even though file and content are the same: the
    // model resets and freshFile is sent, where the call before it did neither.
    doc.setFiles(sample(), true);
    EXPECT_EQ(fresh.count(), 1);
    EXPECT_EQ(reset.count(), 1);
}

// Jobs held until the test runs them, in any order.
struct HeldJobs {
    std::deque<std::function<void()>> jobs;
    // The returned function keeps a pointer to this object, so a HeldJobs must outlive any
    // document that may still hand it work.
    DiffDocument::Worker worker() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
};

std::string oneFile(const std::string& path, int lines) {
    // The hunk header states the line count, so it has to match the number of added lines written
    // by the loop.
    std::string s = "diff --git a/" + path + " b/" + path + "\n--- a/" + path + "\n+++ b/" + path + "\n@@ -0,0 +1," +
                    std::to_string(lines) + " @@\n";
    for (int i = 0; i < lines; ++i)
        s += "+line " + std::to_string(i) + "\n";
    return s;
}

TEST(DiffDocument, AParseOvertakenByANewerCallIsDropped) {
    qtApp();
    struct Case {
        std::string name;
        // Order in which the two held parses finish.
        bool olderFinishesLast;
        // A direct list comes in after both parses.
        bool thenSetFiles;
        QString shown;
    };
    std::vector<Case> cases = {
        {"older finishes last", true, false, "new.txt"},
        {"older finishes first", false, false, "new.txt"},
        {"a direct list wins over both", true, true, "direct.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldJobs held;
        DiffDocument doc;
        doc.setWorker(held.worker());
        doc.setRawDiff(QString::fromStdString(oneFile("old.txt", 2)));
        // Loading starts with the call itself, before any job has run. A document waiting for its
        // first result does not count as empty.
        EXPECT_TRUE(doc.loading());
        EXPECT_FALSE(doc.empty());
        doc.setRawDiff(QString::fromStdString(oneFile("new.txt", 3)));
        if (c.thenSetFiles) {
            FileDiff direct;
            direct.newPath = "direct.txt";
            // A direct list ends loading at once, although both parses are still held and will
            // deliver their results later.
            doc.setFiles({direct});
            EXPECT_FALSE(doc.loading());
        }
        ASSERT_EQ(held.jobs.size(), 2u);
        auto older = held.jobs[0], newer = held.jobs[1];
        if (c.olderFinishesLast) {
            // Running a job only parses and posts the result; the document takes it in when events
            // are processed. Waiting here makes the newer result arrive before the older job even
            // starts.
            newer();
            ASSERT_TRUE(waitUntil([&] { return !doc.loading(); }));
            older();
        } else {
            older();
            newer();
        }
        // Both results have been posted back; let every one of them arrive.
        QCoreApplication::processEvents();
        // In the case with a direct list loading is already false, so this returns at once. The
        // calls to processEvents around it are what deliver the outdated results that must be
        // ignored.
        ASSERT_TRUE(waitUntil([&] { return !doc.loading(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(doc.fileCount(), 1);
        EXPECT_EQ(doc.selectedFile(), c.shown);
    }
}

TEST(DiffDocument, AParseFinishingAfterTheDocumentIsGoneIsDropped) {
    qtApp();
    HeldJobs held;
    auto doc = std::make_unique<DiffDocument>();
    doc->setWorker(held.worker());
    doc->setRawDiff(QString::fromStdString(oneFile("late.txt", 5)));
    // Destroys the document while its parse is still held. The job then runs without its receiver,
    // and the event loop gets a chance to deliver whatever it posted; the test passes if neither
    // step touches the destroyed object.
    doc.reset();
    ASSERT_EQ(held.jobs.size(), 1u);
    held.jobs[0]();
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST(DiffDocument, ARawDiffIsParsedOnAPoolThread) {
    qtApp();
    DiffDocument doc;
    QSignalSpy loading(&doc, &DiffDocument::loadingChanged);
    doc.setRawDiff(QString::fromUtf8(kSample));
    ASSERT_TRUE(waitUntil([&] { return !doc.loading(); }));
    // Loading changes exactly twice, on and off. No worker is set here, so the document uses its
    // own, and the outcome must equal a direct parse of the same text.
    EXPECT_EQ(loading.count(), 2);
    EXPECT_EQ(doc.fileCount(), 6);
    EXPECT_EQ(doc.fileDiffs(), sample());
    EXPECT_EQ(doc.lines()->count(), 11);
}

} // namespace
} // namespace didid::test
