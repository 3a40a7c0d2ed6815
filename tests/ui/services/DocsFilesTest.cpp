// The docs file operations on a real temporary folder: free names, new notes (never over a
// file that appeared meanwhile), renames (never over another entry, also one that differs
// only in letter case), what an import may copy (never the docs folder or one holding it),
// and the row labels.

#include "ui/UiTestSupport.h"

#include "support/TempDir.h"
#include "ui/services/DocsFiles.h"
#include "ui/views/ViewValues.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// Calls the DocsFiles functions directly and checks both the path they return and what is then on
// disk. The helper builds an item by hand from a path and a folder flag, so renames need no scan.
// Most tests run a table of cases: where rows share one folder, as for new notes, an earlier row's
// file is what the next row collides with, so their order matters. Writing a note goes through
// offGuiThread, while renames and new folders are called on the test's own thread. The label tests
// at the end use made-up items and a fixed time, and touch no files.
DocItem docAt(const fs::path& p, bool folder = false) {
    DocItem d;
    d.path = p.string();
    d.relativePath = p.filename().string();
    d.isFolder = folder;
    return d;
}

// The search starts at the plain name and then tries 2, 3 and so on. The number goes before the
// last dot, so "notes.tar.gz" becomes "notes.tar 2.gz", and at the end when there is no dot.
TEST(DocsFiles, FreeNamesCountFromTwoAndKeepAllButTheLastDot) {
    TempDir dir;
    struct Case {
        std::vector<std::string> present;
        std::string name;
        std::string expected;
    } cases[] = {
        {{}, "Untitled.md", "Untitled.md"},
        {{"Untitled.md"}, "Untitled.md", "Untitled 2.md"},
        {{"Untitled.md", "Untitled 2.md"}, "Untitled.md", "Untitled 3.md"},
        {{"notes.tar.gz"}, "notes.tar.gz", "notes.tar 2.gz"},
        {{"Plans"}, "Plans", "Plans 2"},
        // A folder blocks the name as a file does.
        {{"Plans/"}, "Plans", "Plans 2"},
    };
    // Each case gets its own folder, so a name taken in one row cannot block the same name in the
    // next.
    int n = 0;
    for (const auto& c : cases) {
        auto folder = dir / ("case" + std::to_string(n++));
        fs::create_directories(folder);
        for (const auto& p : c.present) {
            // A trailing slash in the table marks a folder to make. It is cut off first, so
            // "Plans/" makes a folder called "Plans".
            if (p.back() == '/') fs::create_directories(folder / p.substr(0, p.size() - 1));
            else writeFile(folder / p, "x");
        }
        EXPECT_EQ(DocsFiles::available(c.name, folder), folder / c.expected) << c.name;
    }
    // A folder that does not exist holds no names, so the wanted name comes back unnumbered and
    // without an error.
    EXPECT_EQ(DocsFiles::available("a.md", dir / "missing"), dir / "missing" / "a.md");
}

TEST(DocsFiles, NewNotesGetTheirHeadingAndACleanName) {
    TempDir dir;
    // The rows run in order in one folder: the second "Plan" meets the first row's Plan.md, and
    // the empty name meets the blank row's Untitled.md. The heading follows the final name, number
    // included, but leaves out the .md ending.
    struct Case {
        std::string typed;
        std::string file;
        std::string content;
    } cases[] = {
        {"Plan", "Plan.md", "# Plan\n\n"},
        {"Plan", "Plan 2.md", "# Plan 2\n\n"},
        {"   ", "Untitled.md", "# Untitled\n\n"},
        {"", "Untitled 2.md", "# Untitled 2\n\n"},
        {"Plan.MD", "Plan.MD", "# Plan\n\n"},
        {"Plan.txt", "Plan.txt.md", "# Plan.txt\n\n"},
        {" a/b:c ", "a-b-c.md", "# a-b-c\n\n"},
        // A direction override would show "\u202egnp.exe" as "exe.png".
        {"\u202egnp.exe", "gnp.exe.md", "# gnp.exe\n\n"},
        {"Line\nfeed\u200b", "Line feed.md", "# Line feed\n\n"},
    };
    // Neither level exists, so the first newNote has to make both folders before it can write.
    auto folder = dir / "not" / "yet";
    for (const auto& c : cases) {
        // Saving blocks: the test's thread is the GUI thread.
        auto path = offGuiThread([&] { return DocsFiles::newNote(c.typed, folder); });
        EXPECT_EQ(path, (folder / c.file).string()) << c.typed;
        EXPECT_EQ(readFile(path), c.content) << c.typed;
    }
    // Slashes never made a sub-folder.
    EXPECT_FALSE(fs::exists(folder / "a"));
}

// A name longer than a row (and than the file system allows) is refused in words, and
// nothing is made.
TEST(DocsFiles, ANameTooLongIsRefusedInWords) {
    TempDir dir;
    writeFile(dir / "Notes.md", "x");
    // Built from the constant, so a changed limit changes the expected words with it.
    const std::string refusal = "Keep the name within " + std::to_string(DocsFiles::maxNameCharacters) + " characters.";
    const std::string longest(DocsFiles::maxNameCharacters, 'n');
    // One name is far beyond the limit and the other exactly one character over it, which pins the
    // boundary.
    for (const std::string& typed : {std::string(100'000, 'a'), longest + "n"}) {
        // Returns the exception's text, or an empty string when nothing was thrown, so a call that
        // wrongly succeeds fails the comparison with the refusal.
        auto refused = [&](const std::function<void()>& make) {
            try {
                make();
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
            return std::string();
        };
        // The exception is caught on the test's thread, so this relies on offGuiThread handing it
        // back from the thread where newNote ran.
        EXPECT_EQ(refused([&] { offGuiThread([&] { DocsFiles::newNote(typed, dir.path()); }); }), refusal);
        EXPECT_EQ(refused([&] { DocsFiles::newFolder(typed, dir.path()); }), refusal);
        EXPECT_EQ(refused([&] { DocsFiles::rename(docAt(dir / "Notes.md"), typed); }), refusal);
    }
    // Counts the entries of the folder: the one is Notes.md, so neither a note nor a folder was
    // left behind by a refused call.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // The limit applies to the name without its extension: a name of exactly the limit passes,
    // although ".md" makes the file name three characters longer.
    EXPECT_EQ(offGuiThread([&] { return DocsFiles::newNote(longest, dir.path()); }),
              (dir / (longest + ".md")).string());
}

TEST(DocsFiles, ANewNoteNeverReplacesAFileThatAppearedMeanwhile) {
    TempDir dir;
    // Counts how often a name was chosen, so that the interference happens once and the second
    // choice can succeed.
    int calls = 0;
    // Another program (an agent writing a deliverable) takes the free name between the
    // look and the write.
    auto path = offGuiThread([&] {
        // newNote calls this hook with the path it has picked, before it writes. Making the file
        // here reproduces the race at the same point each time, without a second thread.
        return DocsFiles::newNote("Report", dir.path(), [&](const fs::path& chosen) {
            if (calls++ == 0) writeFile(chosen, "the agent's report");
        });
    });
    EXPECT_EQ(readFile(dir / "Report.md"), "the agent's report");
    EXPECT_EQ(path, (dir / "Report 2.md").string());
    // The heading names the second choice, so the content has to be made after the name is
    // settled, not before the first attempt.
    EXPECT_EQ(readFile(path), "# Report 2\n\n");
}

TEST(DocsFiles, NewFoldersCleanTheNameAndNeverClash) {
    TempDir dir;
    // Outer spaces are trimmed and the slash and the colon each become a dash, so one folder is
    // made and not a nested one.
    EXPECT_EQ(DocsFiles::newFolder(" a/b:c ", dir.path()), (dir / "a-b-c").string());
    // This name is already clean and equals what the previous call produced, so it has to take the
    // number 2.
    EXPECT_EQ(DocsFiles::newFolder("a-b-c", dir.path()), (dir / "a-b-c 2").string());
    EXPECT_EQ(DocsFiles::newFolder("   ", dir.path()), (dir / "Untitled folder").string());
    EXPECT_TRUE(fs::is_directory(dir / "a-b-c 2"));
}

TEST(DocsFiles, RenamesKeepTheExtensionAndLeaveBlankOrSameNamesAlone) {
    // A typed name without an extension gets the old one back, and a typed extension replaces it.
    // A folder's name is taken whole, so the dot in "Research v2.1" starts no extension.
    struct Case {
        std::string from;
        bool folder;
        std::string typed;
        std::string expected; // empty: unchanged
    } cases[] = {
        {"report.md", false, "summary", "summary.md"},
        {"report.md", false, "summary.txt", "summary.txt"},
        {"Research", true, "Research v2.1", "Research v2.1"},
        {"report.md", false, "   ", ""},
        {"report.md", false, "report.md", ""},
        {"README", false, "READ ME", "READ ME"},
        {"report.md", false, " q3/q4:plan ", "q3-q4-plan.md"},
        // Resolves to its own path once the extension is back.
        {"notes.md", false, "notes", ""},
    };
    for (const auto& c : cases) {
        // Several rows start from report.md, so each one needs a fresh folder.
        TempDir dir;
        if (c.folder) fs::create_directories(dir / c.from);
        else writeFile(dir / c.from, "body");
        auto result = DocsFiles::rename(docAt(dir / c.from, c.folder), c.typed);
        // An unchanged name is not an error: rename returns the old path and leaves the entry
        // where it was.
        if (c.expected.empty()) {
            EXPECT_EQ(result, (dir / c.from).string()) << c.typed;
            EXPECT_TRUE(fs::exists(dir / c.from)) << c.typed;
        } else {
            EXPECT_EQ(result, (dir / c.expected).string()) << c.typed;
            EXPECT_TRUE(fs::exists(dir / c.expected)) << c.typed;
            // Together with the line above this shows a move: a copy would leave the old name
            // behind.
            EXPECT_FALSE(fs::exists(dir / c.from)) << c.typed;
        }
    }
}

TEST(DocsFiles, ARenameNeverReplacesAnotherEntry) {
    struct Case {
        // The last field is the name the refusal must report, after the extension is put back:
        // typing "b" for a.md collides with "b.md".
        std::string from, other, typed, taken;
    } cases[] = {
        {"a.md", "b.md", "b", "b.md"},
        {"a.md", "b.md", "b.md", "b.md"},
        // Only the letter case differs, but on this file system it is another file.
        {"Notes.md", "notes.md", "notes.md", "notes.md"},
        {"Notes.md", "notes.md", "notes", "notes.md"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir / c.from, "mine");
        writeFile(dir / c.other, "theirs");
        try {
            DocsFiles::rename(docAt(dir / c.from), c.typed);
            // Reached only when rename returns normally; a refusal jumps straight to the catch.
            ADD_FAILURE() << c.from << " -> " << c.typed << " replaced " << c.other;
        } catch (const DocsError& e) {
            EXPECT_EQ(e.name(), c.taken);
            EXPECT_EQ(std::string(e.what()), "\u201c" + c.taken + "\u201d already exists in this folder.");
        }
        // Both files are read after the refusal, because an error thrown halfway through a move
        // would still lose one of them.
        EXPECT_EQ(readFile(dir / c.from), "mine");
        EXPECT_EQ(readFile(dir / c.other), "theirs");
    }
}

TEST(DocsFiles, ALetterCaseRenameGoesAheadWhenTheNameIsFree) {
    TempDir dir;
    writeFile(dir / "Notes.md", "mine");
    EXPECT_EQ(DocsFiles::rename(docAt(dir / "Notes.md"), "notes.md"), (dir / "notes.md").string());
    EXPECT_EQ(readFile(dir / "notes.md"), "mine");
    // This holds only where letter case tells files apart; elsewhere the old spelling would still
    // find the renamed file.
    EXPECT_FALSE(fs::exists(dir / "Notes.md"));
}

TEST(DocsFiles, ImportsRefuseTheDocsFolderWhatHoldsItAndWhatIsInIt) {
    TempDir dir;
    auto workspace = dir / "acme";
    // The docs folder lies two levels below the temporary folder, so the table can offer both its
    // parent and the folder above that.
    auto root = workspace / "docs";
    fs::create_directories(root / "Research");
    writeFile(root / "a.md", "a");
    writeFile(dir / "outside.txt", "o");
    fs::create_directories(dir / "photos");
    // The link's own path lies outside the docs folder, so comparing path text alone would let it
    // through; it has to be resolved first.
    fs::create_symlink(root, dir / "docs-link");
    auto url = [](const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); };
    struct Case {
        QUrl url;
        bool kept;
    } cases[] = {
        {url(dir / "outside.txt"), true},
        {url(dir / "photos"), true},
        {url(root), false},
        {url(workspace), false},
        {url(dir.path()), false},
        {url(root / "a.md"), false},
        {url(root / "Research"), false},
        {url(dir / "docs-link"), false},
        {url(root / ".." / "docs"), false},
        {QUrl(QStringLiteral("https://example.com/a.md")), false},
    };
    for (const auto& c : cases) {
        // Each address is passed alone, so the size of the result is the verdict on that one: 1
        // for kept, 0 for refused.
        auto kept = DocsFiles::importable({c.url}, root);
        EXPECT_EQ(kept.size(), c.kept ? 1u : 0u) << c.url.toString().toStdString();
    }
    // A docs folder that does not exist yet is refused all the same.
    EXPECT_TRUE(DocsFiles::importable({url(dir / "new")}, dir / "new" / "docs").empty());
}

TEST(DocsFiles, KindAndSizeLabels) {
    // The name is put in the path only and relativePath stays empty, so the labels have to come
    // from the path, the flag and the numbers.
    auto item = [](std::string name, bool folder = false, int64_t size = 0, int children = 0) {
        DocItem d;
        d.path = "/d/" + name;
        d.isFolder = folder;
        d.size = size;
        d.childCount = children;
        return d;
    };
    // The folder flag wins over an extension, as with the folder "Notes.md", and the letter case
    // of an extension does not matter. Makefile and .env count as having no extension and fall
    // back to "File".
    struct Case {
        DocItem item;
        QString kind;
    } kinds[] = {
        {item("Notes.md", true), "Folder"}, {item("PHOTO.JPG"), "Image"}, {item("Makefile"), "File"},
        {item("data.yaml"), "YAML"},        {item("a.markdown"), "Markdown"}, {item("deck.pptx"), "Presentation"},
        {item("x.tar.gz"), "Archive"},      {item(".env"), "File"},
    };
    for (const auto& c : kinds)
        EXPECT_EQ(DocsFiles::kind(c.item), c.kind) << c.item.path;
    // A folder's size is its number of children, not bytes, and only exactly one gives the
    // singular.
    EXPECT_EQ(DocsFiles::size(item("f", true, 0, 1)), "1 item");
    EXPECT_EQ(DocsFiles::size(item("f", true, 0, 0)), "0 items");
    EXPECT_EQ(DocsFiles::size(item("f", true, 0, 12)), "12 items");
    EXPECT_EQ(DocsFiles::size(item("a.txt", false, 1)), "1 byte");
    // Only the first digit is checked: 2,400 bytes is 2.4 units of 1,000 or about 2.3 units of
    // 1,024, so it starts with 2 either way.
    EXPECT_TRUE(DocsFiles::size(item("a.pdf", false, 2400)).startsWith(QStringLiteral("2")));
}

TEST(DocsFiles, DateLabelsRelativeWithinSixDaysThenMonthAndDay) {
    using namespace std::chrono;
    // Mid-year, so seven days back stays in the same year.
    auto now = Timestamp(milliseconds(int64_t(1781870400) * 1000)); // 2026-06-19 12:00 UTC
    auto days = [&](int n) { return now - hours(24 * n); };
    auto recent = DocsFiles::date(days(5), now);
    // The expected text comes from the same relativeTime and locale, so the test holds in any
    // language.
    EXPECT_EQ(recent, relativeTime(time_point_cast<system_clock::duration>(days(5)),
                                   time_point_cast<system_clock::duration>(now), userLocale()));
    // Seven days before 19 June is 12 June, so the label must contain 12 and, being in the same
    // year, no year.
    auto thisYear = DocsFiles::date(days(7), now);
    EXPECT_FALSE(thisYear.contains(QStringLiteral("2026"))) << thisYear.toStdString();
    EXPECT_TRUE(thisYear.contains(QStringLiteral("12"))) << thisYear.toStdString();
    // 400 days before 19 June 2026 is 15 May 2025, and a date in another year must show that year.
    auto lastYear = DocsFiles::date(days(400), now);
    EXPECT_TRUE(lastYear.contains(QStringLiteral("2025"))) << lastYear.toStdString();
}

} // namespace
} // namespace didid::test
