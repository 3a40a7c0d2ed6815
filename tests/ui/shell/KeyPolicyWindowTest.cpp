// Keys in the main window with all its shortcuts, headless, on the demo workspace: a
// focused editor, menu or terminal gets its keys before the window's shortcuts, and the
// window's Escape runs only when nothing focused took it.

#include "support/LoopbackService.h"
#include "support/TempDir.h"
#include "ui/UiTestSupport.h"
#include "WindowTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "core/vault/Keychain.h"
#include "core/vault/VaultCrypto.h"
#include "ui/app/AppModel.h"
#include "ui/app/CreationFlows.h"
#include "ui/terminal/TerminalSession.h"
#include "ui/terminal/TerminalTabModel.h"
#include "ui/services/VaultCenter.h"
#include "ui/services/VaultDraft.h"
#include "ui/services/PageServices.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace didid::test {
namespace {

// Fixture for the key tests. A test calls enter() first, which builds the harness and then the
// window over its model; the helpers below then find items by object name and send keys to the
// window, so a key lands wherever focus is. Helpers that assert return early on failure without
// stopping the test, which is why callers wrap them in ASSERT_NO_FATAL_FAILURE where the next step
// depends on them.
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
        // An apps key that works (the apps page shows its search only then).
        ComposioEndpoints endpoints;
        // The apps endpoints point at the loopback service, which answers whatever is asked with
        // an empty list. Its URL is read here, so the service has to exist before the options are
        // built.
        endpoints.base = composio_.url() + "/api/v3.1";
        endpoints.connectURL = composio_.url() + "/mcp";
        endpoints.logoBase = "https://logos.example/";
        options.composioEndpoints = endpoints;
        // The key is put into the store before the harness is made, because the options are moved
        // into the harness and it starts with what they hold.
        auto secrets = std::make_shared<MemorySecretStore>();
        secrets->put(std::string(Keychain::composioKeyAccount), {"ak_good", false});
        options.secrets = secrets;
        h_ = std::make_unique<ModelHarness>(std::move(options));
        h_->start();
        // The picker needs its companies before Return can open one, so the window is made after
        // all three seeded companies are there.
        ASSERT_TRUE(waitUntil([&] { return m().companies().size() == 3; }));
        win_ = std::make_unique<MainWindow>(m());
        ASSERT_TRUE(win_->window());
        QTest::keyClick(window(), Qt::Key_Return);
        // Both conditions matter: tests take employees.front() straight after enter(), which would
        // be undefined on an empty list even with the workspace layer already showing.
        ASSERT_TRUE(waitUntil([&] { return w().layer() == "workspace" && !m().snap().employees.empty(); }));
        // The front toast is looked up again each round, since dismissing one changes which is
        // first. The loop ends because a dismissed toast leaves the list at once; were that to
        // become delayed, this would spin.
        while (!m().notices().toasts().empty())
            m().notices().dismissToast(QString::fromStdString(m().notices().toasts().front().id));
    }
    // The window goes before the harness, because it was built on the model the harness owns.
    // Resetting an empty pointer does nothing, so this also holds when enter() stopped halfway.
    void TearDown() override {
        win_.reset();
        h_.reset();
    }

    // These accessors dereference without a check: m() is valid once enter() has made the harness,
    // w() and window() once it has made the window.
    AppModel& m() { return h_->model(); }
    MainWindow& w() { return *win_; }
    QQuickWindow* window() { return w().window(); }

    // Depth-first search of the visual children, giving the first visible item of that name. A
    // hidden match is passed over and the search goes on. A null start gives null, so the result
    // of find() can be passed in unchecked, also while a page is still loading.
    static QQuickItem* below(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        for (QQuickItem* child : from->childItems()) {
            if (child->objectName() == name && child->isVisible()) return child;
            if (auto* found = below(child, name)) return found;
        }
        return nullptr;
    }
    // Qt counts an item with opacity 0 as visible, so opacity is checked too. It is the item's own
    // opacity; a faded parent is not noticed.
    bool shown(const QString& name) {
        auto* item = w().find(name);
        return item && item->isVisible() && item->opacity() > 0;
    }
    QString text(const QString& name) {
        auto* item = w().find(name);
        return item ? item->property("text").toString() : QString("<none>");
    }
    // Sends a press and release per character to the window, not to an item. The conversion limits
    // the text to Latin-1; a character outside it would become 0.
    void type(const QString& typed) {
        for (QChar c : typed) QTest::keyClick(window(), c.toLatin1());
    }
    // Focuses the field (found by name, or below an item of that name) and types into it.
    void typeInto(QQuickItem* field, const QString& typed) {
        ASSERT_TRUE(field);
        // With empty text this does nothing but move the focus, which some cases use to enter an
        // editor without changing it. The wait is needed because the keys go to the window, and
        // sent too early they would reach whatever had focus before.
        field->forceActiveFocus();
        ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
        type(typed);
    }
    void openEmployee(const std::string& id, const char* tab) {
        inEvent([&] {
            m().navigation().navigate(Route::employee(id));
            m().navigation().requestEmployeeTab(std::string(tab));
        });
        // This waits for the employee page, not for the requested tab. Callers wait for an item of
        // the tab themselves before they touch it.
        ASSERT_TRUE(waitUntil([&] {
            auto* page = w().find("page");
            return page && page->property("pageType") == "EmployeeView";
        }));
    }
    // The editing keys move, select, replace and undo in the focused editor, and none of
    // them runs a window shortcut. The editor is looked up each time: a page may make its
    // row again as the text changes.
    void expectEditingKeys(const std::function<QQuickItem*()>& editor) {
        auto current = [&] { return editor() ? editor()->property("text").toString() : QString("<none>"); };
        ASSERT_TRUE(editor() && editor()->hasActiveFocus());
        const Route route = m().navigation().route();
        // Ctrl+Home and Ctrl+End are a text area's; Home and End a field's.
        QTest::keyClick(window(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(window(), Qt::Key_End);
        // Traced from "zz": "ab" gives "zzab", Left puts the cursor before the b, and "x" gives
        // "zzaxb". A Left that did not reach the editor would leave "zzabx".
        type("ab");
        QTest::keyClick(window(), Qt::Key_Left);
        type("x");
        EXPECT_TRUE(waitUntil([&] { return current().endsWith("axb"); })) << current().toStdString();
        QTest::keyClick(window(), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(window(), Qt::Key_Home);
        // Selects the first character, which "y" then replaces: "zzaxb" becomes "yzaxb". The
        // editor must hold some text beforehand; from an empty one the selection would take the
        // "a" and the ending "axb" would be lost.
        QTest::keyClick(window(), Qt::Key_Right, Qt::ShiftModifier);
        type("y");
        EXPECT_TRUE(waitUntil([&] { return current().startsWith("y") && current().endsWith("axb"); })) << current().toStdString();
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        type("q");
        EXPECT_TRUE(waitUntil([&] { return current() == "q"; })) << current().toStdString();
        // Undo has to bring back something other than "q". The exact text is left open, so the
        // check does not depend on how many edits the editor joins into one undo step.
        QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil([&] { return current() != "q"; })) << current().toStdString();
        // A window shortcut run by one of these keys would show up as a changed route, a closed
        // inspector or an open command bar. The inspector check requires that the caller opened it
        // beforehand.
        EXPECT_EQ(m().navigation().route(), route);
        EXPECT_TRUE(m().navigation().inspector());
        EXPECT_FALSE(m().showCommandBar());
        // Focus has to be in the editor still, since the caller's Escape comes next and is meant
        // for it.
        ASSERT_TRUE(editor() && editor()->hasActiveFocus());
    }
    // The inspector shows a file: were the window's Escape to run, it would close it.
    void openInspector() {
        inEvent([&] { m().navigation().openFile("/tmp"); });
        ASSERT_TRUE(waitUntil([&] { return shown("inspectorCard"); }));
    }

    // A login in the vault (its page shows the search only then).
    void addVaultLogin() {
        m().engine()->setVault(std::make_shared<VaultCrypto>(VaultCrypto::Key{}));
        VaultDraft draft;
        draft.name = "Forge";
        draft.sites = "forge.example";
        draft.username = "iris";
        draft.password = "hunter2";
        // Two levels: the outer optional is empty until the callback has run, the inner one is
        // empty when saving gave no error. Hence the wait on has_value() and then the check that
        // *saved is empty.
        std::optional<std::optional<std::string>> saved;
        m().pages().vault().save(draft, [&](std::optional<std::string> error) { saved = std::move(error); });
        ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
        ASSERT_FALSE(*saved) << **saved;
    }

    // Declared ahead of the harness so that it is destroyed after it: members go in reverse order,
    // and the harness holds this service's URLs.
    LoopbackService composio_{[](const LoopbackService::Request&) -> LoopbackService::Response {
        return {200, R"({"items":[]})"};
    }};
    std::unique_ptr<ModelHarness> h_;
    std::unique_ptr<MainWindow> win_;
};

// Runs a table of cases in one window, one after the other. In each, the first Escape must end the
// edit, search or menu and leave route and inspector alone, and the second must close the
// inspector. The open inspector is thus the sign of who got the key.
TEST_F(KeyPolicyWindowTest, EscapeEndsTheFocusedEditOrSearchAndTheWindowsEscapeWaitsItsTurn) {
    ASSERT_NO_FATAL_FAILURE(enter());
    // A copy, not a reference into the snapshot: the last check compares the stored name with this
    // one after all the cases have run.
    const Employee iris = m().snap().employees.front();
    const QString storedName = QString::fromStdString(iris.name);
    struct Case {
        const char* what;
        std::function<void()> open;          // shows the page and types into the editor
        std::function<bool()> cancelled;     // what Escape leaves
        // The focused editor, when the editing keys are to be tried on it first.
        std::function<QQuickItem*()> editor = {};
    };
    // Builds the case for a page's header search. Kind and name are captured by value because the
    // returned functions outlive this call. Keys go to the inner headerSearchField, while the text
    // is read from the outer item, so the check also covers the link between the two.
    auto search = [&](Route::Kind kind, const char* name) {
        return Case{name,
                    [&, kind, name] {
                        inEvent([&] { m().navigation().navigate(Route::page(kind)); });
                        ASSERT_TRUE(waitUntil([&] { return w().find(name) != nullptr; })) << name;
                        typeInto(below(w().find(name), "headerSearchField"), "zz");
                        ASSERT_EQ(text(name), "zz");
                    },
                    [&, name] { return text(name).isEmpty(); },
                    [&, name] { return below(w().find(name), "headerSearchField"); }};
    };
    // The side chat made for the rename, its stored title and the memory edited.
    QString sideChat, sideTitle, memoryId, memoryBody;
    auto tabsModel = [&]() -> QObject* {
        auto* tabs = w().find("conversationTabs");
        return tabs ? tabs->property("model").value<QObject*>() : nullptr;
    };
    // The first conversation tab not marked as office, or null. It is looked up on each use, as
    // tabs may be remade while the test holds on to nothing but the session id.
    auto sideTab = [&]() -> QQuickItem* {
        for (auto* tab : w().findAll("conversationTab"))
            if (!tab->property("office").toBool()) return tab;
        return nullptr;
    };
    // Finds the card by the id that the memory case stores in memoryId, which is captured by
    // reference and still empty when this lambda is made. Before that case has opened, the result
    // means nothing.
    auto memoryCard = [&]() -> QQuickItem* {
        for (auto* card : w().findAll("memoryCard_" + memoryId)) return card;
        return nullptr;
    };
    const Case cases[] = {
        search(Route::Kind::docs, "docsSearch"),
        search(Route::Kind::memory, "memorySearch"),
        {"profile name",
         [&] {
             openEmployee(iris.id, "Profile");
             ASSERT_TRUE(waitUntil([&] { return shown("heroName"); }));
             typeInto(w().find("heroName"), "");
             // Selecting all first makes the typed name replace the stored one; otherwise it would
             // be added to it and the check for exactly "Someone Else" would fail.
             QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
             type("Someone Else");
             ASSERT_EQ(text("heroName"), "Someone Else");
         },
         [&] { return text("heroName") == storedName; }},
        // Untouched: a changed brief asks for a second Escape (EditorKeysWindowTest).
        {"brief edit",
         [&] {
             openEmployee(iris.id, "Profile");
             ASSERT_TRUE(waitUntil([&] { return shown("editBrief"); }));
             w().click("editBrief");
             ASSERT_TRUE(waitUntil([&] { return shown("briefEditor"); }));
             typeInto(w().find("briefEditor"), "");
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
             // The menu must be up before Escape is sent, or the key would meet a plain composer.
             // The case judges the menu alone, not the text left in the composer.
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
        search(Route::Kind::apps, "appsSearch"),
        [&] {
            Case c = search(Route::Kind::vault, "vaultSearch");
            // Wraps the search case's own open function so that a login exists before the page is
            // visited. The old function is copied into the capture; a reference to c would name a
            // local that is gone by the time the case runs.
            c.open = [&, open = c.open] {
                ASSERT_NO_FATAL_FAILURE(addVaultLogin());
                open();
            };
            return c;
        }(),
        {"tab rename",
         [&] {
             openEmployee(iris.id, "Chat");
             ASSERT_TRUE(waitUntil([&] { return tabsModel() != nullptr; }));
             // A new chat is made when there is no side tab yet; an existing one is used as it is.
             if (!sideTab()) QMetaObject::invokeMethod(tabsModel(), "newChat");
             ASSERT_TRUE(waitUntil([&] { return sideTab() != nullptr; }));
             // Id and title are taken before the rename starts: the id names the tab to rename,
             // and the title is what Escape has to leave in place.
             sideChat = sideTab()->property("sessionId").toString();
             sideTitle = sideTab()->property("title").toString();
             QMetaObject::invokeMethod(tabsModel(), "beginRename", Q_ARG(QString, sideChat));
             // The focus is awaited, not forced: starting a rename is expected to put the cursor
             // in the field, and typing goes there directly.
             ASSERT_TRUE(waitUntil([&] { auto* f = w().find("tabRenameField"); return f && f->hasActiveFocus(); }));
             type("zz");
         },
         [&] {
             return !shown("tabRenameField") && sideTab() &&
                    sideTab()->property("title").toString() == sideTitle;
         },
         [&] { return w().find("tabRenameField"); }},
        {"memory edit",
         [&] {
             inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::memory)); });
             ASSERT_TRUE(waitUntil([&] { return !w().findAll("memoryBody").empty(); }));
             // Starts from the first memory text and climbs to the card around it. The climb ends
             // at null when no parent has the card prefix, which the assertion after it catches.
             auto* card = w().findAll("memoryBody").front();
             while (card && !card->objectName().startsWith("memoryCard_")) card = card->parentItem();
             ASSERT_TRUE(card);
             // Cuts the 11 characters of the prefix, so "memoryCard_m1" would give "m1".
             memoryId = card->objectName().mid(int(std::strlen("memoryCard_")));
             memoryBody = below(card, "memoryBody")->property("text").toString();
             w().click(below(card, "memoryEdit"));
             // From here on the card is found again by its id rather than through the pointer
             // above, since opening the editor may remake the row.
             ASSERT_TRUE(waitUntil([&] { return memoryCard() && below(memoryCard(), "memoryTextArea"); }));
             typeInto(below(memoryCard(), "memoryTextArea"), "zz");
         },
         // The typed text stays in the open editor, which gives the keys back.
         [&] {
             // Unlike the other cases, the editor stays open: Escape takes the focus away and
             // keeps the text. The editing keys ran before this, so "zz" is there because their
             // last undo brought back the text that "q" had replaced.
             auto* card = memoryCard();
             auto* area = card ? below(card, "memoryTextArea") : nullptr;
             return area && !area->hasActiveFocus() && area->property("text").toString().contains("zz");
         },
         [&] { return memoryCard() ? below(memoryCard(), "memoryTextArea") : nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Opened anew for each case, because the second Escape of the case before has closed it.
        ASSERT_NO_FATAL_FAILURE(openInspector());
        ASSERT_NO_FATAL_FAILURE(c.open());
        // Recorded after open(), which itself navigates; taken earlier, it would differ from the
        // route the Escapes are expected to keep.
        const Route route = m().navigation().route();
        if (c.editor) ASSERT_NO_FATAL_FAILURE(expectEditingKeys(c.editor));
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

// A tooltip is no popup that takes keys: Escape while one shows goes to the focused field
// first, then to the window, as with no tooltip at all.
TEST_F(KeyPolicyWindowTest, AShownTooltipLeavesEscapeToTheFocusedFieldAndTheWindow) {
    ASSERT_NO_FATAL_FAILURE(enter());
    ASSERT_NO_FATAL_FAILURE(openInspector());
    inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::docs)); });
    ASSERT_TRUE(waitUntil([&] { return w().find("docsSearch") != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(typeInto(below(w().find("docsSearch"), "headerSearchField"), "zz"));
    auto tipShown = [&] {
        // The tooltip is read from a property of the window's QML engine. Until that holds an
        // object this gives false, so it can be polled.
        auto* tip = qmlEngine(window())->property("_didid_plainToolTip").value<QObject*>();
        return tip && tip->property("visible").toBool();
    };
    // The field's clear button has a tooltip.
    auto* clear = below(w().find("docsSearch"), "clear");
    ASSERT_TRUE(clear);
    // Moves the pointer to the middle of the button in window coordinates. There is no click, so
    // the search text stays and the focus is still in the field when Escape comes.
    QTest::mouseMove(window(), clear->mapToScene({clear->width() / 2, clear->height() / 2}).toPoint());
    ASSERT_TRUE(waitUntil(tipShown));
    const Route route = m().navigation().route();

    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return text("docsSearch").isEmpty(); })) << text("docsSearch").toStdString();
    // Shows that the first Escape went no further than the field: had the window acted on it as
    // well, the inspector would be closed.
    EXPECT_TRUE(m().navigation().inspector());
    // Nothing focused takes the next one: the window's, it closes the inspector.
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !m().navigation().inspector(); }));
    EXPECT_EQ(m().navigation().route(), route);
}

// A script run as the terminal's program reports the bytes it receives, so the test sees what
// reached the terminal as well as what the window did not do.
TEST_F(KeyPolicyWindowTest, TheTerminalGetsTheWindowsKeysButTheReservedOnes) {
    TempDir dir;
    const auto tool = dir.path() / "divozo";
    // The program echoes the bytes of five keys in hex, then waits.
    writeFile(tool, "#!/bin/sh\nstty raw -echo\nprintf 'driving\\r\\n'\n"
                    "printf 'got:%s\\r\\n' \"$(dd bs=1 count=5 2>/dev/null | od -An -tx1 | tr -d ' \\n')\"\n"
                    "while :; do sleep 1; done\n");
    // Gives the script its execute permission, which a newly written file normally lacks. Script
    // and permission are in place before enter() hands its path to the engine.
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    ASSERT_NO_FATAL_FAILURE(enter(ToolPaths("/usr/bin:/bin", tool.string())));
    m().engine()->dispatcher()->setPaused(true);
    const Employee iris = m().snap().employees.front();
    ASSERT_NO_FATAL_FAILURE(openEmployee(iris.id, "Terminal"));
    ASSERT_TRUE(waitUntil([&] { return shown("terminalOpen"); }));
    w().click("terminalOpen");
    ASSERT_TRUE(waitUntil([&] { return shown("terminalView"); }));
    // Being visible is not enough: without active focus the keys would go to the window's
    // shortcuts and the test would check the wrong thing.
    ASSERT_TRUE(waitUntil([&] { return w().find("terminalView") && w().find("terminalView")->hasActiveFocus(); }));
    // Looked up each time: a key the window took may have closed the page.
    auto model = [&]() -> TerminalTabModel* {
        auto* tab = w().find("terminalTab");
        return tab ? tab->property("model").value<TerminalTabModel*>() : nullptr;
    };
    // Empty text when tab, model or session is missing, so the waits can poll before the terminal
    // has started.
    auto screen = [&](int row) {
        auto* session = model() ? qobject_cast<TerminalSession*>(model()->session()) : nullptr;
        return session ? session->screen().rowText(row) : QString();
    };
    // The script prints this after switching to raw mode without echo. Keys sent earlier could be
    // echoed, held back until a line ends or taken as flow control, as Ctrl+Q is, and so spoil the
    // byte count.
    ASSERT_TRUE(waitUntil([&] { return screen(0) == "driving"; }));
    const Route route = m().navigation().route();
    // Set up before the keys are sent, so that a Ctrl+Q taken as the window's quit would be
    // counted.
    QSignalSpy quit(&m(), &AppModel::quitRequested);

    QTest::keyClick(window(), Qt::Key_Escape);
    // The desktop gives Ctrl+[ as the escape character.
    QTest::sendKeyEvent(QTest::Click, window(), Qt::Key_BracketLeft, QStringLiteral("\x1b"), Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_T, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return screen(1).startsWith("got:"); }));
    // Escape and Ctrl+[ are 1b each; a control letter is its place in the alphabet: K is 11 (0b),
    // T is 20 (14), Q is 17 (11). The script waits for exactly five bytes, so a key kept by the
    // window would leave this row missing.
    EXPECT_EQ(screen(1), "got:1b1b0b1411");
    EXPECT_EQ(m().navigation().route(), route);
    ASSERT_TRUE(model());
    // The script loops after its report, so the session is live unless one of the keys ended it.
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
    // This is a copy; the name and step set on it reach the wizard through set(), which takes the
    // test straight to the team step.
    auto draft = *m().companyFlow().draft();
    draft.name = "Acme";
    draft.step = CompanyDraft::Step::team;
    m().companyFlow().set(draft);
    auto addRow = [&] { return w().find("teamRow-add-chief"); };
    ASSERT_TRUE(waitUntil([&] { return addRow() && below(addRow(), "addRowButton"); }));
    // The draft may come with hires of its own, so the counts below are relative to this one.
    const auto seeded = m().companyFlow().draft()->hires.size();

    struct Case {
        Qt::Key key;
        size_t added;
    };
    // Both keys work on the same draft in turn: Return adds one hire, then Escape adds none, which
    // makes the seeded count plus one at the end.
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
        // Checked before the draft is dereferenced: an Escape that got through to the window would
        // have closed the wizard and left no draft.
        ASSERT_TRUE(m().companyFlow().draft());
        // Still on the team step: Return added the role and did not also move the wizard on.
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
    // Compares the whole list, not just its length, so the role added with Return has to survive
    // closing and reopening.
    EXPECT_EQ(m().companyFlow().draft()->hires, kept.hires);
}

} // namespace
} // namespace didid::test
