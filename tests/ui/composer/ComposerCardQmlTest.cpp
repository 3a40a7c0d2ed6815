// The composer card on an offscreen window over the application's model, driven by real
// key, drop and paste events: what is sent and stored, the slash and mention menus and
// their keys, plan mode and the tray.

#include "ui/UiTestSupport.h"

#include "core/query/Q.h"
#include "agent/session/LiveFeed.h"
#include "ui/app/LiveState.h"
#include "ui/composer/ChatComposer.h"
#include "ui/composer/ComposerModel.h"
#include "ui/composer/SlashMenuModel.h"
#include "ui/app/PageContext.h"
#include "ui/design/TokensQml.h"
#include "ui/shell/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace didid::test {
namespace {

// The tests put a real ComposerCard in a window and check its effects in up to three places: the
// ChatComposer and its models, the properties of QML items, and the message rows in the database.
// SetUp only prepares a company with two employees; the window, chat and root stay null until a
// test calls open(), so that call comes first. Key, drop and mouse events are handled at once, so
// model state can be checked right after them, while stored messages, toasts and some item
// properties arrive later and are polled for. The database helpers count only from the moment the
// card opened.
constexpr const char* kAttachedSentence = "(Files above are attached \u2014 read them with the Read tool.)";

struct ComposerCardWindow : WindowTest {
    ModelHarness h;
    Company company;
    Employee iris;
    Employee nora;
    std::unique_ptr<ChatComposer> chat;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    // Stays empty for the office conversation; open(true) fills it with the id of a new side chat.
    // Tests that address the session by id, as in setPlanMode(*session, false), therefore need
    // open(true).
    std::optional<std::string> session;
    // Messages to Nora before the card opened (her hiring's own).
    size_t before = 0;

    void SetUp() override {
        // Motion is switched off before a scene exists, so the card is created without it.
        MotionSingleton::instance().setEnabled(false);
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        // The snapshot follows the database with a delay; without this wait the loop below could
        // leave iris or nora blank.
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2; }));
        // Whoever is not named Iris Chen becomes nora, which is only unambiguous because the
        // snapshot holds exactly two employees.
        for (const auto& e : h->snap().employees) (e.name == "Iris Chen" ? iris : nora) = e;
    }

    // Takes down what open() built in reverse order: the window, then its engine, then the chat.
    // The QML scene holds a plain pointer to the chat, so the chat has to outlive it. The guard
    // covers a test that ended before open() made an engine.
    void TearDown() override {
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
        chat.reset();
    }

    // The card for a chat with Nora (in a side chat when `withSession`), its field focused.
    void open(bool withSession) {
        if (withSession)
            session = h.call([&](OfficeService& s) { return s.createChatSession(nora.id, std::nullopt, std::nullopt).id; });
        // Counted before the card exists, so whatever the card sends lies beyond this index in the
        // same ordered query.
        before = storedSinceHire().size();
        chat = std::make_unique<ChatComposer>(h.model(), nora, session);
        engine = std::make_unique<QQmlEngine>();
        page_context::install(*engine, &h.model());
        // The import path has to be known before setData, which resolves the imports of the
        // source.
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { id: win; width: 900; height: 700; visible: true\n"
                          "  required property ChatComposer chat\n"
                          "  ComposerCard { objectName: \"card\"; width: parent.width; anchors.bottom: parent.bottom;"
                          " chat: win.chat }\n}\n",
                          QUrl(QStringLiteral("qrc:/ComposerCardTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The window declares chat as a required property, so it has to be given at creation;
        // setting it afterwards would be too late and creation would fail.
        root.reset(component.createWithInitialProperties({{"chat", QVariant::fromValue(chat.get())}}));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // Focus is asked for on the model and reaches the field through the card. Key clicks go to
        // the window's focus item, so a test that typed before the field had active focus would
        // lose its first characters.
        composer().setFocused(true);
        ASSERT_TRUE(waitUntil([&] { return field() && field()->hasActiveFocus(); }));
    }

    ComposerModel& composer() { return *chat->composer(); }
    QQuickItem* item(const char* name) { return root->findChild<QQuickItem*>(QString::fromLatin1(name)); }
    QQuickItem* field() { return item("composerField"); }
    // Sends one key click per byte, so the text has to be plain ASCII. Line breaks go through
    // press(), since Return alone sends the message.
    void type(const std::string& text) {
        for (char c : text) QTest::keyClick(window, c);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(window, key, mods); }

    // The bodies of the CEO's messages to Nora since the card opened, oldest first.
    std::vector<std::string> stored() {
        auto all = storedSinceHire();
        // The min keeps the start iterator inside the vector should the query return fewer rows
        // than were counted at opening.
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()};
    }
    // The first body stored since the card opened that `matches`, waiting for it a while.
    std::optional<std::string> storedOne(const std::function<bool(const std::string&)>& matches) {
        std::optional<std::string> found;
        // The result of the wait can be dropped: after a timeout `found` is still empty, and the
        // caller's assertion fails on that.
        waitUntil([&] {
            for (const auto& body : stored())
                if (matches(body)) found = body;
            return found.has_value();
        });
        return found;
    }
    // No body stored since the card opened starts with "/" (the office's own notes never do),
    // once every send begun has been stored.
    bool noSlashStored() {
        // A timeout counts as failure; otherwise a slow send could be missed and the check would
        // pass on an incomplete list.
        if (!waitForOfficeCalls()) return false;
        for (const auto& body : stored())
            if (body.starts_with("/")) return false;
        return true;
    }
    std::vector<std::string> storedSinceHire() {
        // A null fromId marks the office's own notes as well as the CEO's messages, so callers
        // look for a body by its content and don't rely on the number of rows. The rowid keeps
        // insertion order among rows with the same createdAt.
        return h.read([&](Connection& c) {
            std::vector<std::string> out;
            c.each("SELECT bodyMD FROM message WHERE toId = ? AND fromId IS NULL ORDER BY createdAt, rowid",
                   dbArgs(nora.id), [&](const Row& row) { out.push_back(std::get<std::string>(row.columns()[0].second)); });
            return out;
        });
    }
};

TEST_F(ComposerCardWindow, EnterSendsShiftEnterBreaksTheLineAndKeypadEnterSendsToo) {
    open(false);
    type("Hello Nora");
    press(Qt::Key_Return);
    ASSERT_TRUE(storedOne([](const std::string& b) { return b == "Hello Nora"; }));
    // The row can be visible before the composer has finished its send, so the emptied draft is
    // checked only once sending() is false.
    ASSERT_TRUE(waitUntil([&] { return !composer().sending(); }));
    EXPECT_EQ(composer().draft(), "");
    EXPECT_EQ(field()->property("text").toString(), "");

    type("one");
    press(Qt::Key_Return, Qt::ShiftModifier);
    type("two");
    EXPECT_EQ(composer().draft(), "one\ntwo");
    // Qt reports the keypad's key as Key_Enter, a different code from Key_Return, so it needs its
    // own check.
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(storedOne([](const std::string& b) { return b == "one\ntwo"; }));
}

TEST_F(ComposerCardWindow, SlashOpensTheMenuAndItsKeysMoveCompleteAndClear) {
    open(false);
    auto* menu = item("slashMenu");
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->isVisible());
    type("/");
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    auto names = chat->slash()->rowNames();
    // Guards the iterator range below. Only the first seven names and their order are fixed;
    // further rows may follow them.
    ASSERT_GE(names.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
              (std::vector<std::string>{"plan", "model", "effort", "fast", "new", "stop", "terminal"}));

    // Up stays on the first row; Down moves, Up comes back one.
    press(Qt::Key_Up);
    EXPECT_EQ(chat->slash()->selected(), 0);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    // From row 0 the two Downs lead to 1 and 2, and Up returns to 1, which is "model" in the list
    // above. That is the name Tab completes next.
    EXPECT_EQ(chat->slash()->selected(), 1);
    EXPECT_EQ(composer().draft(), "/");
    // Tab completes the highlighted name and a space, which closes the menu.
    press(Qt::Key_Tab);
    EXPECT_EQ(composer().draft(), "/model ");
    EXPECT_EQ(field()->property("text").toString(), "/model ");
    ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));

    // Escape with the menu open empties the draft; with no menu it is left to others.
    press(Qt::Key_Backspace);
    // The draft was "/model " with a trailing space: the first Backspace removes the space, the
    // second the "l". Without a space the text is a command name being typed again, so the menu
    // returns.
    press(Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); })); // "/mode" offers "model"
    press(Qt::Key_Escape);
    EXPECT_EQ(composer().draft(), "");
    ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
    EXPECT_TRUE(noSlashStored());
}

TEST_F(ComposerCardWindow, ModelSonnetAndEnterSwitchesTheModelAndSaysSo) {
    open(false);
    // The space after the command name has closed the menu, so Return here runs the whole line as
    // a command with "sonnet" as its argument.
    type("/model sonnet");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const auto& toasts = h->notices().toasts();
        return !toasts.empty() && toasts.back().title == "Nora is on Sonnet 5.5";
    }));
    EXPECT_EQ(h->notices().toasts().back().body, "From their next turn.");
    EXPECT_EQ(composer().draft(), "");
    auto model = h.read([&](Connection& c) {
        return c.scalar<std::string>("SELECT model FROM employee WHERE id = ?", dbArgs(nora.id));
    });
    // The toast alone would not prove the switch; the employee's row has to hold the full model id
    // that "sonnet" was resolved to. A missing row gives an empty optional and fails the
    // comparison too.
    EXPECT_EQ(model, std::optional<std::string>("divozo-sonnet-5-5"));
    EXPECT_TRUE(noSlashStored());
}

TEST_F(ComposerCardWindow, AMentionIsCompletedByTabAndEscapeClosesItsMenu) {
    open(false);
    auto* menu = item("mentionMenu");
    ASSERT_TRUE(menu);
    type("Pair with @Ir");
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    press(Qt::Key_Tab);
    // Completion replaces the typed "@Ir" as a whole and adds a space, which ends the word and so
    // closes the menu.
    EXPECT_EQ(composer().draft(), "Pair with @Iris Chen ");
    EXPECT_EQ(field()->property("text").toString(), "Pair with @Iris Chen ");
    ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));

    // Escape closes the menu of the word being typed, and it stays closed while it goes on.
    type("and @n");
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
    type("o");
    EXPECT_FALSE(composer().mentionOpen());
    // Tab then belongs to the field: nothing is completed.
    EXPECT_EQ(composer().draft(), "Pair with @Iris Chen and @no");
}

TEST_F(ComposerCardWindow, ShiftTabTogglesPlanModeOfTheConversation) {
    // Plan mode is kept per session id, so the test needs a side chat; the office conversation
    // opened by open(false) has no session to switch.
    open(true);
    EXPECT_FALSE(chat->planOn());
    EXPECT_EQ(field()->property("placeholderText").toString(), "Message Nora\u2026");
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(chat->planOn());
    EXPECT_EQ(field()->property("placeholderText").toString(), "Describe what Nora should plan\u2026");
    EXPECT_EQ(item("composerPlan")->property("text").toString(), "Plan mode");
    EXPECT_EQ(composer().draft(), "");
    // The stripes are made with plan mode and go with it.
    auto stripes = [&] { return item("composerPlanStripes")->property("item").value<QQuickItem*>(); };
    ASSERT_TRUE(waitUntil([&] { return stripes() && stripes()->isVisible(); }));
    // Switched off in the live state and not by a key, which shows that the card follows the state
    // itself.
    h->liveState().setPlanMode(*session, false);
    EXPECT_TRUE(waitUntil([&] { return stripes() == nullptr; }));
}

TEST_F(ComposerCardWindow, ShiftTabWithoutAConversationIsSwallowedAndChangesNothing) {
    open(false);
    type("x");
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(chat->planOn());
    // The draft still being "x" shows that the key press put no tab or other character into the
    // field.
    EXPECT_EQ(composer().draft(), "x");
    EXPECT_TRUE(h->liveState().live().planMode.empty());
}

TEST_F(ComposerCardWindow, ADroppedFileIsAttachedAndSentAsItsStoredPath) {
    open(false);
    writeFile(h.dir().path() / "brief.txt", "read me");
    auto* card = item("composerCard");
    ASSERT_TRUE(card);
    // The events go to the window, so the card's centre has to be given in scene coordinates.
    QPointF at = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString((h.dir().path() / "brief.txt").string())),
                  QUrl(QStringLiteral("https://example.com/page.html"))});
    // The enter event has to precede the drop, because Qt Quick delivers a drop to the item that
    // accepted the drag. The mime data is only pointed to by both events and must live until the
    // second has been handled.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    EXPECT_TRUE(card->property("dropTargeted").toBool());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    // Only the local file goes into the tray.
    ASSERT_EQ(composer().attachments().size(), 1u);
    EXPECT_FALSE(card->property("dropTargeted").toBool());
    auto* tray = item("composerTray");
    ASSERT_TRUE(tray);
    EXPECT_TRUE(waitUntil([&] { return tray->isVisible(); }));

    // The draft is empty here: an attachment alone is enough to send.
    press(Qt::Key_Return);
    auto sent = storedOne([](const std::string& b) { return b.starts_with("`"); });
    ASSERT_TRUE(sent);
    const auto body = *sent;
    // The search starts at 1 to skip the opening backtick. For "`/a/b`" the closing one is at 5,
    // so the path is the 4 characters from index 1.
    auto close = body.find('`', 1);
    ASSERT_NE(close, std::string::npos);
    const auto path = body.substr(1, close - 1);
    EXPECT_EQ(body, "`" + path + "`\n\n" + kAttachedSentence);
    // The source file lies directly in the harness's directory, so a path ending in /attachments/
    // shows that the message names the stored file and not the one dropped.
    EXPECT_TRUE(path.ends_with("/attachments/brief.txt")) << path;
    EXPECT_EQ(readFile(path), "read me");
    EXPECT_TRUE(composer().attachments().empty());
}

TEST_F(ComposerCardWindow, CtrlVAttachesCopiedFilesAndLeavesTextToTheField) {
    open(false);
    writeFile(h.dir().path() / "a.txt", "a");
    const auto file = QUrl::fromLocalFile(QString::fromStdString((h.dir().path() / "a.txt").string()));
    struct Case {
        const char* name;
        bool files;
        Qt::KeyboardModifiers mods;
        size_t tray;
        std::string draft;
    };
    const Case cases[] = {
        {"files, Ctrl+V", true, Qt::ControlModifier, 1, ""},
        {"text, Ctrl+V", false, Qt::ControlModifier, 0, "pasted words"},
        {"files, Ctrl+Shift+V", true, Qt::ControlModifier | Qt::ShiftModifier, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        composer().setDraft("");
        // The cases share one composer, so the tray is emptied before each. The loop runs over a
        // copy because removeAttachment changes the list.
        auto tray = composer().attachments();
        for (const auto& f : tray) composer().removeAttachment(QString::fromStdString(f.string()));
        // The clipboard takes ownership of the mime data, so each case makes a new object and does
        // not delete it.
        auto* mime = new QMimeData;
        if (c.files)
            mime->setUrls({file});
        else
            mime->setText(QStringLiteral("pasted words"));
        QGuiApplication::clipboard()->setMimeData(mime);
        QTest::keyClick(window, Qt::Key_V, c.mods);
        EXPECT_EQ(composer().attachments().size(), c.tray);
        EXPECT_EQ(composer().draft(), c.draft);
    }
}

TEST_F(ComposerCardWindow, ASecondPlanSwitchWaitsForTheFirstToBeTold) {
    open(true);
    // Both presses come before the first switch could be told to the agent.
    ASSERT_TRUE(chat->key(Qt::Key_Backtab, Qt::ShiftModifier));
    // key() returns true although nothing is switched: the press is still consumed. Had it
    // toggled, plan mode would be off again in the next check.
    ASSERT_TRUE(chat->key(Qt::Key_Backtab, Qt::ShiftModifier));
    EXPECT_TRUE(chat->planOn());
    // Once told (or refused and put back), a press switches again; until then presses do
    // nothing, however long the telling takes.
    EXPECT_TRUE(waitUntil([&] {
        // Compares the state around each press instead of expecting a fixed value, since a refused
        // first switch is put back and the next press may then turn plan mode on or off. Polling
        // stops at the first press that has an effect.
        const bool before = chat->planOn();
        chat->key(Qt::Key_Backtab, Qt::ShiftModifier);
        return chat->planOn() != before;
    }));
}

TEST_F(ComposerCardWindow, TheStatusLineSaysWhatTheConversationIsDoing) {
    open(true);
    auto* line = item("composerStatusText");
    auto* stop = item("composerStop");
    ASSERT_TRUE(line && stop);
    const auto sid = session;
    auto agent = [&](const char* task, std::optional<std::string> kind) {
        SubagentEvent e;
        e.taskId = task;
        // The markup in the description goes with the PlainText check below: in that format Qt
        // shows tags as they are written.
        e.description = std::string("<b>Survey</b> ") + task;
        e.kind = std::move(kind);
        return LiveEvent{LiveEvent::Subagent{nora.id, *sid, e}};
    };
    struct Step {
        const char* name;
        std::optional<LiveEvent> event;
        std::string text;
        QString agents;
        bool stopShown;
    };
    // The steps build on each other and have to run in this order. Sub-agents t1 and t2 bring the
    // count to 1 and 2, an unset kind counting as local, and t3 leaves it at 2. The ellipsis goes
    // once sub-agents are listed after the text. Ending the turn clears the count without any
    // event for the sub-agents themselves.
    const Step steps[] = {
        {"a turn starts", LiveEvent{LiveEvent::TurnStarted{nora.id, *sid}}, "Nora is working\u2026", "", true},
        {"one sub-agent", agent("t1", "local_agent"), "Nora is working", "1 sub-agent running", true},
        {"a second, kind unset", agent("t2", std::nullopt), "Nora is working", "2 sub-agents running", true},
        {"another kind is not counted", agent("t3", "remote_agent"), "Nora is working", "2 sub-agents running", true},
        {"the turn ends", LiveEvent{LiveEvent::TurnEnded{nora.id, *sid}}, "", "", false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        h->liveState().handleLive(*step.event);
        EXPECT_EQ(chat->statusText().toStdString(), step.text);
        EXPECT_EQ(chat->agentsText(), step.agents);
        EXPECT_TRUE(waitUntil([&] { return stop->isVisible() == step.stopShown; }));
        if (!step.text.empty()) {
            EXPECT_TRUE(waitUntil([&] { return line->property("text").toString().toStdString() == step.text; }));
            EXPECT_EQ(line->property("textFormat").toInt(), int(Qt::PlainText));
        }
    }

    // Waiting on the CEO with nothing to answer in the inbox: the line opens the inbox.
    // Written again while it does not show: under load a status write of the harness's own
    // office, queued before this one, has been seen to land after it.
    bool waiting = false;
    // At most five writes with up to two seconds of waiting after each, so a real failure ends
    // after about ten seconds.
    for (int attempt = 0; attempt < 5 && !waiting; ++attempt) {
        h.write([&](Connection& c) {
            c.execute("UPDATE employee SET status = 'waitingOnHuman' WHERE id = ?", dbArgs(nora.id));
        });
        waiting = waitUntil([&] { return chat->statusKind() == "waitingInbox"; }, std::chrono::seconds(2));
    }
    ASSERT_TRUE(waiting);
    EXPECT_EQ(chat->statusText().toStdString(), "Nora is waiting on you \u2014 open Inbox");
    ASSERT_TRUE(waitUntil([&] { return line->isVisible(); }));
    // Clicks ten pixels from the line's left edge, where the text begins, converted to scene
    // coordinates for the window.
    QTest::mouseClick(window, Qt::LeftButton, {}, line->mapToScene(QPointF(10, line->height() / 2)).toPoint());
    EXPECT_TRUE(waitUntil([&] { return h->navigation().route().text() == "inbox"; }));
    // A running turn wins over waiting.
    h->liveState().handleLive(LiveEvent{LiveEvent::TurnStarted{nora.id, *sid}});
    // The test has not reset the waitingOnHuman status, so this checks which of the two takes
    // precedence.
    EXPECT_EQ(chat->statusText().toStdString(), "Nora is working\u2026");
}

} // namespace
} // namespace didid::test
