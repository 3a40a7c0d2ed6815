// The file viewer's state over real files: what it shows for each kind of content, the
// header's and footer's texts, the quiet states, and reloading in place when the item
// changes on disk (the once-a-second check driven by hand).

#include "support/TempDir.h"
#include "ui/UiTestSupport.h"
#include "ui/FakeDesktop.h"
#include "support/TestRuntime.h"
#include "ui/preview/FileViewerModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <filesystem>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace didid::test {
namespace {

namespace fs = std::filesystem;
using S = FileContent::State;

// The path becomes a std::string and then a QString read as UTF-8, so the tests can build paths
// with fs::path and hand the viewer the QString it takes.
QString viewerPath(const fs::path& p) { return QString::fromStdString(p.string()); }

// Each row fills Facts by position: state, kind, extension, bytes, lines, pixel size, folder
// items, pages. A new field in the middle of Facts would shift every row. The parts shown depend
// on the state: 2400 bytes in 120 lines of yaml gives "YAML · 120 lines · 2 KB", while a picture
// of size 0 × 0 drops its dimensions and keeps "5 KB". A PDF is named by its kind until a page
// count is given, and one page takes the singular.
TEST(FileViewerText, Footer) {
    using F = FileViewerText::Facts;
    struct Case {
        F facts;
        QString text;
    } cases[] = {
        {F{S::folder, PreviewKind::folder, "", 0, 0, {}, 1, {}}, "1 item"},
        {F{S::folder, PreviewKind::folder, "", 0, 0, {}, 0, {}}, "0 items"},
        {F{S::folder, PreviewKind::folder, "", 0, 0, {}, 3, {}}, "3 items"},
        {F{S::text, PreviewKind::text, "yaml", 2400, 120, {}, 0, {}}, "YAML · 120 lines · 2 KB"},
        {F{S::text, PreviewKind::text, "", 1, 1, {}, 0, {}}, "Text · 1 line · 1 byte"},
        {F{S::text, PreviewKind::markdown, "md", 0, 0, {}, 0, {}}, "Markdown · 0 lines · Zero KB"},
        {F{S::image, PreviewKind::image, "png", 5000, 0, {1024, 768}, 0, {}}, "1024 × 768 · 5 KB"},
        {F{S::image, PreviewKind::svg, "svg", 5000, 0, {0, 0}, 0, {}}, "5 KB"},
        {F{S::missing, PreviewKind::text, "txt", 0, 0, {}, 0, {}}, "Missing"},
        {F{S::native, PreviewKind::pdf, "pdf", 3000, 0, {}, 0, {}}, "PDF · 3 KB"},
        {F{S::native, PreviewKind::pdf, "pdf", 3000, 0, {}, 0, 1}, "1 page · 3 KB"},
        {F{S::native, PreviewKind::pdf, "pdf", 3000, 0, {}, 0, 12}, "12 pages · 3 KB"},
        {F{S::native, PreviewKind::quickLook, "docx", 3000, 0, {}, 0, {}}, "Document · 3 KB"},
        {F{S::loading, PreviewKind::html, "html", 0, 0, {}, 0, {}}, "HTML · Zero KB"},
        {F{S::tooLarge, PreviewKind::text, "log", 7'000'000, 0, {}, 0, {}}, "Text · 7 MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileViewerText::footer(c.facts), c.text) << c.text.toStdString();
}

// calm() returns nothing when there is content to show, so the same state can go either way: a
// folder with 0 items is quiet and one with 2 is not, and a native document is quiet for quickLook
// but not for pdf.
TEST(FileViewerText, QuietStates) {
    using F = FileViewerText::Facts;
    const QString home = "/home/ceo";
    struct Case {
        F facts;
        QString path;
        std::optional<FileViewerText::Calm> calm;
    } cases[] = {
        {F{S::missing, PreviewKind::text, "txt", 0, 0, {}, 0, {}}, "/home/ceo/a.txt",
         FileViewerText::Calm{"questionmark.folder", "This file isn't here anymore", "~/a.txt", ""}},
        {F{S::tooLarge, PreviewKind::text, "log", 7'000'000, 0, {}, 0, {}}, "/x/big.log",
         FileViewerText::Calm{"doc", "Too large to preview", "7 MB", "/x/big.log"}},
        {F{S::binary, PreviewKind::text, "bin", 1200, 0, {}, 0, {}}, "/x/a.bin",
         FileViewerText::Calm{"doc", "No preview for this file", "BIN · 1 KB", "/x/a.bin"}},
        {F{S::binary, PreviewKind::text, "", 12, 0, {}, 0, {}}, "/x/blob",
         FileViewerText::Calm{"doc", "No preview for this file", "12 bytes", "/x/blob"}},
        {F{S::native, PreviewKind::quickLook, "docx", 1200, 0, {}, 0, {}}, "/x/a.docx",
         FileViewerText::Calm{"doc", "No preview for this file", "DOCX · 1 KB", "/x/a.docx"}},
        {F{S::folder, PreviewKind::folder, "", 0, 0, {}, 0, {}}, "/x/empty",
         FileViewerText::Calm{"folder", "Empty folder", "", ""}},
        {F{S::folder, PreviewKind::folder, "", 0, 0, {}, 2, {}}, "/x/full", std::nullopt},
        {F{S::native, PreviewKind::pdf, "pdf", 10, 0, {}, 0, {}}, "/x/a.pdf", std::nullopt},
        {F{S::text, PreviewKind::text, "c", 10, 1, {}, 0, {}}, "/x/a.c", std::nullopt},
    };
    for (const auto& c : cases) {
        // The last argument, "doc", comes back as the symbol for files that are present but can't
        // be shown. A missing file and an empty folder ignore it and bring their own symbols.
        auto calm = FileViewerText::calm(c.facts, c.path, home, "doc");
        // This must be an ASSERT: the lines below dereference both optionals, and an expectation
        // that merely recorded the mismatch would go on to read an empty one.
        ASSERT_EQ(calm.has_value(), c.calm.has_value()) << c.path.toStdString();
        if (!calm) continue;
        EXPECT_EQ(calm->symbol, c.calm->symbol) << c.path.toStdString();
        EXPECT_EQ(calm->title, c.calm->title) << c.path.toStdString();
        EXPECT_EQ(calm->message, c.calm->message) << c.path.toStdString();
        // The path is filled where a file exists to act on. A missing file has its shortened path
        // in the message instead and leaves this one empty.
        EXPECT_EQ(calm->path, c.calm->path) << c.path.toStdString();
    }
}

TEST(FileViewerText, PathsAndLines) {
    EXPECT_EQ(FileViewerText::shortPath("/home/ceo/src/a", "/home/ceo"), "~/src/a");
    EXPECT_EQ(FileViewerText::shortPath("/tmp/a", "/home/ceo"), "/tmp/a");
    // A folder whose name only starts like the home folder's is another folder.
    EXPECT_EQ(FileViewerText::shortPath("/home/ceo2/a", "/home/ceo"), "/home/ceo2/a");
    // The home folder itself becomes a bare "~", with no slash after it.
    EXPECT_EQ(FileViewerText::shortPath("/home/ceo", "/home/ceo"), "~");
    EXPECT_EQ(FileViewerText::parentOf("/home/ceo/a.txt"), "/home/ceo");
    // A file directly under the root has "/" as its parent, not an empty string.
    EXPECT_EQ(FileViewerText::parentOf("/a.txt"), "/");
    // A newline ends a line and does not start another: "a\n" is 1 line, "a\nb" is 2 and "\n\n" is
    // 2. The pair "\r\n" counts as one ending, and empty text has no lines.
    struct Case {
        QString text;
        int lines;
    } cases[] = {{"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"a\r\n", 1}, {"\n\n", 2}};
    for (const auto& c : cases) EXPECT_EQ(FileViewerText::lineCount(c.text), c.lines) << c.text.toStdString();
}

// Runs a real viewer on a temporary folder, with time moved by hand. Members are destroyed in
// reverse order, so the viewer goes before the timers it points to; keep it declared after them.
// The desktop is not passed to the viewer, but it records what the viewer opens and copies.
struct FileViewer : ::testing::Test {
    TempDir dir;
    ManualUiTimers timers;
    FakeDesktop desktop;
    std::unique_ptr<FileViewerModel> viewer;
    int loads = 0;

    void SetUp() override {
        qtApp();
        viewer = std::make_unique<FileViewerModel>();
        // Timers, runtime and home are all set before any test calls setPath, which starts the
        // first load and the checks that follow it.
        viewer->setTimers(&timers);
        viewer->setRuntime(&sharedRuntime());
        // With the temporary folder as home, files below it appear as "~/...", so the expected
        // texts don't depend on where that folder lies.
        viewer->setHome(viewerPath(dir.path()));
        // A file found to be missing also counts as a load, which is how the tests can wait for a
        // deletion to be noticed.
        QObject::connect(viewer.get(), &FileViewerModel::loaded, [this] { ++loads; });
    }
    void show(const fs::path& path) {
        // Read before setPath, so the wait is for a new load even when the test has already shown
        // other files. The ASSERT below leaves only this helper when it fails; the calling test
        // goes on.
        int before = loads;
        viewer->setPath(viewerPath(path));
        ASSERT_TRUE(waitUntil([&] { return loads > before; }));
    }
    // One tick of the check; true when it reloaded.
    bool tick() {
        int before = loads;
        timers.advance(1000ms);
        // The result is false only once the wait has given up, so a check that is expected to find
        // no change is better awaited through timers.pending(), as the first test does.
        return waitUntil([&] { return loads > before; });
    }
};

// Takes one path through load, unchanged check, deletion and return, with the version as the sign
// of whether the content was replaced.
TEST_F(FileViewer, FollowsAFileThroughEditsAndDeletion) {
    std::string text;
    for (int i = 0; i < 120; ++i) text += "key: value\n";
    writeFile(dir / "conf" / "config.yaml", text);
    auto path = dir / "conf" / "config.yaml";
    // Calls setPath directly because show() would wait for the load, and the state before it could
    // not be seen.
    viewer->setPath(viewerPath(path));
    // Before the first load: nothing shown, and no kind, which the load finds on the disk.
    EXPECT_EQ(viewer->show(), "none");
    EXPECT_EQ(viewer->kind(), "");
    EXPECT_EQ(viewer->footerText(), "");
    ASSERT_TRUE(waitUntil([&] { return loads == 1; }));
    EXPECT_EQ(viewer->show(), "code");
    EXPECT_EQ(viewer->kind(), "text");
    EXPECT_EQ(viewer->footerText(), "YAML · 120 lines · " + byteCountText(qint64(text.size())));
    EXPECT_EQ(viewer->title(), "config.yaml");
    EXPECT_EQ(viewer->subtitle(), "~/conf");
    EXPECT_EQ(viewer->parentPath(), viewerPath(dir / "conf"));
    EXPECT_EQ(viewer->language(), "yaml");
    EXPECT_FALSE(viewer->wrap());
    EXPECT_FALSE(viewer->hasSourceToggle());
    EXPECT_TRUE(viewer->hasEdited());
    // Kept for comparison: a check that finds no change must leave it alone, and the reload after
    // the deletion must raise it by exactly one.
    int version = viewer->version();

    // Unchanged: the check finds the same stamp, reads nothing and waits for the next.
    ASSERT_EQ(timers.pending(), 1u);
    timers.advance(1000ms);
    // The next check being scheduled is the sign that this one has ended; only then does an
    // unchanged load count prove anything.
    ASSERT_TRUE(waitUntil([&] { return timers.pending() == 1; }));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(viewer->version(), version);

    fs::remove(path);
    // Deletion changes the stamp too, so it arrives as an ordinary reload with the state
    // "missing".
    ASSERT_TRUE(tick());
    EXPECT_EQ(viewer->state(), "missing");
    EXPECT_EQ(viewer->show(), "calm");
    EXPECT_EQ(viewer->calmTitle(), "This file isn't here anymore");
    EXPECT_EQ(viewer->calmMessage(), "~/conf/config.yaml");
    EXPECT_EQ(viewer->calmPath(), "");
    EXPECT_EQ(viewer->footerText(), "Missing");
    EXPECT_EQ(viewer->version(), version + 1);

    writeFile(path, "a: 1\n");
    // The checks go on while the file is missing, so a file written again at the same path is
    // picked up without another setPath.
    ASSERT_TRUE(tick());
    EXPECT_EQ(viewer->show(), "code");
    EXPECT_EQ(viewer->footerText(), "YAML · 1 line · 5 bytes");
}

TEST_F(FileViewer, MarkdownAndHtmlOfferTheirSource) {
    writeFile(dir / "notes.md", "# Title\n\nText.\n");
    writeFile(dir / "page.html", "<p>hi</p>\n");
    writeFile(dir / "long.markdown", std::string(400000, 'x'));
    // The preview column is what show() gives before setMode(1), the source column what it gives
    // after. Each pass leaves the mode at 1, yet the next file is expected in its preview again,
    // so a new path must start over in preview mode.
    struct Case {
        const char* name;
        const char* preview;
        const char* source;
        const char* language;
        bool wrap;
    } cases[] = {
        {"notes.md", "markdown", "code", "md", true},
        {"page.html", "web", "code", "html", false},
        // Too long to render: the code view even in "Preview", the toggle still offered.
        {"long.markdown", "code", "code", "md", true},
    };
    for (const auto& c : cases) {
        show(dir / c.name);
        EXPECT_TRUE(viewer->hasSourceToggle()) << c.name;
        EXPECT_EQ(viewer->show(), c.preview) << c.name;
        viewer->setMode(1);
        EXPECT_EQ(viewer->show(), c.source) << c.name;
        EXPECT_EQ(viewer->language(), c.language) << c.name;
        EXPECT_EQ(viewer->wrap(), c.wrap) << c.name;
        // The mode survives a reload.
        writeFile(dir / c.name, "changed\n");
        // The new text has 8 bytes where the files had 15, 10 and 400000, so the size differs even
        // if both writes get the same modification time.
        ASSERT_TRUE(tick()) << c.name;
        EXPECT_EQ(viewer->mode(), 1) << c.name;
    }
}

// Outside content that must stay quiet: a pipe and a device behind names that promise
// text, a file with zero bytes, an unknown document, an empty folder.
TEST_F(FileViewer, QuietStatesForWhatCannotBeShown) {
    // Nothing ever writes to this pipe, so simply opening it for reading would block.
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.md");
    // The length is given because the literal holds a zero byte; without it the string would end
    // after "ab".
    writeFile(dir / "data.bin", std::string("ab\0cd", 5));
    writeFile(dir / "report.docx", "PK");
    fs::create_directories(dir / "empty");
    struct Case {
        const char* name;
        const char* title;
        bool button;
    } cases[] = {
        {"pipe.txt", "No preview for this file", true},
        {"zero.md", "No preview for this file", true},
        {"data.bin", "No preview for this file", true},
        {"report.docx", "No preview for this file", true},
        {"empty", "Empty folder", false},
    };
    for (const auto& c : cases) {
        show(dir / c.name);
        EXPECT_EQ(viewer->show(), "calm") << c.name;
        EXPECT_EQ(viewer->calmTitle(), c.title) << c.name;
        EXPECT_EQ(!viewer->calmPath().isEmpty(), c.button) << c.name;
        EXPECT_FALSE(viewer->hasSourceToggle()) << c.name;
        EXPECT_TRUE(viewer->text().isEmpty()) << c.name;
    }
    // The viewer is still on the last row, the empty folder, which has no message. A row added
    // after it would change what this line checks.
    EXPECT_EQ(viewer->calmMessage(), "");
    // Both calls act on the path they are given, not on the one shown, which is still the empty
    // folder.
    viewer->openDefault(viewerPath(dir / "report.docx"));
    viewer->copyPath(viewerPath(dir / "report.docx"));
    // Only the opening is waited for; the clipboard is read straight after it.
    ASSERT_TRUE(waitUntil([&] { return !desktop.opened.empty(); }));
    EXPECT_EQ(desktop.opened, (std::vector<QString>{viewerPath(dir / "report.docx")}));
    EXPECT_EQ(desktop.clipboard, viewerPath(dir / "report.docx"));
}

TEST_F(FileViewer, FolderRowsAreUpdatedByPath) {
    writeFile(dir / "f" / "b.txt", "x");
    writeFile(dir / "f" / "a.txt", "xy");
    fs::create_directories(dir / "f" / "sub");
    show(dir / "f");
    // The same model object is read again after the reload, so the viewer must update its rows in
    // place and not swap in another model.
    auto* rows = viewer->entries();
    ASSERT_EQ(rows->count(), 3);
    // Folders come before files, and files go by name: a.txt precedes b.txt although it was
    // written later.
    EXPECT_EQ(rows->get(0)["name"].toString(), "sub");
    EXPECT_EQ(rows->get(0)["sizeText"].toString(), "");
    EXPECT_EQ(rows->get(1)["name"].toString(), "a.txt");
    EXPECT_EQ(rows->get(1)["sizeText"].toString(), "2 bytes");
    EXPECT_EQ(viewer->footerText(), "3 items");

    // A new file: one row inserted, no reset.
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    // Both spies are created after the first load, so they count only what the reload does.
    QSignalSpy inserts(rows, &QAbstractItemModel::rowsInserted);
    writeFile(dir / "f" / "c.txt", "z");
    // Moves the folder's time on by two seconds, so its stamp differs even where the file system's
    // clock is too coarse to separate the new file from the earlier writes.
    fs::last_write_time(dir / "f", fs::last_write_time(dir / "f") + 2s);
    ASSERT_TRUE(tick());
    EXPECT_EQ(rows->count(), 4);
    // A reset would make an attached view rebuild all its rows; one insertion leaves the three
    // existing ones in place.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(viewer->footerText(), "4 items");
}

} // namespace
} // namespace didid::test
