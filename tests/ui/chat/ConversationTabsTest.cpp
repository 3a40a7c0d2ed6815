// The conversation tabs of an employee's chat over the fake office (a real database file,
// no engine): the lists follow the side chats of the project in view by key, the selection
// lives in the app model and falls back to the office tab when it names no open chat, and
// the strip's writes go through the office, a failure reaching the CEO.

#include "ui/FakeOffice.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/UiTestSupport.h"
#include "ui/app/ConversationActions.h"

#include "agent/office/OfficeService.h"
#include "agent/session/LiveFeed.h"
#include "core/query/Q.h"
#include "ui/app/PageContext.h"
#include "ui/chat/ConversationTabs.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace didid::test {
namespace {

using Titles = std::vector<std::string>;

// A workspace with the chief of staff and Ada, two projects (App, the first, in view, and
// Site), and Ada's conversation strip.
class ConversationTabsPage : public didid::test::WindowTest {
protected:
    // The order matters: the projects and both employees must be in the database before the app
    // model enters the workspace, because the tests count on them being in its first snapshot.
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        office_->call([&](OfficeService& s) {
            company_ = s.createCompany("Acme", "", SpaceTheme::defaultTheme(), std::string("Mara"), "divozo-opus-5-5",
                                       "App", std::nullopt);
        });
        // The project named in `createCompany` is only known by name, so its id is read back
        // through the default project.
        app_p_ = office_->read([&](Connection& c) { return Q::defaultProject(c, company_.id)->id; });
        site_ = office_->call(
            [&](OfficeService& s) { return s.createProject(company_.id, "Site", std::nullopt, std::nullopt, "").id; });
        HireSpec spec;
        spec.companyId = company_.id;
        spec.name = "Ada Lovelace";
        spec.title = "Engineer";
        spec.model = "divozo-opus-5-5";
        ada_ = office_->call([&](OfficeService& s) { return s.hire(spec, Caller::human(), false); }).id;
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        services.timers = std::make_shared<ManualUiTimers>();
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        // The workspace arrives asynchronously. Mara and Ada make the two employees waited for;
        // going on earlier would let a strip be built with no project in view.
        ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 2 && app_->currentProject(); }));
        // Tests that create chats in `app_p_` expect to see them in the strip, which holds only if
        // that project is the one in view.
        ASSERT_EQ(app_->currentProject()->id, app_p_);
    }

    // Returns only after the first read, so a test can check the lists straight away. The wait is
    // an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value; a
    // timeout is recorded and the test carries on. The caller's model holds raw pointers into the
    // fixture and, being a local of the test body, is gone before them.
    std::unique_ptr<ConversationTabsModel> strip() {
        auto tabs = std::make_unique<ConversationTabsModel>(app_.get(), office_.get());
        tabs->setEmployeeId(ada_);
        EXPECT_TRUE(waitUntil([&] { return tabs->loaded(); }));
        return tabs;
    }

    // Creates the chat in the office directly, so the app model's selection is not set as it is by
    // the strip's `newChat`. Without a title the tab reads "New chat" until a first message gives
    // it one.
    std::string chat(const std::string& project, std::optional<std::string> title = std::nullopt) {
        return office_->call([&](OfficeService& s) { return s.createChatSession(ada_, project, title).id; });
    }

    static Titles titles(const ConversationTabsModel& tabs) {
        Titles out;
        for (const auto& t : tabs.tabs()) out.push_back(t.title.toStdString());
        return out;
    }
    static Titles historyTitles(const ConversationTabsModel& tabs) {
        Titles out;
        for (const auto& h : tabs.history()) out.push_back(h.title.toStdString());
        return out;
    }
    // Joins the keys of all selected tabs with commas, so a strip with two selected tabs gives
    // "a,b" and fails a comparison with a single key. No selected tab gives an empty string.
    static std::string selectedKey(const ConversationTabsModel& tabs) {
        std::string out;
        for (const auto& t : tabs.tabs())
            if (t.selected) out += (out.empty() ? "" : ",") + t.key().toStdString();
        return out;
    }
    // Reads the selection from the app model instead of the strip. No entry for Ada means that the
    // office tab is selected, so nullopt is the expected value there.
    std::optional<std::string> chatTab() const {
        auto found = app_->chatTab().find(ada_);
        return found == app_->chatTab().end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    // Gives the title column itself, not the title shown: nullopt means that the strip derives
    // one. The session must exist, since the query's result is dereferenced.
    std::optional<std::string> storedTitle(const std::string& session) {
        return office_->read([&](Connection& c) { return Q::agentSession(c, session)->title; });
    }
    // Makes the database refuse a change of one column of agent_session.
    void refuseChangesOf(const std::string& column) {
        // The trigger aborts any UPDATE that names the column, even one that leaves its value
        // alone, and the message comes back as the statement's error. Inserts still pass, so chats
        // can be created afterwards. The column name is part of the trigger's name: different
        // columns can be refused side by side, but the same one only once per database.
        office_->write([&](Connection& c) {
            c.exec("CREATE TRIGGER refuse_" + column + " BEFORE UPDATE OF " + column +
                   " ON agent_session BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
        });
    }

    // The strip alone in a window of its own engine, over this fixture's application.
    struct StripWindow {
        // The page context goes into the engine before the component is created, since the
        // bindings run during creation and may already look for it.
        StripWindow(ConversationTabsPage& page, int height) {
            page_context::install(engine, page.app_.get());
            engine.addImportPath(QStringLiteral("qrc:/"));
            QQmlComponent component(&engine);
            // `arg` fills the lowest-numbered marker first, so the employee id goes to %1 and the
            // height to %2 although %2 stands earlier in the text.
            component.setData(QStringLiteral("import QtQuick\nimport Didid\n"
                                             "Window { width: 900; height: %2; visible: true\n"
                                             "  ConversationTabs { width: parent.width; employeeId: \"%1\" } }")
                                  .arg(QString::fromStdString(page.ada_))
                                  .arg(height)
                                  .toUtf8(),
                              QUrl(QStringLiteral("qrc:/test/ConversationTabsScene.qml")));
            // A constructor cannot use ASSERT, so a failed creation is recorded with the QML
            // errors and leaves `window` and `tabs` null. Each test that builds a StripWindow
            // therefore checks both pointers before using them.
            root.reset(component.create());
            EXPECT_TRUE(root) << component.errorString().toStdString();
            window = qobject_cast<QQuickWindow*>(root.get());
            tabs = root ? root->findChild<ConversationTabsModel*>() : nullptr;
        }
        // Declared before `root`, so that the QML objects are destroyed while their engine still
        // exists.
        QQmlEngine engine;
        std::unique_ptr<QObject> root;
        QQuickWindow* window = nullptr;
        ConversationTabsModel* tabs = nullptr;
    };

    // Members are destroyed in reverse order: the app model goes first, then the settings it was
    // built on, then the office, and the directory holding the settings file last.
    TempDir dir_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    std::string app_p_, site_, ada_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
};

// Takes one chat through its whole life: created, named, closed, reopened. Each step starts from
// the state the last one left, and the key must stay the same throughout.
TEST_F(ConversationTabsPage, NewChatIsRetitledClosedIntoHistoryAndReopenedSelected) {
    auto tabs = strip();
    EXPECT_EQ(titles(*tabs), Titles{"Office"});
    EXPECT_EQ(selectedKey(*tabs), "office");
    EXPECT_TRUE(tabs->history().empty());
    QSignalSpy resets(tabs->tabsModel(), &QAbstractItemModel::modelReset);

    // A new chat: a tab "New chat", selected.
    tabs->newChat();
    // The row and the selection are waited for together, because the id is taken from the
    // selection on the next line and dereferencing it needs an entry.
    ASSERT_TRUE(waitUntil([&] { return titles(*tabs) == Titles{"Office", "New chat"} && chatTab(); }));
    std::string id = *chatTab();
    EXPECT_EQ(tabs->tabs()[1].key().toStdString(), id);
    // Stays selected once every read after its creation has come in.
    ASSERT_TRUE(waitUntil([&] { return selectedKey(*tabs) == id; }));
    ASSERT_TRUE(office_->drain());
    EXPECT_EQ(chatTab(), id);

    // Its first message names it, in place.
    QSignalSpy removed(tabs->tabsModel(), &QAbstractItemModel::rowsRemoved);
    // The derived title keeps only the last part of a path in backticks:
    // `/home/u/p/Sources/App.swift` becomes App.swift, and the words around it stay.
    app_->conversations().chat(ada_, "Fix `/home/u/p/Sources/App.swift` now", id);
    ASSERT_TRUE(waitUntil([&] { return titles(*tabs) == Titles{"Office", "Fix App.swift now"}; }));
    // The title must change within the existing row. Removing the row and inserting it again would
    // give the same titles but be counted here.
    EXPECT_EQ(removed.count(), 0);

    // Closing it selects the office tab; the history lists it.
    tabs->close(QString::fromStdString(id));
    ASSERT_TRUE(waitUntil([&] { return titles(*tabs) == Titles{"Office"}; }));
    // The list and the selection are separate states, so the closed tab can be gone before the app
    // model's entry is dropped; each gets its own wait.
    ASSERT_TRUE(waitUntil([&] { return !chatTab(); }));
    EXPECT_EQ(selectedKey(*tabs), "office");
    ASSERT_EQ(historyTitles(*tabs), Titles{"Fix App.swift now"});
    // Only the label's start is compared, the title and the separating dot; what follows is left
    // open.
    EXPECT_TRUE(tabs->history()[0].label.startsWith(QStringLiteral("Fix App.swift now \u00b7 ")));

    // Choosing it in the history reopens and selects it.
    tabs->reopen(QString::fromStdString(tabs->history()[0].sessionId));
    ASSERT_TRUE(waitUntil([&] { return titles(*tabs) == Titles{"Office", "Fix App.swift now"}; }));
    ASSERT_TRUE(waitUntil([&] { return selectedKey(*tabs) == id; }));
    EXPECT_EQ(chatTab(), id);
    EXPECT_TRUE(tabs->history().empty());
    // The spy has been listening since before the chat was created, so this covers all the steps
    // above: rows may come, go and change, but the model is never reset.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(office_->reports.empty());
}

// Covers the three sources of a title (stored, none yet, derived from the first message), the
// order of the tabs, the length of the history and the change of project.
TEST_F(ConversationTabsPage, ListsHoldTheProjectInViewsChatsInOrderWithTheirTitles) {
    const std::string longTitle = "A stored title kept whole however long it happens to be";
    auto first = chat(app_p_, longTitle);
    auto untitled = chat(app_p_);
    auto named = chat(app_p_);
    office_->call([&](OfficeService& s) { s.humanChat(ada_, "Draft the `/srv/www/notes/launch.md` plan", named, std::nullopt); });
    std::vector<std::string> closed;
    // One chat more than the history holds. Of "closed 0" to "closed 30" the oldest falls out, so
    // the list runs from 30 down to 1.
    for (int i = 0; i < 31; ++i) {
        closed.push_back(chat(app_p_, "closed " + std::to_string(i)));
        office_->call([&](OfficeService& s) { s.archiveSession(closed.back()); });
    }
    auto elsewhere = chat(site_, "On the site");

    auto tabs = strip();
    // Open chats stand in the order of their creation after the office tab. Neither the closed
    // chats nor the one on the other project show up.
    EXPECT_EQ(titles(*tabs), (Titles{"Office", longTitle, "New chat", "Draft the launch.md plan"}));
    EXPECT_EQ(tabs->tabs()[1].help.toStdString(), longTitle);
    EXPECT_EQ(tabs->tabs()[0].help.toStdString(),
              "Ada\u2019s main conversation for this project: org work, tasks and your messages");
    EXPECT_EQ(tabs->newChatHelp().toStdString(), "New chat with Ada (Ctrl+Shift+T)");
    // The 30 most recently created closed chats, newest first.
    ASSERT_EQ(tabs->history().size(), 30u);
    EXPECT_EQ(tabs->history().front().title.toStdString(), "closed 30");
    EXPECT_EQ(tabs->history().back().title.toStdString(), "closed 1");

    // Another project in view: its chats, the office tab selected.
    app_->setChatTab(ada_, untitled);
    // A side chat has to be selected before the switch; otherwise the office tab would be selected
    // already and the check after it would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return selectedKey(*tabs) == untitled; }));
    app_->selectProject(site_);
    ASSERT_TRUE(waitUntil([&] { return titles(*tabs) == Titles{"Office", "On the site"}; }));
    EXPECT_EQ(selectedKey(*tabs), "office");
    EXPECT_TRUE(tabs->history().empty());
    EXPECT_EQ(tabs->tabs()[1].key().toStdString(), elsewhere);
    (void)first;
}

// Goes through the kinds of session id that the selection may hold. Only an open side chat of the
// project in view is kept; the others must be dropped from the app model too, not just ignored by
// the strip.
TEST_F(ConversationTabsPage, ASelectionNamingNoOpenChatHereFallsBackToTheOfficeTab) {
    auto open = chat(app_p_);
    auto closed = chat(app_p_);
    office_->call([&](OfficeService& s) { s.archiveSession(closed); });
    auto otherProject = chat(site_);
    // Inserted as a record with scope `main`, belonging to the same employee and project as the
    // open chat. This checks that the office conversation's own session does not pass for a side
    // chat.
    auto office = office_->write([&](Connection& c) {
        auto s = SessionRecord::make({.employeeId = ada_, .scope = SessionScope::main, .cwd = "/tmp", .model = "m",
                                      .projectId = app_p_});
        c.insert(s);
        return s.id;
    });
    auto tabs = strip();
    struct Case {
        const char* name;
        std::string session;
        bool kept;
    };
    for (const auto& c : std::vector<Case>{
             {"an open chat of the project in view", open, true},
             {"a closed chat", closed, false},
             {"a chat of another project", otherProject, false},
             {"the office conversation's session", office, false},
             {"no session at all", "gone", false},
         }) {
        SCOPED_TRACE(c.name);
        // Each case starts without an entry, so the kept selection of the first case cannot carry
        // over into the second.
        app_->clearChatTab(ada_);
        app_->setChatTab(ada_, c.session);
        if (c.kept) {
            ASSERT_TRUE(waitUntil([&] { return selectedKey(*tabs) == c.session; }));
            // Lets the outstanding office work finish, since a late read could still drop the
            // entry after the strip had shown it as selected.
            ASSERT_TRUE(office_->drain());
            EXPECT_EQ(chatTab(), c.session);
        } else {
            // No write follows: the strip reads again by itself.
            ASSERT_TRUE(waitUntil([&] { return !chatTab(); }, std::chrono::seconds(3)));
            EXPECT_EQ(selectedKey(*tabs), "office");
        }
    }
}

// The selection is a map keyed by employee, so changing Ada's entry must leave the others alone.
// The checks follow `select` without a wait: it takes effect before it returns.
TEST_F(ConversationTabsPage, SelectingTabsSetsAndDropsOnlyThisEmployeesEntry) {
    auto open = chat(app_p_);
    auto tabs = strip();
    app_->setChatTab("someone-else", "their-chat");
    tabs->select(QString::fromStdString(open));
    EXPECT_EQ(chatTab(), open);
    EXPECT_EQ(selectedKey(*tabs), open);
    // Selecting the office tab erases Ada's entry and does not store "office" as a session id.
    tabs->select(QStringLiteral("office"));
    EXPECT_EQ(chatTab(), std::nullopt);
    EXPECT_EQ(selectedKey(*tabs), "office");
    EXPECT_EQ(app_->chatTab().at("someone-else"), "their-chat");
    // Dropping an entry that is not there tells nobody.
    QSignalSpy changed(app_.get(), &AppModel::chatTabChanged);
    app_->clearChatTab(ada_);
    EXPECT_EQ(changed.count(), 0);
    // A tab the strip does not show is not selected by it.
    tabs->select(QStringLiteral("not-a-tab"));
    EXPECT_EQ(chatTab(), std::nullopt);
}

// The cases form one sequence, because the live state carries over from one to the next: each of
// Ada's turns is ended before another starts, or its dot would spoil the later cases. The office
// tab stands for Ada's turns elsewhere, including a session the database does not know, but not
// for a closed chat of this project.
TEST_F(ConversationTabsPage, RunningDotsLightTheirOwnTabOrTheOfficeTab) {
    auto side = chat(app_p_);
    auto closed = chat(app_p_);
    office_->call([&](OfficeService& s) { s.archiveSession(closed); });
    auto otherProject = chat(site_);
    auto tabs = strip();
    using E = LiveEvent;
    struct Case {
        const char* name;
        std::vector<LiveEvent> events;
        bool sideRunning;
        bool officeRunning;
    };
    for (const auto& c : std::vector<Case>{
             {"a side chat's turn lights only its tab", {{E::TurnStarted{ada_, side}}}, true, false},
             {"it ends", {{E::TurnEnded{ada_, side}}}, false, false},
             {"an office turn", {{E::TurnStarted{ada_, "office-session"}}}, false, true},
             {"it ends too", {{E::TurnEnded{ada_, "office-session"}}}, false, false},
             {"a chat of another project lights the office tab", {{E::TurnStarted{ada_, otherProject}}}, false, true},
             {"", {{E::TurnEnded{ada_, otherProject}}}, false, false},
             {"a closed chat of this project does not", {{E::TurnStarted{ada_, closed}}}, false, false},
             {"", {{E::TurnEnded{ada_, closed}}}, false, false},
             {"a colleague's turn does not", {{E::TurnStarted{"someone-else", "their-session"}}}, false, false},
         }) {
        SCOPED_TRACE(c.name);
        for (const auto& e : c.events) app_->liveState().handleLive(e);
        // Only the office tab and the open side chat are shown. This makes index 0 the office and
        // index 1 the side chat in the checks below, and stops the test before a missing tab is
        // indexed.
        ASSERT_EQ(tabs->tabs().size(), 2u);
        EXPECT_EQ(tabs->tabs()[0].running, c.officeRunning);
        EXPECT_EQ(tabs->tabs()[1].running, c.sideRunning);
    }
}

// Follows the stored title from none to a typed one and back to none, then checks that a cancelled
// rename and the office tab leave nothing behind.
TEST_F(ConversationTabsPage, RenameStoresTheTextAsTypedOrCancels) {
    auto id = chat(app_p_);
    office_->call([&](OfficeService& s) { s.humanChat(ada_, "Plan the launch", id, std::nullopt); });
    auto tabs = strip();
    const auto qid = QString::fromStdString(id);
    ASSERT_EQ(titles(*tabs), (Titles{"Office", "Plan the launch"}));

    // Begin: the field holds the derived title.
    tabs->beginRename(qid);
    EXPECT_EQ(tabs->renaming(), id);
    EXPECT_EQ(tabs->renameText().toStdString(), "Plan the launch");
    // The spaces and the line break at the ends are trimmed: what is stored is "Launch notes",
    // with the space between the words kept.
    tabs->setRenameText(QStringLiteral("  Launch notes \n"));
    tabs->commitRename();
    ASSERT_TRUE(waitUntil([&] { return titles(*tabs) == Titles{"Office", "Launch notes"}; }));
    // The new title can be read before the rename's own answer closes the field.
    waitUntil([&] { return !tabs->renaming(); });
    EXPECT_EQ(tabs->renaming(), std::nullopt);

    // Spaces only remove the stored title: the derived one shows again.
    tabs->beginRename(qid);
    EXPECT_EQ(tabs->renameText().toStdString(), "Launch notes");
    tabs->setRenameText(QStringLiteral("   "));
    tabs->commitRename();
    ASSERT_TRUE(waitUntil([&] { return titles(*tabs) == Titles{"Office", "Plan the launch"}; }));
    // The column must be null again, not an empty string, for the title to be derived from the
    // first message.
    EXPECT_EQ(storedTitle(id), std::nullopt);

    // Escape stores nothing.
    tabs->beginRename(qid);
    tabs->setRenameText(QStringLiteral("Never stored"));
    tabs->cancelRename();
    EXPECT_EQ(tabs->renaming(), std::nullopt);
    // Without this, a write still on its way would be missed and the check would pass too early.
    ASSERT_TRUE(office_->drain());
    EXPECT_EQ(storedTitle(id), std::nullopt);

    // The office tab is not renamed.
    tabs->beginRename(QStringLiteral("office"));
    EXPECT_EQ(tabs->renaming(), std::nullopt);
    EXPECT_TRUE(office_->reports.empty());
}

TEST_F(ConversationTabsPage, FailedWritesReachTheCeoAndARefusedRenameKeepsTheTypedText) {
    auto id = chat(app_p_);
    auto closedId = chat(app_p_);
    office_->call([&](OfficeService& s) { s.archiveSession(closedId); });
    auto tabs = strip();
    const auto qid = QString::fromStdString(id);
    // The refusals come after the setup, because archiving the second chat changes its state and
    // would be refused as well.
    refuseChangesOf("title");
    refuseChangesOf("state");

    tabs->beginRename(qid);
    tabs->setRenameText(QStringLiteral("Typed with care"));
    tabs->commitRename();
    ASSERT_TRUE(waitUntil([&] { return office_->reports.size() == 1; }));
    EXPECT_NE(office_->reports[0].find("the disk is full"), std::string::npos);
    // The field stays open with the text after the failure, so the CEO can try again without
    // typing it twice.
    EXPECT_EQ(tabs->renaming(), id);
    EXPECT_EQ(tabs->renameText().toStdString(), "Typed with care");

    tabs->close(qid);
    ASSERT_TRUE(waitUntil([&] { return office_->reports.size() == 2; }));
    ASSERT_TRUE(office_->drain());
    // The refused close leaves the tab where it was. It still reads "New chat", as the refused
    // rename stored nothing either.
    EXPECT_EQ(titles(*tabs), (Titles{"Office", "New chat"}));

    // A reopen that failed still selects the chat, and the next read drops it again.
    tabs->cancelRename();
    tabs->reopen(QString::fromStdString(closedId));
    ASSERT_TRUE(waitUntil([&] { return office_->reports.size() == 3; }));
    // The selection is set and then dropped, so the wait is for the end state: no entry and the
    // office tab selected. The chat is still closed in the database, which is why the history goes
    // on listing it.
    ASSERT_TRUE(waitUntil([&] { return !chatTab() && selectedKey(*tabs) == "office"; }, std::chrono::seconds(3)));
    EXPECT_EQ(historyTitles(*tabs), Titles{"New chat"});
}

TEST_F(ConversationTabsPage, StripDrawsTheTabsAsPlainTextAndCtrlShiftTStartsAChat) {
    // Both the tags and the bare ampersand would look different if the title were read as rich
    // text.
    const std::string markup = "<b>Bold</b> & <i>tags</i>";
    chat(app_p_, markup);
    StripWindow strip(*this, 80);
    ASSERT_TRUE(strip.window && strip.tabs);
    auto* window = strip.window;
    auto* tabs = strip.tabs;
    ASSERT_TRUE(waitUntil([&] { return tabs->tabs().size() == 2; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // Collects the visible text items whose text is exactly the one given, walking the whole item
    // tree. The type is matched by class name, and the properties are read by name, so no private
    // Qt Quick header is needed.
    auto drawn = [&](const std::string& text) {
        std::vector<QQuickItem*> out;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (item->inherits("QQuickText") && item->isVisible() &&
                item->property("text").toString().toStdString() == text)
                out.push_back(item);
            for (auto* child : item->childItems()) visit(child);
        };
        visit(window->contentItem());
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return drawn(markup).size() == 1 && drawn("Office").size() == 1; }));
    // The `text` property returns the source string in every format, so finding the markup does
    // not yet prove that it is drawn literally; the format has to be checked too.
    EXPECT_EQ(drawn(markup)[0]->property("textFormat").toInt(), int(Qt::PlainText));

    // Key shortcuts act only in an active window, so the window asks for activation before the key
    // press.
    window->requestActivate();
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return tabs->tabs().size() == 3 && chatTab(); }));
    EXPECT_EQ(tabs->tabs()[2].key().toStdString(), *chatTab());
    ASSERT_TRUE(waitUntil([&] { return drawn("New chat").size() == 1; }));
}

// The strip makes no menu with the page: a tab's menu and the history are made when they
// open, show outside text as plain text, and go when they close.
TEST_F(ConversationTabsPage, TheStripsMenusAreMadeWhenTheyOpenAndGoWhenTheyClose) {
    const std::string markup = "<b>Old</b> chat";
    const std::string old = chat(app_p_, markup);
    chat(app_p_, "Current");
    StripWindow strip(*this, 360);
    ASSERT_TRUE(strip.window && strip.tabs);
    auto* window = strip.window;
    auto* tabs = strip.tabs;
    QObject* root = strip.root.get();
    ASSERT_TRUE(waitUntil([&] { return tabs->tabs().size() == 3; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // Menus belong to the items that made them (a tab is a delegate, outside the root's children).
    auto menus = [&] {
        // A menu is a plain QObject and not a visual item, so it appears among an item's
        // `children` and not its `childItems`. The walk goes down the visual tree and looks at the
        // object children of each item.
        std::vector<QObject*> out;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            for (auto* o : item->children())
                if (o->inherits("QQuickMenu")) out.push_back(o);
            for (auto* child : item->childItems()) visit(child);
        };
        visit(window->contentItem());
        return out;
    };
    // The entries of the one open menu, as drawn.
    auto entries = [&] {
        std::vector<std::string> out;
        auto open = menus();
        // Gives an empty list unless there is exactly one menu and it has finished opening, so
        // callers can poll this until the entries are there.
        if (open.size() != 1 || !open[0]->property("opened").toBool()) return out;
        for (int i = 0; i < open[0]->property("count").toInt(); ++i) {
            QQuickItem* entry = nullptr;
            // `itemAt` is called by name through the meta-object. `entry` starts as null and stays
            // so if the call fails, and such an entry is skipped.
            QMetaObject::invokeMethod(open[0], "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
            if (!entry) continue;
            auto* text = qobject_cast<QQuickItem*>(entry->property("contentItem").value<QObject*>());
            // An entry in any other format gets the prefix "(markup) ", so comparing the strings
            // checks the text and its format at once.
            if (text && text->inherits("QQuickText"))
                out.push_back((text->property("textFormat").toInt() == int(Qt::PlainText) ? "" : "(markup) ") +
                              text->property("text").toString().toStdString());
        }
        return out;
    };
    EXPECT_TRUE(menus().empty()) << "a menu was made with the strip";

    // A tab's own menu. Until the strip's row has laid out, its tabs stand on one another, and a
    // click there taps every side chat's tab at once.
    ASSERT_TRUE(waitForRest(window));
    std::vector<QQuickItem*> shownTabs;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("conversationTab") && item->isVisible()) shownTabs.push_back(item);
        for (auto* child : item->childItems()) visit(child);
    };
    visit(window->contentItem());
    ASSERT_EQ(shownTabs.size(), 3u);
    // The order of the item tree need not be the order on screen, so the rightmost tab is found by
    // its scene position. It is a side chat, as the office tab comes first.
    auto* last = *std::max_element(shownTabs.begin(), shownTabs.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene({}).x() < b->mapToScene({}).x();
    });
    window->requestActivate();
    QTest::mouseClick(window, Qt::RightButton, {}, last->mapToScene(QPointF(last->width() / 2, last->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return entries() == std::vector<std::string>{"Rename\u2026", "Close"}; }))
        << menus().size() << " menus; " << (entries().empty() ? std::string("none") : entries()[0]);
    QTest::keyClick(window, Qt::Key_Escape);
    // An empty list means that the menu no longer belongs to any item, not merely that it is
    // hidden.
    ASSERT_TRUE(waitUntil([&] { return menus().empty(); })) << "the closed menu stayed";

    // The history, with the chat closed into it.
    tabs->close(QString::fromStdString(old));
    ASSERT_TRUE(waitUntil([&] { return tabs->tabs().size() == 2; }));
    auto* history = root->findChild<QQuickItem*>(QStringLiteral("chatHistoryButton"));
    ASSERT_TRUE(history);
    QTest::mouseClick(window, Qt::LeftButton, {}, history->mapToScene(QPointF(history->width() / 2, history->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] {
        auto shown = entries();
        // `rfind` from position 0 tests for a prefix: the label must begin with the raw title,
        // whatever follows it. An entry drawn as markup would begin with "(markup) " and fail. The
        // first entry is only counted.
        return shown.size() == 2 && shown[1].rfind(markup, 0) == 0;
    })) << "the history lists the closed chat as plain text";
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return menus().empty(); }));
}

} // namespace
} // namespace didid::test
