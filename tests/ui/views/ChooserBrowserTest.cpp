// What the window's own chooser shows of a folder and what accepting takes.

#include "ui/views/ChooserBrowser.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// Checks the chooser's rules by calling its free functions directly, with no window or widget
// made. Four tests run tables of inputs and expected results: what accepting takes, how typed text
// becomes a path, where an arrow puts the cursor and which rows Space leaves selected. The last
// test lists a real temporary folder instead. In the tables a failing row is named by its trace,
// and the rows after it still run.
TEST(ChooserBrowserRules, AcceptingTakesTheSelectionOrTheFolderShown) {
    const ChooserEntry alpha{"alpha", "/w/two/alpha", true};
    const ChooserEntry beta{"beta", "/w/two/beta", true};
    const ChooserEntry plan{"plan.txt", "/w/two/plan.txt", false};
    struct Case {
        const char* name;
        bool foldersOnly;
        std::vector<ChooserEntry> selected;
        QStringList expected;
    };
    // With nothing selected the two modes part: a folder chooser falls back to the folder shown, a
    // file chooser gives an empty list. In the last row alpha is dropped because its entry is
    // marked as a folder, so only plan.txt remains.
    const Case cases[] = {
        {"a folder chooser, nothing selected: the folder shown", true, {}, {"/w/two"}},
        {"a folder chooser, a subfolder selected: that one", true, {beta}, {"/w/two/beta"}},
        {"a file chooser, nothing selected: nothing", false, {}, {}},
        {"a file chooser: the files selected, never a folder", false, {plan, alpha}, {"/w/two/plan.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooserChoice("/w/two", c.foldersOnly, c.selected), c.expected);
    }
}

TEST(ChooserBrowserRules, ATypedPathIsReadFromTheFolderShown) {
    struct Case {
        const char* typed;
        QString expected;
    };
    // Blanks around the text are dropped, and a relative path is joined to the folder shown and
    // then cleaned: "../one" from /w/two becomes /w/one. A file URL is percent-decoded, so %20
    // turns into a space. The home folder is asked of Qt, so the rows hold for any user.
    const Case cases[] = {
        {"", "/w/two"},
        {"  /srv/repo/  ", "/srv/repo"},
        {"alpha", "/w/two/alpha"},
        {"../one", "/w/one"},
        {"~", QDir::homePath()},
        {"~/code", QDir::homePath() + "/code"},
        {"file:///srv/a%20b", "/srv/a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(chooserTypedPath("/w/two", QString::fromUtf8(c.typed)), c.expected);
    }
}

TEST(ChooserBrowserRules, ArrowsMoveTheCursorWithinTheRows) {
    struct Case {
        int cursor, by, count, expected;
    };
    // The cursor stops at the ends and does not wrap: 2 moved by 1 among 3 rows stays 2. A cursor
    // outside the rows counts as none, so 5 moved down goes to 0 and is not clamped to 2.
    const Case cases[] = {
        {-1, 1, 3, 0},   // none yet: down is the first row
        {-1, -1, 3, 2},  // up is the last
        {0, 1, 3, 1},  {2, 1, 3, 2},  {0, -1, 3, 0},
        {5, 1, 3, 0},    // left over from a longer folder: starts again
        {-1, 1, 0, -1},  {1, 1, 0, -1},  // no rows, no cursor
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cursor << " by " << c.by << " of " << c.count);
        EXPECT_EQ(chooserCursorMoved(c.cursor, c.by, c.count), c.expected);
    }
}

TEST(ChooserBrowserRules, SpaceAddsOrTakesAwayTheCursorsRow) {
    struct Case {
        const char* name;
        std::vector<int> selected;
        int row;
        bool multiple;
        std::vector<int> expected;
    };
    // Vectors compare in order, so these rows also fix the order of selection: taking row 0 from
    // {2, 0, 1} must leave {2, 1}, not {1, 2}.
    const Case cases[] = {
        {"several: added after the others", {2}, 0, true, {2, 0}},
        {"several: taken away, the others kept", {2, 0, 1}, 0, true, {2, 1}},
        {"several: the first", {}, 1, true, {1}},
        {"one: chosen", {}, 1, false, {1}},
        {"one: another replaces it", {0}, 1, false, {1}},
        {"one: the chosen row again unchooses it", {1}, 1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooserToggled(c.selected, c.row, c.multiple), c.expected);
    }
}

TEST(ChooserBrowserRules, AFolderShowsFoldersFirstAndNoHiddenEntries) {
    TempDir dir;
    // Capital Z sorts before small a by character code, so expecting alpha ahead of Zeta shows
    // that case is ignored.
    fs::create_directories(dir / "Zeta");
    fs::create_directories(dir / "alpha");
    fs::create_directories(dir / ".git");
    writeFile(dir / "b.txt", "b");
    writeFile(dir / "A.md", "a");
    writeFile(dir / ".env", "secret");
    // The slash added to folders lets one list comparison check kind, name and order together.
    auto names = [](const std::vector<ChooserEntry>& entries) {
        QStringList out;
        for (const auto& e : entries)
            out << e.name + (e.folder ? "/" : "");
        return out;
    };
    const QString folder = QString::fromStdString(dir.path().string());
    auto files = chooserEntries(folder, false);
    ASSERT_TRUE(files);
    EXPECT_EQ(names(*files), QStringList({"alpha/", "Zeta/", "A.md", "b.txt"}));
    auto folders = chooserEntries(folder, true);
    ASSERT_TRUE(folders);
    EXPECT_EQ(names(*folders), QStringList({"alpha/", "Zeta/"}));
    EXPECT_EQ(chooserEntries(folder + "/alpha", true)->size(), 0u) << "an empty folder is a folder";
    EXPECT_FALSE(chooserEntries(folder + "/gone", true)) << "a folder that is not there cannot be shown";
}

} // namespace
} // namespace didid::test
