// The General pane's model over the application's model (a real engine and database) and
// the fake desktop: the workspace folder chosen for the next start, and the executables
// chosen for the tools, stored through the engine and searched for again.

#include "ui/FakeDesktop.h"
#include "ui/UiTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "core/paths/Paths.h"
#include "core/query/Q.h"
#include "support/TempDir.h"
#include "ui/model/AppSettings.h"
#include "ui/settings/GeneralSettings.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Paths are trimmed, a leading "~/" becomes the given home and blank choices are dropped: of the
// three entries, git's "   " disappears and two are left.
TEST(SettingsGeneralValues, ChoicesAreCleanedAndMovesComparedResolved) {
    const std::string home = "/home/ada";
    EXPECT_EQ(cleanToolChoices({{"divozo", "  ~/bin/divozo\t"}, {"git", "   "}, {"gh", "/usr/bin/gh"}}, home),
              (ToolChoices{{"divozo", "/home/ada/bin/divozo"}, {"gh", "/usr/bin/gh"}}));
    // "~other/" names another user's home, which the given home can't resolve, so the text stays
    // as it is.
    EXPECT_EQ(cleanToolChoices({{"git", "~other/git"}}, home), (ToolChoices{{"git", "~other/git"}}));

    // No choice means no move. Paths are compared after resolving: "/home/ada/x/../Didid/" becomes
    // "/home/ada/Didid", the folder in use, so nothing is pending.
    struct Move {
        const char* chosen;
        const char* inUse;
        bool pending;
    };
    for (const auto& c : std::vector<Move>{{"", "/home/ada/Didid", false},
                                           {"/home/ada/Didid", "/home/ada/Didid", false},
                                           {"/home/ada/x/../Didid/", "/home/ada/Didid", false},
                                           {"/home/ada/Work", "/home/ada/Didid", true}})
        EXPECT_EQ(workspaceMovePending(QString::fromUtf8(c.chosen), QString::fromUtf8(c.inUse)), c.pending) << c.chosen;
}

TEST(SettingsGeneralValues, ToolRowsSayWhatWasFound) {
    // Without a search result there are still three rows, each with its own words for a missing
    // tool: the first is required, the last optional.
    auto before = toolRows(std::nullopt, {}, std::nullopt);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[0].missing, QStringLiteral("Not found. Didid needs this to run."));
    EXPECT_EQ(before[2].label, QStringLiteral("GitHub CLI (optional)"));
    EXPECT_EQ(before[2].missing, QStringLiteral("Not installed."));
    EXPECT_TRUE(before[2].detail.isEmpty());

    // The last argument is the version text, which comes back in the first row's detail below.
    ToolPaths found("/usr/bin", "/opt/divozo", "/usr/bin/git", "/usr/bin/gh", "2.1.0 (Divozo Code)");
    struct Case {
        std::optional<bool> signedIn;
        const char* ghDetail;
    };
    // The sign-in has three states; nullopt means that the answer isn't known yet, not that it is
    // no.
    for (const auto& c : std::vector<Case>{{std::nullopt, "Checking sign-in\u2026"},
                                           {true, "Signed in to GitHub."},
                                           {false, "Not signed in. Run `gh auth login` in a terminal."}})
        EXPECT_EQ(toolRows(found, {}, c.signedIn)[2].detail, QString::fromUtf8(c.ghDetail));
    // The chosen path puts "Custom path. " before the version. Git's blank choice counts as none,
    // so its row isn't custom.
    auto custom = toolRows(found, {{"divozo", "/opt/divozo"}, {"git", " "}}, true);
    EXPECT_EQ(custom[0].detail, QStringLiteral("Custom path. 2.1.0 (Divozo Code)"));
    EXPECT_TRUE(custom[0].custom);
    EXPECT_FALSE(custom[1].custom);
}

// Each test gets its own started harness. The desktop is declared before it and so outlives it.
class SettingsGeneralPane : public ::testing::Test {
protected:
    FakeDesktop desktop;
    ModelHarness h;
    void SetUp() override { h.start(); }
    // Reads the setting from the database through the engine, so it shows what was stored and not
    // what the pane holds in memory.
    std::optional<Json> storedChoices() {
        return h.read([](Connection& c) { return Q::settingJson(c, "toolOverrides"); });
    }
};

TEST_F(SettingsGeneralPane, AChosenExecutableIsStoredAndTheToolsAreSearchedAgain) {
    GeneralSettingsModel pane(&h.model());
    bool loaded = false;
    // The stored choices arrive after construction. Connecting before the event loop runs again
    // catches the signal, and the choice below is then made against loaded values.
    QObject::connect(&pane, &GeneralSettingsModel::choicesLoaded, [&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    // The signal comes once when a search begins and once when it ends, so each search adds two.
    // Counting starts only after loading.
    int searches = 0;
    QObject::connect(&pane, &GeneralSettingsModel::detectingChanged, [&] { ++searches; });

    // The answer is queued before the call, because the fake desktop takes the place of the dialog
    // and has to have its reply ready.
    desktop.answers.push_back({QStringLiteral("/opt/divozo/bin/divozo")});
    pane.chooseTool(QStringLiteral("divozo"));
    ASSERT_EQ(desktop.requests.size(), 1u);
    EXPECT_EQ(desktop.requests[0].title, QStringLiteral("Choose the Divozo Code executable"));
    EXPECT_EQ(desktop.requests[0].acceptLabel, QStringLiteral("Use"));
    EXPECT_FALSE(desktop.requests[0].folders);
    // The row changes at once, before the choice has been stored.
    EXPECT_TRUE(pane.rows()[0].custom);
    // Stored, then one search begins and ends.
    ASSERT_TRUE(waitUntil([&] { return searches == 2; }));
    EXPECT_EQ(*storedChoices(), Json({{"divozo", "/opt/divozo/bin/divozo"}}));

    // The same file again writes nothing and searches nothing.
    desktop.answers.push_back({QStringLiteral("/opt/divozo/bin/divozo")});
    pane.chooseTool(QStringLiteral("divozo"));
    EXPECT_FALSE(pane.detecting());
    EXPECT_EQ(searches, 2);

    pane.resetTool(QStringLiteral("divozo"));
    EXPECT_FALSE(pane.rows()[0].custom);
    // Two more signals on top of the earlier two: the reset causes exactly one further search.
    ASSERT_TRUE(waitUntil([&] { return searches == 4; }));
    // A reset leaves an empty object in the setting, not a missing one.
    EXPECT_EQ(*storedChoices(), Json::object());
}

TEST_F(SettingsGeneralPane, TheWorkspaceFolderMovesAtTheNextStartOnly) {
    GeneralSettingsModel pane(&h.model());
    // Kept for comparison: this is the folder of the running session, which a new choice must
    // leave alone.
    QString inUse = pane.workspaceFolder();
    ASSERT_FALSE(inUse.isEmpty());
    EXPECT_FALSE(pane.restartPending());

    // Nothing in this test creates the folder, and the choice is taken all the same.
    QString other = QString::fromStdString((h.dir().path() / "Elsewhere").string());
    desktop.answers.push_back({other});
    pane.changeFolder();
    ASSERT_EQ(desktop.requests.size(), 1u);
    EXPECT_TRUE(desktop.requests[0].folders);
    EXPECT_EQ(desktop.requests[0].acceptLabel, QStringLiteral("Use Folder"));
    // The choice is looked at off the window's thread first.
    ASSERT_TRUE(waitUntil([&] { return pane.restartPending(); }));
    // The setting already holds the new folder while workspaceFolder() still gives the old one;
    // the two differ until the next start.
    EXPECT_EQ(h.settings().string("workspaceRoot"), other.toStdString());
    EXPECT_TRUE(pane.pendingText().startsWith(QStringLiteral("Moves to ")));
    EXPECT_EQ(pane.workspaceFolder(), inUse);

    pane.undoFolder();
    EXPECT_FALSE(pane.restartPending());
    // Either a missing or an empty setting means that no folder is chosen, and value_or accepts
    // both.
    EXPECT_EQ(h.settings().string("workspaceRoot").value_or(""), "");

    // The folder in use chosen again is no move.
    desktop.answers.push_back({inUse});
    pane.changeFolder();
    EXPECT_EQ(h.settings().string("workspaceRoot").value_or(""), "");
    EXPECT_FALSE(pane.restartPending());
}

// What the move at the next start would refuse is refused in words when choosing, and the
// folder in use stays the choice.
TEST(SettingsGeneralChooser, AFolderTheMoveWouldRefuseIsRefusedWhenChosen) {
    FakeDesktop desktop;
    TempDir tmp;
    namespace fs = std::filesystem;
    const fs::path old = tmp / "Old";
    ModelHarness::Options o;
    // Makes Old the configured folder before the harness starts, so each refusal has a real value
    // to leave untouched.
    o.presets = [&](AppSettings& s) { s.setString("workspaceRoot", old.string()); };
    ModelHarness h(o);
    h.start();
    GeneralSettingsModel pane(&h.model());
    // The clash is found by a workspace's folder name, so there has to be a workspace to move.
    h.call([](OfficeService& s) { return makeKestrel(s); });
    ASSERT_TRUE(waitUntil([&] { return h->companies().size() == 1; }));
    // The paths below spell this slug out; with another one, the Taken and nested cases would test
    // nothing.
    ASSERT_EQ(h->companies().at(0).slug, "kestrel");
    fs::create_directories(old / "kestrel" / "docs");
    // A foreign folder with the same name in the target: moving there would collide with it.
    writeFile(tmp / "Taken" / "kestrel" / "COMPANY.md", "# Someone else's\n");
    fs::create_directories(tmp / "Free");
    struct Case {
        fs::path folder;
        const char* why;
    };
    // One folder for each reason to refuse: the home folder itself, a parent of the application's
    // data, a target with a clashing name, and a place inside the folder that would be moved.
    const Case cases[] = {
        {Paths::home(), "your home folder itself can't be the workspace folder"},
        {Paths::standard().appSupport.parent_path(), "holds Didid's own data folder"},
        {tmp / "Taken", "already holds \u201ckestrel\u201d"},
        {old / "kestrel" / "docs", "inside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        const QString chosen = QString::fromStdString(c.folder.string());
        desktop.answers.push_back({chosen});
        pane.changeFolder();
        // Waits only for the common start of the note; the path and the reason are checked next,
        // so a wrong one fails with the note printed.
        ASSERT_TRUE(waitUntil([&] { return pane.rootNote().startsWith(QStringLiteral("The workspaces can't move")); }));
        EXPECT_TRUE(pane.rootNote().startsWith(QStringLiteral("The workspaces can't move to ") + chosen))
            << pane.rootNote().toStdString();
        EXPECT_TRUE(pane.rootNote().contains(QString::fromUtf8(c.why))) << pane.rootNote().toStdString();
        EXPECT_FALSE(pane.restartPending());
        // A refusal leaves both settings as they were: the root is still Old and no origin of a
        // move is recorded.
        EXPECT_EQ(h.settings().string("workspaceRoot").value_or(""), old.string());
        EXPECT_FALSE(h.settings().string("workspaceRootFrom"));
        // A fit folder is taken, and the refusal goes.
        desktop.answers.push_back({QString::fromStdString((tmp / "Free").string())});
        // Also prepares the next case: were the old refusal still showing, the wait above would
        // end at once on the previous folder's note.
        pane.changeFolder();
        ASSERT_TRUE(waitUntil([&] { return pane.restartPending(); }));
        EXPECT_EQ(pane.rootNote().indexOf(QStringLiteral("can't move")), -1) << pane.rootNote().toStdString();
        // Withdraws the move to Free, so that the next case starts with nothing pending and its
        // check of restartPending() speaks for that case alone.
        pane.undoFolder();
        EXPECT_FALSE(pane.restartPending());
    }
}

} // namespace
} // namespace didid::test
