// The chat's decision and plan cards over the fake office: they show an open item of the
// snapshot, answer it through the office, and never send a second answer of an item while
// the first is on its way.

#include "ui/FakeOffice.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/model/Message.h"
#include "core/query/Q.h"
#include "ui/app/PageContext.h"
#include "ui/chat/ContextDial.h"
#include "ui/chat/DecisionCard.h"
#include "ui/chat/PlanCard.h"
#include "ui/design/PaletteQml.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace didid::test {
namespace {

// Drives the card models against an office with a real database behind it. A test raises an item
// through the office, waits until the app's snapshot shows it, hands its id to a card model and
// answers it there. The outcome is then read from two places: the snapshot, through isOpen, and
// the database, through stored. Answers finish after the call that started them has returned, so
// the checks wait on busy, present or the footer first. Failures are forced by a database trigger
// or by failActions and counted in the office's reports. Two tests also load the QML cards and
// look at what they draw.
class ChatCardsPage : public didid::test::WindowTest {
protected:
    // The company and Ada are stored before the app model is built, so the workspace it enters
    // already has both. The settings file lies in the test's own temporary folder, which keeps
    // runs apart.
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        office_->call([&](OfficeService& s) {
            company_ = s.createCompany("Acme", "", SpaceTheme::defaultTheme(), std::string("Mara"), "divozo-opus-5-5",
                                       "General", std::nullopt);
        });
        HireSpec spec;
        spec.companyId = company_.id;
        spec.name = "Ada Lovelace";
        spec.title = "Engineer";
        spec.model = "divozo-opus-5-5";
        ada_ = office_->call([&](OfficeService& s) { return s.hire(spec, Caller::human(), false); });
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        services.timers = std::make_shared<ManualUiTimers>();
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        // The two employees are Ada and the one who came with the company. The snapshot fills in
        // after enterWorkspace has returned, and a fatal failure here makes gtest skip the test
        // body.
        ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 2; }));
    }

    // Stores an item from Ada and returns only once the snapshot lists it, so a card given its id
    // right afterwards finds it. The wait uses EXPECT because gtest's ASSERT macros cannot be used
    // in a function that returns a value.
    InboxItem raise(InboxKind kind, std::string title, std::string body, InboxPayload payload, bool blocking = false) {
        NewInboxItem n;
        n.company = company_.id;
        n.kind = kind;
        n.from = ada_.id;
        n.title = std::move(title);
        n.body = std::move(body);
        n.payload = std::move(payload);
        n.blocking = blocking;
        auto item = office_->call([&](OfficeService& s) { return s.createInboxItem(n); });
        EXPECT_TRUE(waitUntil([&] { return isOpen(item.id); }));
        return item;
    }
    // Looks in the app's snapshot, not in the database, so it can still say true for a moment
    // after an answer was stored.
    bool isOpen(const std::string& id) {
        for (const auto& i : app_->snap().openInbox)
            if (i.id == id) return true;
        return false;
    }
    // Reads the item from the database, where it can still be found after it was answered and left
    // the snapshot. The id must exist, since the result is dereferenced without a check.
    InboxItem stored(const std::string& id) {
        return office_->read([id](Connection& c) { return *Q::byId<InboxItem>(c, id); });
    }
    size_t toasts() const { return app_->notices().toasts().size(); }

    // Members are destroyed in reverse order: the app model goes first, then the settings it was
    // given by reference, then the office, and the temporary folder last.
    TempDir dir_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    Employee ada_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
};

// The contrast ratio of two colours as the accessibility guidelines measure it (1 to 21).
double cardContrast(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        // Turns an sRGB channel from 0 to 1 into linear light: values near black are divided, the
        // others go through the power. 0 stays 0 and 1 stays 1.
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        // The three weights add up to 1, so white has luminance 1 and black 0.
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the larger luminance on top makes the order of the arguments irrelevant. The 0.05
    // keeps the divisor above zero: black and white give 1.05 / 0.05 = 21, two equal colours give
    // 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The card works out the short name itself: the item is from "Ada Lovelace", yet the lines say
// "Ada", and her name is dropped from the title. The waiting part of the kind line comes from the
// item being raised as blocking.
TEST_F(ChatCardsPage, PermissionCardShowsTheCommandAndApproveOnceAnswersIt) {
    InboxPayload p;
    p.toolName = "Bash";
    p.toolInputJSON = R"({"command":"git push origin fix/login-race","description":"Push the fix branch"})";
    auto item = raise(InboxKind::permission, "Ada Lovelace wants to use Bash", "Pushing the login-race fix so CI can run it.",
                      p, true);
    DecisionCardModel card(app_.get(), office_.get());
    card.setItemId(QString::fromStdString(item.id));
    ASSERT_TRUE(card.present());
    EXPECT_EQ(card.kindLine(), QStringLiteral("Needs your OK \u00b7 Ada is waiting"));
    EXPECT_EQ(card.title(), QStringLiteral("Wants to use Bash"));
    EXPECT_EQ(card.codeBlock(), QStringLiteral("git push origin fix/login-race\n\n# Push the fix branch"));
    EXPECT_EQ(card.placeholder(), QStringLiteral("Note for Ada (optional)"));
    QStringList titles;
    // The buttons reach QML as a list of maps, so the titles are picked out by key; the comparison
    // fixes their order as well.
    for (const QVariant& b : card.buttons()) titles << b.toMap().value("title").toString();
    EXPECT_EQ(titles, (QStringList{"Deny", "Always allow", "Approve once"}));

    // The blanks and the line break around the note must be gone in the stored answer below.
    card.setNote(QStringLiteral("  go ahead \n"));
    ASSERT_TRUE(card.press(QStringLiteral("approveOnce")));
    // The answered item can leave the snapshot before the answer's call has come back.
    ASSERT_TRUE(waitUntil([&] { return !card.present() && !card.busy(); }));
    // Read from the database, because the snapshot no longer lists the item.
    auto answered = stored(item.id);
    EXPECT_EQ(answered.status, InboxStatus::approved);
    EXPECT_EQ(answered.responseMD, std::optional<std::string>("go ahead"));
    EXPECT_FALSE(card.busy());
    EXPECT_EQ(toasts(), 0u);
    EXPECT_TRUE(office_->reports.empty());
}

// A second click while the first answer is on its way sends nothing: a reply would reach
// the employee twice, a second decision would race the first.
TEST_F(ChatCardsPage, ASecondAnswerWhileTheFirstIsOnItsWayDoesNothing) {
    auto report = raise(InboxKind::report, "Weekly numbers", "All up.", {});
    DecisionCardModel card(app_.get(), office_.get());
    card.setItemId(QString::fromStdString(report.id));
    card.setNote(QStringLiteral("Thanks, well done"));
    // press tells whether an answer was sent. The card is busy before press returns, so the next
    // two presses are refused without any waiting in between.
    EXPECT_TRUE(card.press(QStringLiteral("sendReply")));
    EXPECT_TRUE(card.busy());
    EXPECT_FALSE(card.press(QStringLiteral("sendReply")));
    EXPECT_FALSE(card.press(QStringLiteral("done")));
    ASSERT_TRUE(waitUntil([&] { return !card.busy(); }));
    // A reply that went out empties the note, unlike a failed one, which keeps it.
    EXPECT_EQ(card.note(), QString());
    // Counts the messages to Ada with exactly this text, so a reply sent twice would show up as
    // two rows.
    auto replies = office_->read([&](Connection& c) {
        return c.fetchAll<Message>("SELECT * FROM message WHERE toId = ? AND bodyMD = ?", {ada_.id, "Thanks, well done"});
    });
    EXPECT_EQ(replies.size(), 1u);

    // A decision and an option pick of another item are guarded the same way; a second
    // card on the same item shares the guard.
    InboxPayload p;
    p.options = std::vector<std::string>{"Paid tier", "Free tier"};
    auto question = raise(InboxKind::question, "Which tier?", "", p);
    DecisionCardModel first(app_.get(), office_.get()), second(app_.get(), office_.get());
    first.setItemId(QString::fromStdString(question.id));
    second.setItemId(QString::fromStdString(question.id));
    // Options are picked by their index from 0, so 1 is "Free tier", the answer expected in the
    // database at the end.
    EXPECT_TRUE(first.pickOption(1));
    // The second model was never pressed and is busy all the same: the guard goes by the item, not
    // by the card.
    EXPECT_TRUE(second.busy());
    EXPECT_FALSE(second.pickOption(0));
    first.setNote(QStringLiteral("Neither"));
    // A different kind of answer is refused too, so "Neither" must not replace the option already
    // picked.
    EXPECT_FALSE(first.press(QStringLiteral("sendAnswer")));
    // The answered item can leave the snapshot before the pick's call has come back.
    ASSERT_TRUE(waitUntil([&] { return !first.present() && !first.busy(); }));
    EXPECT_EQ(stored(question.id).responseMD, std::optional<std::string>("Free tier"));
    // The guard is released for the other card as well, not only for the one that answered.
    EXPECT_FALSE(second.busy());
}

// A reply that cannot be stored keeps what the CEO typed, and "Done" then closes nothing:
// the report stays open with its note until a reply went out.
TEST_F(ChatCardsPage, AFailedReplyKeepsTheNoteAndTheItemOpen) {
    auto report = raise(InboxKind::report, "Weekly numbers", "All up.", {});
    // The trigger makes SQLite refuse each new row in the message table, so sending a reply fails
    // while reading and the other tables go on working.
    office_->write([](Connection& c) {
        c.execute("CREATE TRIGGER refuse_messages BEFORE INSERT ON message BEGIN SELECT RAISE(ABORT, 'refused by the "
                  "test'); END");
    });
    DecisionCardModel card(app_.get(), office_.get());
    card.setItemId(QString::fromStdString(report.id));
    const QString typed = QStringLiteral("  Thanks, well done \n");
    struct Case {
        const char* button;
    };
    // Moves along with the loop, so each button must add exactly one report of its own.
    size_t before = office_->reports.size();
    for (const Case& c : {Case{"sendReply"}, Case{"done"}}) {
        // Typed anew in each round, so the second button's result does not depend on what the
        // first left behind.
        card.setNote(typed);
        ASSERT_TRUE(card.press(QString::fromLatin1(c.button))) << c.button;
        ASSERT_TRUE(waitUntil([&] { return !card.busy(); })) << c.button;
        EXPECT_EQ(office_->reports.size(), before + 1) << c.button;
        before = office_->reports.size();
        // Compared with the blanks still in it: trimming applies to what is sent, not to what
        // stays in the field.
        EXPECT_EQ(card.note(), typed) << c.button;
        EXPECT_TRUE(isOpen(report.id)) << c.button;
        EXPECT_EQ(stored(report.id).status, InboxStatus::open) << c.button;
    }
    // Once messages go out again, the same note is sent and closes the item.
    office_->write([](Connection& c) { c.execute("DROP TRIGGER refuse_messages"); });
    // The note is not set again here; the one kept from the failed tries is what gets sent. "Done"
    // with a note both replies and closes the report.
    ASSERT_TRUE(card.press(QStringLiteral("done")));
    ASSERT_TRUE(waitUntil([&] { return !isOpen(report.id); }));
    EXPECT_EQ(stored(report.id).responseMD, std::optional<std::string>("Thanks, well done"));
    EXPECT_EQ(office_->reports.size(), before);
}

// The resume button closes the alert only once the employee was resumed; a failed resume
// is told and leaves the alert to answer again.
TEST_F(ChatCardsPage, ResumeDismissesTheAlertOnlyAfterItWorked) {
    auto alert = raise(InboxKind::budget, "Ada hit the monthly budget", "Paused at $50.", {});
    DecisionCardModel card(app_.get(), office_.get());
    card.setItemId(QString::fromStdString(alert.id));
    // rfind with position 0 matches only at the start, so just the resume actions fail and others
    // still go through.
    office_->failActions([](const std::string& a) { return a.rfind("resume ", 0) == 0; });
    // The failure goes to the CEO the one way an office action's does: through the office.
    const size_t before = office_->reports.size();
    // True only means the action was started; that it failed is known once the card is no longer
    // busy.
    ASSERT_TRUE(card.press(QStringLiteral("resume")));
    ASSERT_TRUE(waitUntil([&] { return !card.busy(); }));
    ASSERT_EQ(office_->reports.size(), before + 1);
    EXPECT_EQ(office_->reports.back(), "Could not resume " + ada_.id + ".");
    EXPECT_TRUE(isOpen(alert.id));
    EXPECT_EQ(stored(alert.id).status, InboxStatus::open);

    // With an empty predicate the actions work again.
    office_->failActions({});
    ASSERT_TRUE(card.press(QStringLiteral("resume")));
    ASSERT_TRUE(waitUntil([&] { return !isOpen(alert.id); }));
    EXPECT_EQ(stored(alert.id).status, InboxStatus::dismissed);
    auto actions = office_->actions();
    // The failed try counts too: the fake office records an action even when it makes it fail, so
    // two presses leave two entries.
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "resume " + ada_.id), 2);
    EXPECT_EQ(office_->reports.size(), before + 1);
}

// Opening sets two things, the route to the inbox page and the id of the item to focus there. The
// route alone would not say which item was meant.
TEST_F(ChatCardsPage, OpenInInboxFocusesTheItem) {
    auto item = raise(InboxKind::approval, "Spend $40 on ads", "For the launch.", {});
    DecisionCardModel card(app_.get(), office_.get());
    card.setItemId(QString::fromStdString(item.id));
    card.openInInbox();
    EXPECT_EQ(app_->navigation().inboxFocus(), std::optional<std::string>(item.id));
    EXPECT_EQ(app_->navigation().route(), Route::page(Route::Kind::inbox));
}

// Follows one plan card from the open approval through the denial to the tool call's result.
TEST_F(ChatCardsPage, PlanCardSendsBackWithTheDefaultNoteAndFollowsTheResult) {
    InboxPayload p;
    p.toolName = "ExitPlanMode";
    p.toolUseId = "tu-plan";
    p.toolInputJSON = R"({"plan":"1. Read\n2. Fix"})";
    auto item = raise(InboxKind::permission, "Ada wants to use ExitPlanMode", "", p, true);
    PlanCardModel card(app_.get(), office_.get());
    card.setEmployeeId(QString::fromStdString(ada_.id));
    card.setToolUseId(QStringLiteral("tu-plan"));
    // raise took its own copy of the payload, so p still holds the plan text here.
    card.setInput(QString::fromStdString(*p.toolInputJSON));
    card.setNewestOpen(true);
    EXPECT_EQ(card.planText(), QStringLiteral("1. Read\n2. Fix"));
    EXPECT_EQ(card.footer(), QStringLiteral("decision"));
    EXPECT_EQ(card.pendingItemId(), QString::fromStdString(item.id));
    // Feedback of blanks only counts as none, so the default note is stored as the answer.
    card.setFeedback(QStringLiteral("  \n"));
    ASSERT_TRUE(card.keepPlanning());
    // Refused because the denial is still on its way, so approving cannot race it.
    EXPECT_FALSE(card.approve());
    // The item is answered, but the tool call has no result yet, so the card falls back from the
    // decision to the waiting text.
    ASSERT_TRUE(waitUntil([&] { return card.footer() == QStringLiteral("waiting"); }));
    EXPECT_EQ(card.footerText(), QStringLiteral("Waiting for your decision\u2026"));
    // The default note went out without being written into the field, which still holds what was
    // typed.
    EXPECT_EQ(card.feedback(), QStringLiteral("  \n"));
    auto answered = stored(item.id);
    EXPECT_EQ(answered.status, InboxStatus::denied);
    EXPECT_EQ(answered.responseMD, std::optional<std::string>("Keep planning and revise the plan."));
    // From here on the footer follows the result: an error means the plan was sent back, a plain
    // result means it was approved.
    card.setHasResult(true);
    card.setResultIsError(true);
    EXPECT_EQ(card.footerText(), QStringLiteral("Sent back for more planning"));
    card.setResultIsError(false);
    EXPECT_EQ(card.footerText(), QStringLiteral("Approved"));

    // Input that is not JSON is shown as the plan itself, and no employee needs to be set for
    // that.
    PlanCardModel raw(app_.get(), office_.get());
    raw.setInput(QStringLiteral("Just a plain plan"));
    EXPECT_EQ(raw.planText(), QStringLiteral("Just a plain plan"));
}

// The cards load in a window and show what their models give; the decision card draws the
// agent's text as plain text.
TEST_F(ChatCardsPage, CardsLoadAndShowTheirModelsPlainly) {
    InboxPayload p;
    p.toolName = "Bash";
    p.toolInputJSON = R"({"command":"echo <b>hi</b>"})";
    auto item = raise(InboxKind::permission, "Ada wants to use Bash", "Body", p, true);
    {
        // Declared first so that it outlives the component and the objects created from it; locals
        // are destroyed in reverse order.
        QQmlEngine engine;
        page_context::install(engine, app_.get());
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Didid\n"
                                     "Window { width: 720; height: 900; visible: true\n"
                                     "  Column { width: 700\n"
                                     "    ChatDecisionCard { objectName: \"decision\"; itemId: \"") +
                              QByteArray::fromStdString(item.id) +
                              "\" }\n"
                              "    PlanCard { width: 700; input: '{\"plan\":\"Do it\"}' }\n"
                              "    ContextDial { usedTokens: 25000; sessionWindow: 200000; hasSession: true }\n"
                              "    SubagentCard { input: '{\"description\":\"write tests\"}'; live: true }\n"
                              "  }\n}\n",
                          QUrl(QStringLiteral("qrc:/ChatCardsTest.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto* decision = root->findChild<QQuickItem*>(QStringLiteral("decision"));
        ASSERT_TRUE(decision);
        bool shown = false;
        // Looks through all descendants, since the command's text item has no known name. An item
        // without a text property gives an empty string and is passed over.
        for (auto* part : decision->findChildren<QQuickItem*>())
            if (part->property("text").toString() == QStringLiteral("echo <b>hi</b>")) {
                shown = true;
                // With a rich or automatic text format the tags could be taken as markup and "hi"
                // be drawn in bold, so that the CEO would not see the real command.
                EXPECT_EQ(part->property("textFormat").toInt(), int(Qt::PlainText));
            }
        // Without this the loop would pass even if no item showed the command.
        EXPECT_TRUE(shown);
    }
}

// What the CEO types into the decision card's note and the plan card's "What should change?"
// field reads on the card, light and dark: the fields type in the theme's text colour, not
// the style's black.
TEST_F(ChatCardsPage, TypedNotesReadOnTheCardsInBothThemes) {
    InboxPayload p;
    p.toolName = "Bash";
    p.toolInputJSON = R"({"command":"ls"})";
    auto item = raise(InboxKind::permission, "Ada wants to use Bash", "Body", p, true);
    InboxPayload plan;
    plan.toolName = "ExitPlanMode";
    plan.toolUseId = "tu-plan";
    plan.toolInputJSON = R"({"plan":"Do it"})";
    raise(InboxKind::permission, "Ada wants to use ExitPlanMode", "", plan, true);
    // The palette is one object for the whole process, so its setting is kept here and put back at
    // the end for the tests that follow.
    const bool wasDark = PaletteSingleton::instance().systemDark();
    const QString typed = QStringLiteral("Deny: wrong folder");
    for (bool dark : {false, true}) {
        // Set before the cards are created, and each round builds a new engine, so nothing is
        // carried over from the other theme.
        PaletteSingleton::instance().setSystemDark(dark);
        QQmlEngine engine;
        page_context::install(engine, app_.get());
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Didid\n"
                                     "Rectangle { width: 720; height: 600; color: ThemePalette.windowBackground\n"
                                     "  Column { x: 10; y: 10; width: 700; spacing: 10\n"
                                     "    ChatDecisionCard { itemId: \"") +
                              QByteArray::fromStdString(item.id) +
                              "\" }\n"
                              "    PlanCard { width: 700; employeeId: \"" +
                              QByteArray::fromStdString(ada_.id) +
                              "\"; toolUseId: \"tu-plan\"; input: '{\"plan\":\"Do it\"}'; newestOpen: true }\n"
                              "  }\n}\n",
                          QUrl(QStringLiteral("qrc:/ChatCardsNotesTest.qml")));
        // The root of this QML is a Rectangle, which needs a window to be drawn in. The window is
        // declared before the root, so the root is destroyed first.
        QQuickWindow window;
        window.resize(720, 600);
        std::unique_ptr<QObject> root(component.create());
        auto* page = qobject_cast<QQuickItem*>(root.get());
        ASSERT_TRUE(page) << component.errorString().toStdString();
        // Sets only the visual parent; the root pointer above still owns the page.
        page->setParentItem(window.contentItem());
        window.show();
        window.requestActivate();
        // Keyboard focus needs an active window, so typing before this could go nowhere.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        std::vector<QQuickItem*> fields;
        for (const char* name : {"decisionNote", "planFeedback"}) {
            QQuickItem* field = nullptr;
            // The width shows that the layout has run. Over 200 wide also keeps the two samples
            // below apart: text is searched in the first 140, the background is taken 8 from the
            // right end.
            ASSERT_TRUE(waitUntil([&] {
                field = page->findChild<QQuickItem*>(QString::fromLatin1(name));
                return field && field->isVisible() && field->width() > 200;
            })) << name << (dark ? " dark" : " light");
            field->forceActiveFocus();
            // Keys are sent one by one as Latin-1, so the typed text must stay within that
            // character set.
            for (QChar ch : typed) QTest::keyClick(&window, ch.toLatin1());
            ASSERT_TRUE(waitUntil([&] { return field->property("text").toString() == typed; })) << name;
            fields.push_back(field);
        }
        // Taken once, after both fields were filled, so one picture serves both checks.
        const QImage image = window.grabWindow();
        // The picture is in device pixels, the items are measured in logical ones. On a screen
        // with factor 2 the picture is 1440 wide for a window of 720, so positions are multiplied
        // by 2.
        const double scale = image.width() / double(window.width());
        for (auto* field : fields) {
            const QRectF r = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
            // The field's far end holds no text: what the text is drawn on.
            const QColor ground = image.pixelColor(QPointF(r.right() - 8, r.center().y()).toPoint() * scale);
            const QColor ink = field->property("color").value<QColor>();
            // 4.5 is the contrast the accessibility guidelines ask for with text of normal size.
            // This checks the colour the field is set to, not yet what is drawn.
            EXPECT_GE(cardContrast(ink, ground), 4.5)
                << field->objectName().toStdString() << (dark ? " dark: " : " light: ") << ink.name().toStdString()
                << " on " << ground.name().toStdString();
            // And the typed words, as drawn, stand out from it.
            double drawn = 1;
            // Keeps the strongest contrast among the pixels where the words start. It begins at 1,
            // the ratio of a colour with itself, so a field with no visible text stays there and
            // fails.
            for (int y = int(r.top() * scale); y < int(r.bottom() * scale); ++y)
                for (int x = int(r.left() * scale); x < int((r.left() + 140) * scale); ++x)
                    drawn = std::max(drawn, cardContrast(image.pixelColor(x, y), ground));
            // Lower than 4.5 because smoothed letter edges mix the ink with the background, and
            // thin strokes may not reach the full colour.
            EXPECT_GE(drawn, 3.0) << field->objectName().toStdString() << (dark ? " dark" : " light");
        }
    }
    PaletteSingleton::instance().setSystemDark(wasDark);
}

// "Start fresh" asks the office for the reset, and a reset that fails is told to the CEO.
TEST_F(ChatCardsPage, StartFreshResetsThroughTheOfficeAndTellsAFailure) {
    struct Case {
        const char* name;
        bool fails;
        size_t reports;
    };
    for (const auto& c : {Case{"works", false, 0}, Case{"fails", true, 1}}) {
        SCOPED_TRACE(c.name);
        // Cleared in each round so the expected count starts from 0; the list of actions is not
        // cleared and is compared with its earlier size instead.
        office_->reports.clear();
        // The flag is copied into the predicate, which the office keeps beyond this statement.
        office_->failActions([fails = c.fails](const std::string&) { return fails; });
        auto before = office_->actions().size();
        ContextDialModel dial(app_.get());
        dial.setEmployeeId(QString::fromStdString(ada_.id));
        ASSERT_TRUE(dial.canReset());
        dial.startFresh();
        // Holds for the failing case too, since the action is recorded before its failure is told.
        ASSERT_TRUE(waitUntil([&] { return office_->actions().size() == before + 1; }));
        EXPECT_EQ(office_->actions().back(), "reset " + ada_.id);
        // Only an expected report can be waited for. In the working case the events are processed
        // once below, so that an unwanted report already queued would still be counted.
        if (c.reports) ASSERT_TRUE(waitUntil([&] { return office_->reports.size() == c.reports; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(office_->reports.size(), c.reports);
    }
}

} // namespace
} // namespace didid::test
