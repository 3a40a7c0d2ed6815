// The desktop service: what it refuses to open, and the concealed copy that is cleared
// only while it is still what the clipboard holds.

#include "ui/platform/DesktopActions.h"

#include "support/TempDir.h"
#include "support/TestRuntime.h"
#include "ui/FakeDesktop.h"
#include "ui/UiTestSupport.h"

#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <filesystem>

namespace didid {
namespace {

TEST(DesktopActions, ProgramsAndLauncherFilesCountAsRunningWhenOpened) {
    test::TempDir dir;
    // Returns the path so that a call can stand inside an expectation. The open is checked with
    // EXPECT because ASSERT expands to a bare return, which a lambda returning a value cannot
    // contain.
    auto write = [&](const char* name, QFileDevice::Permissions perms) {
        auto path = QString::fromStdString((dir.path() / name).string());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        // The mode is set outright once the file exists, so the result does not hang on the umask
        // of whoever runs the tests.
        f.setPermissions(perms);
        return path;
    };
    auto rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    EXPECT_FALSE(runsWhenOpened(write("notes.md", rw)));
    EXPECT_TRUE(runsWhenOpened(write("tool.sh", rw | QFileDevice::ExeOwner)));
    EXPECT_TRUE(runsWhenOpened(write("app.DESKTOP", rw)));
    // A folder carries execute bits too, where they mean that it may be entered, so the bit alone
    // must not make it count as running.
    EXPECT_FALSE(runsWhenOpened(QString::fromStdString(dir.path().string())));
}

// A link is judged by what it leads to, however harmless its own name.
TEST(DesktopActions, ALinkRunsWhenWhatItLeadsToRuns) {
    test::TempDir dir;
    auto at = [&](const char* name) { return dir.path() / name; };
    auto rw = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    test::writeFile(at("app.desktop"), "[Desktop Entry]\nExec=true\n");
    test::writeFile(at("tool"), "#!/bin/sh\n");
    // The name "tool" has no ending that gives it away, so this bit is the only reason for the
    // link readme.md to count as running.
    std::filesystem::permissions(at("tool"), rw | std::filesystem::perms::owner_exec);
    test::writeFile(at("plain.txt"), "hello");
    std::filesystem::create_directory(at("folder"));
    struct Case {
        const char* link;
        const char* target;
        bool runs;
    } cases[] = {
        {"notes.txt", "app.desktop", true},
        {"readme.md", "tool", true},
        {"chain.txt", "notes.txt", true},
        {"far.txt", "chain.txt", true},
        {"dangling.txt", "gone.desktop", true},
        {"other.txt", "plain.txt", false},
        {"docs", "folder", false},
        // A launcher's name on a link is still refused.
        {"launch.desktop", "plain.txt", true},
    };
    // The rows run in order and share one folder, so a later link can lead to an earlier one:
    // far.txt goes through chain.txt and notes.txt to app.desktop, three links deep. Nothing
    // creates gone.desktop, so dangling.txt stays broken and must still be refused.
    for (const auto& c : cases) {
        // The targets are relative, and the system resolves them against the link's own folder,
        // not the working directory.
        std::filesystem::create_symlink(c.target, at(c.link));
        EXPECT_EQ(runsWhenOpened(QString::fromStdString(at(c.link).string())), c.runs) << c.link << " -> " << c.target;
    }
}

TEST(DesktopActions, RealServiceOpensOnlyWebAddressesAndRefusesPrograms) {
    test::qtApp();
    QtDesktopActions actions;
    EXPECT_TRUE(actions.openWeb(QUrl("https://example.com")));
    // QUrl lowers the scheme's case when it parses, so capitals in an address are no reason to
    // refuse it.
    EXPECT_TRUE(actions.openWeb(QUrl("HTTP://example.com")));
    EXPECT_FALSE(actions.openWeb(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(actions.openWeb(QUrl("javascript:alert(1)")));
    test::TempDir dir;
    auto script = QString::fromStdString((dir.path() / "run.sh").string());
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The file is empty, so its mode and name are all there is to refuse it by.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(DesktopActions::mayOpen(script));
    EXPECT_FALSE(DesktopActions::mayOpen(script + ".missing"));
    EXPECT_FALSE(DesktopActions::mayOpen(""));
    EXPECT_TRUE(DesktopActions::mayOpen(QString::fromStdString(dir.path().string())));
}

// The look at the disk is the pool's; what it lets through reaches the service on the main thread.
TEST(DesktopActions, AnOpenOrARevealReachesTheServiceOnlyForWhatIsThere) {
    test::qtApp();
    test::TempDir dir;
    auto at = [&](const char* name) { return QString::fromStdString((dir.path() / name).string()); };
    QFile f(at("notes.md"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    test::FakeDesktop desktop;
    // Of these three requests only the last may show anything. The first does not ask for the
    // folder, the second asks but its folder "gone" is missing as well, and the third falls back
    // to the folder that exists.
    desktop.reveal(test::sharedRuntime(), at("gone.md"));
    desktop.reveal(test::sharedRuntime(), at("gone/inner.md"), DesktopActions::WhenMissing::openFolder);
    desktop.reveal(test::sharedRuntime(), at("gone.md"), DesktopActions::WhenMissing::openFolder);
    ASSERT_TRUE(test::waitUntil([&] { return !desktop.opened.empty(); }));
    EXPECT_EQ(desktop.opened, std::vector<QString>{QString::fromStdString(dir.path().string())});
    desktop.reveal(test::sharedRuntime(), at("notes.md"));
    desktop.openFile(test::sharedRuntime(), at("notes.md"));
    // The folder opened above is still in the list, so notes.md makes the count 2. The reveal
    // lands in a list of its own, so the wait has to name both.
    ASSERT_TRUE(test::waitUntil([&] { return desktop.opened.size() == 2 && !desktop.revealed.empty(); }));
    EXPECT_EQ(desktop.opened.back(), at("notes.md"));
    // What was not there showed nothing.
    EXPECT_EQ(desktop.revealed, std::vector<QString>{at("notes.md")});
}

TEST(DesktopActions, ASecretIsClearedOnlyWhileNothingElseWasCopied) {
    test::qtApp();
    QtDesktopActions actions;
    auto token = actions.copySecret("hunter2");
    EXPECT_EQ(actions.clipboardText(), "hunter2");
    // True means the clipboard still held this copy and was emptied; the token from copySecret
    // says which copy is meant.
    EXPECT_TRUE(actions.clearSecret(token));
    EXPECT_EQ(actions.clipboardText(), "");

    auto second = actions.copySecret("s3cret");
    // This replaces the secret, so the clear below must answer false and leave the newer text
    // alone.
    actions.copyText("something the CEO copied");
    EXPECT_FALSE(actions.clearSecret(second));
    EXPECT_EQ(actions.clipboardText(), "something the CEO copied");
}

TEST(DesktopActions, TrashMovesAwayAndSaysWhyWhenItCannot) {
    test::qtApp();
    QtDesktopActions actions;
    auto missing = actions.trash("/nonexistent/for/sure");
    // A result that holds something is a failure and its reason. ASSERT ends the test here if it
    // is empty, before the next line dereferences it.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->isEmpty());
}

// The desktop's own file dialogs are used where Qt loads a theme that has them; elsewhere
// the window shows its own chooser.
TEST(DesktopActions, TheDesktopsDialogsAreUsedWhereQtLoadsAThemeWithThem) {
    struct Case {
        const char* name;
        const char* platform;
        const char* themeVariable;
        const char* desktop;
        bool installed;
        const char* expected;
    };
    // The rows pin which input wins. A theme variable that is set outranks the desktop: "fusion"
    // under GNOME gives nothing, though GNOME alone gives gtk3. The offscreen platform outranks
    // both, even with gtk3 asked for. The desktop may be a list split by colons, where one known
    // name is enough, as in "ubuntu:GNOME".
    const Case cases[] = {
        {"GNOME on X", "xcb", "", "GNOME", true, "gtk3"},
        {"a GTK desktop among others, on Wayland", "wayland", "", "ubuntu:GNOME", true, "gtk3"},
        {"Xfce", "xcb", "", "XFCE", true, "gtk3"},
        {"KDE with the portal chosen", "wayland", "xdgdesktopportal", "KDE", true, "xdgdesktopportal"},
        {"KDE as Qt finds it: no dialogs of its own", "xcb", "", "KDE", true, ""},
        {"a sandbox's portal", "wayland", "flatpak", "GNOME", true, "xdgdesktopportal"},
        {"the variable chooses a theme without dialogs", "xcb", "fusion", "GNOME", true, ""},
        {"the theme is not installed", "xcb", "", "GNOME", false, ""},
        {"offscreen shows no desktop's window", "offscreen", "gtk3", "GNOME", true, ""},
        {"no desktop named", "xcb", "", "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The callback gives the row's answer whatever theme it is asked about, so the result does
        // not depend on what is installed on the machine running the test.
        EXPECT_EQ(desktopDialogTheme(c.platform, c.themeVariable, c.desktop, [&](const QString&) { return c.installed; }),
                  QString::fromLatin1(c.expected));
    }
}

} // namespace
} // namespace didid
