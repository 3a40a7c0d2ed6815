// The inbox's detail pane alone in an offscreen window over the application's model,
// answered with real clicks and keys: a permission once and always, a question by its
// option, a hire request, and a report's reply and "Done" (also when the reply fails);
// and the deliverables' Copy and Open.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "core/model/Grant.h"
#include "core/model/Message.h"
#include "core/paths/Paths.h"
#include "core/query/Q.h"
#include "ui/app/Notices.h"
#include "ui/model/OfficeContext.h"
#include "ui/app/PageContext.h"
#include "ui/design/TokensQml.h"
#include "ui/inbox/InboxDetailModel.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

namespace didid::test {
namespace {

// These tests drive the detail pane as a user would and then check the effect in the database.
// `raise` stores an item through the office service, `open` loads a QML window showing it, and
// clicks or keys sent to that window answer it. The outcome is read back from stored rows, the
// pane's own items, the `answered` signal and the toasts. Since these change at different moments,
// the tests wait for a condition before checking what follows from it. An item must be raised
// before it is opened, and the lookup helpers search the window opened last.
struct InboxDetailWindow : didid::test::WindowTest {
    ModelHarness h;
    Company company;
    // Filled in from the snapshot during `SetUp`. Items made by `raise` come from her, so the
    // expected texts say "Iris".
    Employee iris;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    // Does not own the window: it points at the same object as `root`.
    QQuickWindow* window = nullptr;
    // Created anew by every `open`, so its count covers only the item opened last.
    std::unique_ptr<QSignalSpy> answered;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        // The snapshot is filled some time after the workspace is entered. Both employees must be
        // there before the loop below can find Iris.
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2; }));
        for (const auto& e : h->snap().employees)
            if (e.name == "Iris Chen") iris = e;
    }
    void TearDown() override {
        // The order matters: the spy watches an item of the scene, and the scene needs its engine
        // while it is taken down. The engine is still null if a test ended before `open`.
        answered.reset();
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    // Returns the item as the service stored it; its id is what `open` and `stored` need.
    InboxItem raise(InboxKind kind, std::string title, std::string body, InboxPayload payload = {}) {
        NewInboxItem n;
        n.company = company.id;
        n.kind = kind;
        n.from = iris.id;
        n.title = std::move(title);
        n.body = std::move(body);
        n.payload = std::move(payload);
        return h.call([&](OfficeService& s) { return s.createInboxItem(n); });
    }

    // The pane for one item, with Ctrl+Return taken by the host as the inbox page does.
    void open(const std::string& itemId) {
        engine = std::make_unique<QQmlEngine>();
        // Done before the component is created, so the pane can reach the application's model as
        // soon as its bindings are first evaluated.
        page_context::install(*engine, &h.model());
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { id: win; width: 900; height: 1000; visible: true\n"
                          "  required property string item\n"
                          "  InboxDetail { id: pane; objectName: \"detail\"; anchors.fill: parent; itemId: win.item }\n"
                          "  Shortcut { sequences: [\"Ctrl+Return\", \"Ctrl+Enter\"]; onActivated: pane.pressPrimary() }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/InboxDetailTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // `item` is a required property, so its value has to be given at creation; setting it
        // afterwards would be too late and creation would fail.
        root.reset(component.createWithInitialProperties({{"item", QString::fromStdString(itemId)}}));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        // Keyboard focus and the `Shortcut` above depend on the window being active.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The lookup returns a plain `QQuickItem`, which has no `answered` member to point to, so
        // the signal is named by its text signature.
        answered = std::make_unique<QSignalSpy>(item("detail"), SIGNAL(answered(QString)));
        // Which title item appears depends on the item: a permission for a tool uses the split
        // title with "inboxTitleLead", others use "inboxTitle".
        ASSERT_TRUE(waitUntil([&] { return model().found() && (shown("inboxTitle") || shown("inboxTitleLead")); }));
    }

    // Valid only after `open` has succeeded, since the property is read from the pane and
    // dereferenced directly.
    InboxDetailModel& model() { return *qvariant_cast<InboxDetailModel*>(item("detail")->property("model")); }
    // Searches depth first and returns the first visible match. A hidden item is never returned,
    // so a null result means absent or not visible, which is exactly what `shown` reports.
    static QQuickItem* below(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        if (from->objectName() == name && from->isVisible()) return from;
        for (auto* child : from->childItems())
            if (auto* found = below(child, name)) return found;
        return nullptr;
    }
    QQuickItem* item(const QString& name) { return below(window ? window->contentItem() : nullptr, name); }
    QQuickItem* item(const char* name) { return item(QString::fromLatin1(name)); }
    bool shown(const char* name) { return item(name) != nullptr; }
    // A missing item gives an empty string, so a comparison with expected text fails with a
    // readable message and `waitUntil` can poll before the item exists.
    QString text(const char* name) {
        auto* i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    void click(QQuickItem* i) { didid::test::click(window, i); }
    void click(const char* name) { click(item(name)); }
    void type(const std::string& text) {
        for (char c : text) {
            // A line break is sent as the Return key, the way a user would enter it.
            if (c == '\n')
                QTest::keyClick(window, Qt::Key_Return);
            else
                QTest::keyClick(window, c);
        }
    }
    // Types into the note field after a click on the decision bar (not on the field).
    void typeNote(const std::string& text) {
        auto* bar = item("inboxDecisionBar");
        ASSERT_TRUE(bar);
        // Aims at the middle of the bar, three pixels above its lower edge. The click has to land
        // on the bar itself, because the point is that the bar passes the focus on to the note
        // field.
        didid::test::click(window, QPointF(bar->mapToScene(QPointF(bar->width() / 2, bar->height() - 3)).toPoint()));
        ASSERT_TRUE(waitUntil([&] { return item("inboxNote") && item("inboxNote")->hasActiveFocus(); }));
        type(text);
    }
    // Reaches the pane through the host window's `Shortcut`, which calls `pressPrimary`; what that
    // does depends on the item's kind and note.
    void ctrlReturn() { QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier); }

    // Reads the database row and not the snapshot, so it shows what was really saved. The id must
    // exist, since the result is dereferenced.
    InboxItem stored(const std::string& id) {
        return h.read([&](Connection& c) { return *Q::byId<InboxItem>(c, id); });
    }
    // True for any outcome, so tests check the exact status separately.
    bool resolved(const std::string& id) { return stored(id).status != InboxStatus::open; }
    std::vector<ApprovalGrant> grants() {
        return h.read([&](Connection& c) { return c.fetchAll<ApprovalGrant>("SELECT * FROM approval_grant", {}); });
    }
    // The body must match exactly, so a reply stored with a stray space or line break would not be
    // found.
    std::vector<Message> messagesTo(const std::string& id, const std::string& body) {
        return h.read([&](Connection& c) {
            return c.fetchAll<Message>("SELECT * FROM message WHERE toId = ? AND bodyMD = ?", {id, body});
        });
    }
    size_t toasts() { return h->notices().toasts().size(); }
};

TEST_F(InboxDetailWindow, PermissionAnswersOnceByKeyAndAlwaysByClick) {
    InboxPayload p;
    p.toolName = "Bash";
    // The markup in the command must be shown as literal characters; the code block is compared
    // with the tags still in it.
    p.toolInputJSON = R"({"command":"git push origin <b>fix</b>","description":"Push the fix"})";
    auto once = raise(InboxKind::permission, "Iris wants to use Bash", "Pushing so CI runs.", p);
    open(once.id);
    EXPECT_EQ(text("inboxTitleLead"), QStringLiteral("Iris wants to use "));
    EXPECT_EQ(text("inboxToolName"), QStringLiteral("Bash"));
    auto* code = item("inboxCodeBlock");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->property("text").toString(), QStringLiteral("git push origin <b>fix</b>\n\n# Push the fix"));
    EXPECT_EQ(item("inboxNote")->property("placeholderText").toString(), QStringLiteral("Note for Iris (optional)"));
    ASSERT_TRUE(shown("inboxButton_deny") && shown("inboxButton_alwaysAllow") && shown("inboxButton_approveOnce"));

    // For a permission the primary action is to approve once, which the grant's scope confirms
    // further down.
    ctrlReturn();
    ASSERT_TRUE(waitUntil([&] { return resolved(once.id); }));
    EXPECT_EQ(stored(once.id).status, InboxStatus::approved);
    ASSERT_TRUE(waitUntil([&] { return answered->count() == 1; }));
    EXPECT_EQ(answered->at(0).at(0).toString(), QString::fromStdString(once.id));
    // The resolved item shows how it ended, and takes no second answer.
    ASSERT_TRUE(waitUntil([&] { return shown("inboxResolution"); }));
    EXPECT_EQ(text("inboxStatusWord"), QStringLiteral("Approved"));
    EXPECT_FALSE(shown("inboxDecisionBar"));
    auto g = grants();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].scope, GrantScope::once);

    auto always = raise(InboxKind::permission, "Iris wants to use Bash", "", p);
    open(always.id);
    // An empty body leaves only the code block.
    EXPECT_FALSE(shown("inboxBody"));
    // The outer spaces and the final Return are there to be trimmed: the stored response must be
    // "fine by me".
    typeNote("  fine by me \n");
    click("inboxButton_alwaysAllow");
    ASSERT_TRUE(waitUntil([&] { return resolved(always.id); }));
    auto answer = stored(always.id);
    EXPECT_EQ(answer.status, InboxStatus::approved);
    EXPECT_EQ(answer.responseMD, std::optional<std::string>("fine by me"));
    // The resolution shows the note it was answered with, and when.
    ASSERT_TRUE(waitUntil([&] { return shown("inboxResponse"); }));
    EXPECT_EQ(text("inboxResponse"), QStringLiteral("fine by me"));
    EXPECT_FALSE(model().respondedText().isEmpty());
    g = grants();
    // One grant is left from the first answer and one comes from this one. The new grant covers
    // the tool "Bash" as a whole, not the single command, and only for Iris.
    ASSERT_EQ(g.size(), 2u);
    EXPECT_TRUE(std::any_of(g.begin(), g.end(), [&](const ApprovalGrant& x) {
        return x.scope == GrantScope::forever && x.toolPattern == "Bash" && x.employeeId == iris.id;
    }));
}

TEST_F(InboxDetailWindow, AQuestionIsAnsweredByItsOptionAndThenShowsItDisabled) {
    InboxPayload p;
    p.options = std::vector<std::string>{"Yes, a free tier", "No \u2014 14-day trial only"};
    // Longer than the option it begins with, and it still has to mark option 1 and leave option 0
    // unmarked.
    p.recommendation = "No \u2014 14-day trial only, it converts better";
    auto q = raise(InboxKind::question, "Should we offer a free tier?", "Pricing page copy waits on this.", p);
    open(q.id);
    EXPECT_EQ(text("inboxOptionsLabel"), QStringLiteral("Pick an answer"));
    EXPECT_TRUE(item("inboxOption_1")->property("recommended").toBool());
    EXPECT_FALSE(item("inboxOption_0")->property("recommended").toBool());
    // Ctrl+Return does nothing while "Send answer" has no text to send.
    ctrlReturn();
    // There is no change to wait for when nothing should happen. Pending work is drained first, so
    // that an answer sent by mistake would already be visible in the check that follows.
    ASSERT_TRUE(h.drain());
    EXPECT_FALSE(resolved(q.id));

    click("inboxOption_1");
    ASSERT_TRUE(waitUntil([&] { return resolved(q.id); }));
    auto answer = stored(q.id);
    EXPECT_EQ(answer.status, InboxStatus::answered);
    // The response is the option's own text, without the extra words of the recommendation.
    EXPECT_EQ(answer.responseMD, std::optional<std::string>("No \u2014 14-day trial only"));
    ASSERT_TRUE(waitUntil([&] { return text("inboxOptionsLabel") == QStringLiteral("Options"); }));
    EXPECT_FALSE(item("inboxOption_0")->property("enabled").toBool());
    // The answer's own end may come after the stored row shows.
    EXPECT_TRUE(waitUntil([&] { return answered->count() == 1; }));
    // A click on a resolved option sends nothing more.
    click("inboxOption_0");
    ASSERT_TRUE(h.drain());
    EXPECT_EQ(stored(q.id).responseMD, std::optional<std::string>("No \u2014 14-day trial only"));
    EXPECT_EQ(answered->count(), 1);
}

TEST_F(InboxDetailWindow, AHireRequestShowsTheProposedHireAndHires) {
    HireDraft d;
    d.title = "QA Engineer";
    d.name = std::string("Quinn Avery");
    d.roleTemplateId = std::string("software-engineer");
    d.justification = "Releases slip on manual testing.";
    // Made through `hireRequest` instead of `raise`, with the chief of staff as the caller. That
    // is why the quote's label names Nora and not Iris.
    auto request =
        h.call([&](OfficeService& s) { return s.hireRequest(Caller::employee(*company.chiefOfStaffId), d); });
    open(request.id);
    EXPECT_EQ(text("hireCardName"), QStringLiteral("Quinn Avery"));
    ASSERT_TRUE(shown("inboxQuote"));
    EXPECT_EQ(item("inboxQuote")->property("label").toString(), QStringLiteral("Why Nora is proposing them"));
    click("inboxButton_hire");
    // The new employee, the resolved item and the `answered` signal can each show up at a
    // different moment, so each has its own wait.
    ASSERT_TRUE(waitUntil([&] {
        const auto& people = h->snap().employees;
        return std::any_of(people.begin(), people.end(), [](const Employee& e) { return e.name == "Quinn Avery"; });
    }));
    ASSERT_TRUE(waitUntil([&] { return resolved(request.id); }));
    ASSERT_TRUE(waitUntil([&] { return answered->count() == 1; }));
    EXPECT_EQ(h->notices().toasts().back().title, "Quinn Avery joined the team");
}

TEST_F(InboxDetailWindow, AReportTakesAReplyAndDoneAndKeepsANoteThatFailedToGo) {
    auto report = raise(InboxKind::report, "Daily brief", "All green.");
    open(report.id);
    // With an empty note there is no reply to send, so the button stays hidden until something is
    // typed.
    EXPECT_FALSE(shown("inboxButton_sendReply"));
    typeNote("Thanks\n");
    ASSERT_TRUE(shown("inboxButton_sendReply"));
    click("inboxButton_sendReply");
    ASSERT_TRUE(waitUntil([&] { return messagesTo(iris.id, "Thanks").size() == 1; }));
    // The note is cleared once the reply has gone; the failing reply below must leave it in place.
    ASSERT_TRUE(waitUntil([&] { return model().note().isEmpty(); }));
    EXPECT_EQ(answered->count(), 1);

    // The next reply cannot be stored: the note stays in the field and the item open.
    auto second = raise(InboxKind::report, "Weekly numbers", "Up 4%.");
    // The trigger makes every insert into the message table fail, so the answer breaks off inside
    // the database while the rest of the application runs normally.
    h.write([](Connection& c) {
        c.execute("CREATE TRIGGER refuse_messages BEFORE INSERT ON message BEGIN SELECT RAISE(ABORT, 'refused by the "
                  "test'); END");
    });
    open(second.id);
    // Earlier steps may have left toasts behind, so the test waits for the number to grow rather
    // than for a toast to exist.
    const size_t before = toasts();
    typeNote("Great work");
    ctrlReturn();
    ASSERT_TRUE(waitUntil([&] { return toasts() > before; }));
    EXPECT_EQ(h->notices().toasts().back().title, "Couldn't do that");
    // The toast may appear before the model has finished, so the state left behind is checked only
    // once it is no longer busy.
    ASSERT_TRUE(waitUntil([&] { return !model().busy(); }));
    EXPECT_EQ(item("inboxNote")->property("text").toString(), QStringLiteral("Great work"));
    // The report must not be closed when its reply could not be stored, or the note would be lost
    // to the sender.
    EXPECT_EQ(stored(second.id).status, InboxStatus::open);
    EXPECT_EQ(answered->count(), 0);

    // Once messages go again, Done sends the kept note and closes the report.
    h.write([](Connection& c) { c.execute("DROP TRIGGER refuse_messages"); });
    // Nothing is typed again: the text kept in the field is what goes out. Finding exactly one
    // such message afterwards shows that the failed attempt left none behind.
    ctrlReturn();
    ASSERT_TRUE(waitUntil([&] { return resolved(second.id); }));
    EXPECT_EQ(stored(second.id).responseMD, std::optional<std::string>("Great work"));
    EXPECT_EQ(messagesTo(iris.id, "Great work").size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return answered->count() == 1; }));
}

TEST_F(InboxDetailWindow, DeliverablesCopyAndOpenOnlyWhatIsSafe) {
    namespace fs = std::filesystem;
    // The files go into the company's own folder, where paths are allowed to open; elsewhere even
    // brief.md would get no Open button.
    fs::path folder = h->office()->paths().companyDir(company.slug);
    fs::create_directories(folder);
    std::ofstream(folder / "brief.md") << "# Brief";
    std::ofstream(folder / "run.sh") << "echo hi";
    fs::permissions(folder / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
    InboxPayload p;
    // The position in this list becomes the number at the end of the button names: 0 is the
    // document, 1 the script and 2 the web address.
    p.deliverables = std::vector<std::string>{"`" + (folder / "brief.md").string() + "`", (folder / "run.sh").string(),
                                              "https://example.com/launch"};
    auto report = raise(InboxKind::report, "Launch brief <i>ready</i>", "Files attached.", p);
    open(report.id);
    EXPECT_EQ(text("inboxTitle"), QStringLiteral("Launch brief <i>ready</i>"));
    EXPECT_EQ(item("inboxTitle")->property("textFormat").toInt(), int(Qt::PlainText));
    // The web address opens at once; the paths once their files were looked at, off the GUI thread.
    ASSERT_TRUE(shown("inboxDeliverableOpen_2"));
    ASSERT_TRUE(waitUntil([&] { return shown("inboxDeliverableOpen_0"); }));
    EXPECT_FALSE(shown("inboxDeliverableOpen_1"));

    click("inboxDeliverableCopy_0");
    // The backticks around the path are not part of what is copied.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString((folder / "brief.md").string()));
    QSignalSpy opened(&model(), &InboxDetailModel::opened);
    click("inboxDeliverableOpen_0");
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
    click("inboxDeliverableOpen_2");
    // The web address is counted right after the click, without waiting, unlike the file before
    // it.
    ASSERT_EQ(opened.count(), 2);
    // The signal's first argument is the kind and the second the target that was opened.
    EXPECT_EQ(opened.at(0).at(0).toString(), QStringLiteral("file"));
    EXPECT_EQ(opened.at(1).at(0).toString(), QStringLiteral("web"));
    EXPECT_EQ(opened.at(1).at(1).toString(), QStringLiteral("https://example.com/launch"));
    // The program is never handed to the system, even asked directly.
    EXPECT_FALSE(model().openDeliverable(1));
    EXPECT_EQ(opened.count(), 2);
}

} // namespace
} // namespace didid::test
