// Keys in the main window with all its shortcuts, headless, on the demo workspace: a
// focused editor, menu or terminal gets its keys before the window's shortcuts, and the
// window's Escape runs only when nothing focused took it.

#include "support/TempDir.h"
#include "ui/UiTestSupport.h"
#include "WindowTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "ui/app/AppModel.h"
#include "ui/app/CreationFlows.h"
#include "ui/terminal/TerminalSession.h"
#include "ui/terminal/TerminalTabModel.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace didid::test {
namespace {

class KeyPolicyWindowTest : public didid::test::WindowTest {
protected:
    // The demo workspace entered from the picker; `tools`, when given, is what the engine
    // runs for the agent (the terminal's program).
    void enter(std::optional<ToolPaths> tools = std::nullopt) {
        StartEnvironment env;
        env.seedDemo = "1";
        env.demoSeed = "7";
        env.skipOnboarding = "1";
        ModelHarness::Options options{.agentToolFound = true, .env = env};
        if (tools) options.tools = std::move(tools);
        h_ = std::make_unique<ModelHarness>(std::move(options));
        h_->start();
        ASSERT_TRUE(waitUntil([&] { return m().companies().size() == 3; }));
        win_ = std::make_unique<MainWindow>(m());
        ASSERT_TRUE(win_->window());
        QTest::keyClick(window(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return w().layer() == "workspace" && !m().snap().employees.empty(); }));
        while (!m().notices().toasts().empty())
            m().notices().dismissToast(QString::fromStdString(m().notices().toasts().front().id));
    }
    void TearDown() override {
        win_.reset();
        h_.reset();
    }

    AppModel& m() { return h_->model(); }
    MainWindow& w() { return *win_; }
    QQuickWindow* window() { return w().window(); }

    static QQuickItem* below(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        for (QQuickItem* child : from->childItems()) {
            if (child->objectName() == name && child->isVisible()) return child;
            if (auto* found = below(child, name)) return found;
        }
        return nullptr;
    }
    bool shown(const QString& name) {
        auto* item = w().find(name);
        return item && item->isVisible() && item->opacity() > 0;
    }
    QString text(const QString& name) {
        auto* item = w().find(name);
        return item ? item->property("text").toString() : QString("<none>");
    }
    void type(const QString& typed) {
        for (QChar c : typed) QTest::keyClick(window(), c.toLatin1());
    }
    // Focuses the field (found by name, or below an item of that name) and types into it.
    void typeInto(QQuickItem* field, const QString& typed) {
        ASSERT_TRUE(field);
        field->forceActiveFocus();
        ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
        type(typed);
    }
    void openEmployee(const std::string& id, const char* tab) {
        m().navigation().navigate(Route::employee(id));
        m().navigation().requestEmployeeTab(std::string(tab));
        ASSERT_TRUE(waitUntil([&] {
            auto* page = w().find("page");
            return page && page->property("pageType") == "EmployeeView";
        }));
    }
    // The inspector shows a file: were the window's Escape to run, it would close it.
    void openInspector() {
        m().navigation().openFile("/tmp");
        ASSERT_TRUE(waitUntil([&] { return shown("inspectorCard"); }));
    }

    std::unique_ptr<ModelHarness> h_;
    std::unique_ptr<MainWindow> win_;
};

TEST_F(KeyPolicyWindowTest, EscapeEndsTheFocusedEditOrSearchAndTheWindowsEscapeWaitsItsTurn) {
    ASSERT_NO_FATAL_FAILURE(enter());
    const Employee iris = m().snap().employees.front();
    const QString storedName = QString::fromStdString(iris.name);
    struct Case {
        const char* what;
        std::function<void()> open;          // shows the page and types into the editor
        std::function<bool()> cancelled;     // what Escape leaves
    };
    auto search = [&](Route::Kind kind, const char* name) {
        return Case{name,
                    [&, kind, name] {
                        m().navigation().navigate(Route::page(kind));
                        ASSERT_TRUE(waitUntil([&] { return w().find(name) != nullptr; })) << name;
                        typeInto(below(w().find(name), "headerSearchField"), "zz");
                        ASSERT_EQ(text(name), "zz");
                    },
                    [&, name] { return text(name).isEmpty(); }};
    };
    const Case cases[] = {
        search(Route::Kind::docs, "docsSearch"),
        search(Route::Kind::memory, "memorySearch"),
        {"profile name",
         [&] {
             openEmployee(iris.id, "Profile");
             ASSERT_TRUE(waitUntil([&] { return shown("heroName"); }));
             typeInto(w().find("heroName"), "");
             QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
             type("Someone Else");
             ASSERT_EQ(text("heroName"), "Someone Else");
         },
         [&] { return text("heroName") == storedName; }},
        {"brief edit",
         [&] {
             openEmployee(iris.id, "Profile");
             ASSERT_TRUE(waitUntil([&] { return shown("editBrief"); }));
             w().click("editBrief");
             ASSERT_TRUE(waitUntil([&] { return shown("briefEditor"); }));
             typeInto(w().find("briefEditor"), "Ship small. ");
         },
         [&] { return !shown("briefEditor"); }},
        {"tasks quick add",
         [&] {
             openEmployee(iris.id, "Tasks");
             ASSERT_TRUE(waitUntil([&] { return shown("newTaskButton"); }));
             w().click("newTaskButton");
             ASSERT_TRUE(waitUntil([&] { return shown("taskTitleField"); }));
             typeInto(w().find("taskTitleField"), "Never mind");
         },
         [&] { return !shown("taskTitleField"); }},
        {"slash menu",
         [&] {
             openEmployee(iris.id, "Chat");
             ASSERT_TRUE(waitUntil([&] { return shown("composerField"); }));
             typeInto(w().find("composerField"), "/mo");
             ASSERT_TRUE(waitUntil([&] { return shown("slashMenu"); }));
         },
         [&] { return !shown("slashMenu"); }},
        {"mention menu",
         [&] {
             openEmployee(iris.id, "Chat");
             ASSERT_TRUE(waitUntil([&] { return shown("composerField"); }));
             typeInto(w().find("composerField"), "Pair with @");
             ASSERT_TRUE(waitUntil([&] { return shown("mentionMenu"); }));
         },
         [&] { return !shown("mentionMenu"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openInspector());
        ASSERT_NO_FATAL_FAILURE(c.open());
        const Route route = m().navigation().route();
        QTest::keyClick(window(), Qt::Key_Escape);
        EXPECT_TRUE(waitUntil(c.cancelled));
        EXPECT_EQ(m().navigation().route(), route);
        EXPECT_TRUE(m().navigation().inspector());
        // The edit or the menu is over: the next Escape is the window's, it closes the
        // inspector.
        QTest::keyClick(window(), Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !m().navigation().inspector(); }));
        EXPECT_EQ(m().navigation().route(), route);
    }
    // The name Escape restored is not written when the focus goes elsewhere afterwards.
    EXPECT_EQ(m().snap().employee(iris.id)->name, iris.name);
}

TEST_F(KeyPolicyWindowTest, TheTerminalGetsTheWindowsKeysButTheReservedOnes) {
    TempDir dir;
    const auto tool = dir.path() / "divozo";
    // The program echoes the bytes of five keys in hex, then waits.
    writeFile(tool, "#!/bin/sh\nstty raw -echo\nprintf 'driving\\r\\n'\n"
                    "printf 'got:%s\\r\\n' \"$(dd bs=1 count=5 2>/dev/null | od -An -tx1 | tr -d ' \\n')\"\n"
                    "while :; do sleep 1; done\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    ASSERT_NO_FATAL_FAILURE(enter(ToolPaths("/usr/bin:/bin", tool.string())));
    m().engine()->dispatcher()->setPaused(true);
    const Employee iris = m().snap().employees.front();
    ASSERT_NO_FATAL_FAILURE(openEmployee(iris.id, "Terminal"));
    ASSERT_TRUE(waitUntil([&] { return shown("terminalOpen"); }));
    w().click("terminalOpen");
    ASSERT_TRUE(waitUntil([&] { return shown("terminalView"); }));
    ASSERT_TRUE(waitUntil([&] { return w().find("terminalView") && w().find("terminalView")->hasActiveFocus(); }));
    // Looked up each time: a key the window took may have closed the page.
    auto model = [&]() -> TerminalTabModel* {
        auto* tab = w().find("terminalTab");
        return tab ? tab->property("model").value<TerminalTabModel*>() : nullptr;
    };
    auto screen = [&](int row) {
        auto* session = model() ? qobject_cast<TerminalSession*>(model()->session()) : nullptr;
        return session ? session->screen().rowText(row) : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return screen(0) == "driving"; }));
    const Route route = m().navigation().route();
    QSignalSpy quit(&m(), &AppModel::quitRequested);

    QTest::keyClick(window(), Qt::Key_Escape);
    // The desktop gives Ctrl+[ as the escape character.
    QTest::sendKeyEvent(QTest::Click, window(), Qt::Key_BracketLeft, QStringLiteral("\x1b"), Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_T, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return screen(1).startsWith("got:"); }));
    EXPECT_EQ(screen(1), "got:1b1b0b1411");
    EXPECT_EQ(m().navigation().route(), route);
    ASSERT_TRUE(model());
    EXPECT_TRUE(model()->live());
    EXPECT_FALSE(m().showCommandBar());
    EXPECT_EQ(quit.count(), 0);

    // A reserved chord is still the window's.
    QTest::keyClick(window(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return m().navigation().route() == Route::page(Route::Kind::board); }));
}

TEST_F(KeyPolicyWindowTest, ReturnAndEscapeInAddSomeoneAddOrCancelTheRoleAndKeepTheDraft) {
    ASSERT_NO_FATAL_FAILURE(enter());
    m().companyFlow().beginNew();
    auto draft = *m().companyFlow().draft();
    draft.name = "Acme";
    draft.step = CompanyDraft::Step::team;
    m().companyFlow().set(draft);
    auto addRow = [&] { return w().find("teamRow-add-chief"); };
    ASSERT_TRUE(waitUntil([&] { return addRow() && below(addRow(), "addRowButton"); }));
    const auto seeded = m().companyFlow().draft()->hires.size();

    struct Case {
        Qt::Key key;
        size_t added;
    };
    for (auto c : {Case{Qt::Key_Return, 1}, Case{Qt::Key_Escape, 0}}) {
        SCOPED_TRACE(c.key == Qt::Key_Return ? "Return" : "Escape");
        const auto before = m().companyFlow().draft()->hires.size();
        w().click(below(addRow(), "addRowButton"));
        QQuickItem* field = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            field = below(addRow(), "addRowField");
            return field && field->hasActiveFocus();
        }));
        type("designer");
        QTest::keyClick(window(), c.key);
        ASSERT_TRUE(waitUntil([&] { return !below(addRow(), "addRowField"); }));
        ASSERT_TRUE(m().companyFlow().draft());
        EXPECT_EQ(m().companyFlow().draft()->step, CompanyDraft::Step::team);
        EXPECT_EQ(m().companyFlow().draft()->name, "Acme");
        EXPECT_EQ(m().companyFlow().draft()->hires.size(), before + c.added);
    }
    EXPECT_EQ(m().companyFlow().draft()->hires.size(), seeded + 1);

    // The window's Escape closes the wizard; "New Workspace" opens the same draft again.
    const auto kept = *m().companyFlow().draft();
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_FALSE(m().companyFlow().draft());
    QTest::keyClick(window(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(m().companyFlow().draft());
    EXPECT_EQ(m().companyFlow().draft()->name, "Acme");
    EXPECT_EQ(m().companyFlow().draft()->step, CompanyDraft::Step::team);
    EXPECT_EQ(m().companyFlow().draft()->hires, kept.hires);
}

} // namespace
} // namespace didid::test
