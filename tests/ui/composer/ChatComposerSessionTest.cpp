// The composer works on its own conversation's session: the office conversation's in
// force for the project in view as much as a side chat's. Plan mode, the working line,
// Stop and Alt+Enter reach that session only, never the employee's other conversations.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/session/LiveFeed.h"
#include "core/model/Session.h"
#include "core/query/Q.h"
#include "core/query/QCompanion.h"
#include "ui/app/LiveState.h"
#include "ui/composer/ChatComposer.h"
#include "ui/composer/ComposerModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>

namespace didid::test {
namespace {

// Ada with her office session in the default project and a side chat; Sam with only a
// side chat.
class ChatComposerSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        office_->call([&](OfficeService& s) {
            company_ = s.createCompany("Acme", "", SpaceTheme::defaultTheme(), std::string("Mara"), "divozo-opus-5-5",
                                       "App", std::nullopt);
        });
        project_ = office_->read([&](Connection& c) { return Q::defaultProject(c, company_.id)->id; });
        HireSpec spec;
        spec.companyId = company_.id;
        spec.title = "Engineer";
        spec.model = "divozo-opus-5-5";
        spec.name = "Ada Lovelace";
        ada_ = office_->call([&](OfficeService& s) { return s.hire(spec, Caller::human(), false); });
        spec.name = "Sam Stone";
        sam_ = office_->call([&](OfficeService& s) { return s.hire(spec, Caller::human(), false); });
        officeSession_ = office_->write([&](Connection& c) {
            auto r = SessionRecord::make({.employeeId = ada_.id, .scope = SessionScope::main, .cwd = "/tmp",
                                          .model = "divozo-opus-5-5", .promptHash = "", .projectId = project_});
            c.insert(r);
            return r.id;
        });
        adaChat_ = office_->call([&](OfficeService& s) { return s.createChatSession(ada_.id, project_, std::nullopt).id; });
        samChat_ = office_->call([&](OfficeService& s) { return s.createChatSession(sam_.id, project_, std::nullopt).id; });
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        services.timers = timers_;
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 3 && app_->currentProject(); }));
    }

    void live(LiveEvent::Value v) { app_->liveState().handleLive(LiveEvent{std::move(v)}); }
    // How often `action` was asked for since the `from`th action.
    size_t count(const std::string& action, size_t from = 0) const {
        auto all = office_->actions();
        return size_t(std::count(all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end(), action));
    }
    // A message of the CEO with `body` waits in that conversation of `employee`.
    bool waiting(const std::string& employee, std::optional<std::string> session, const std::string& body) {
        return office_->read([&](Connection& c) {
            for (const auto& m : Q::queuedHumanMessages(c, employee, session, project_))
                if (m.bodyMD == body) return true;
            return false;
        });
    }

    TempDir dir_;
    std::shared_ptr<FakeOffice> office_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
    std::shared_ptr<ManualUiTimers> timers_ = std::make_shared<ManualUiTimers>();
    Company company_;
    std::string project_;
    Employee ada_, sam_;
    std::string officeSession_, adaChat_, samChat_;
};

TEST_F(ChatComposerSessionTest, EachChatWorksOnItsOwnSessionOnly) {
    struct Case {
        const char* name;
        bool side;
    };
    for (const Case& c : {Case{"office chat", false}, Case{"side chat", true}}) {
        SCOPED_TRACE(c.name);
        const std::string own = c.side ? adaChat_ : officeSession_, other = c.side ? officeSession_ : adaChat_;
        const auto session = c.side ? std::optional<std::string>(adaChat_) : std::nullopt;
        const size_t from = office_->actions().size();
        ChatComposer chat(*app_, ada_, session);
        ASSERT_TRUE(waitUntil([&] { return chat.hasSession(); }));

        // Shift+Tab switches plan mode of this conversation.
        EXPECT_TRUE(chat.key(Qt::Key_Backtab, Qt::ShiftModifier));
        EXPECT_TRUE(chat.planOn());
        EXPECT_EQ(app_->liveState().live().planMode, std::set<std::string>{own});
        ASSERT_TRUE(waitUntil([&] { return count("plan " + ada_.id + " " + own + " on", from) == 1; }));
        app_->liveState().setPlanMode(own, false);

        // The other conversation's turn is not this one's.
        live(LiveEvent::TurnStarted{ada_.id, other});
        EXPECT_FALSE(chat.running());
        EXPECT_EQ(chat.statusKind(), "");
        live(LiveEvent::TurnStarted{ada_.id, own});
        EXPECT_TRUE(chat.running());
        EXPECT_EQ(chat.statusText().toStdString(), "Ada is working\u2026");

        // Stop and Alt+Enter interrupt this conversation's turn only; the message is stored.
        chat.stop();
        const std::string body = std::string("Change of plan in the ") + c.name;
        chat.composer()->setDraft(body);
        EXPECT_TRUE(chat.key(Qt::Key_Return, Qt::AltModifier));
        ASSERT_TRUE(waitUntil([&] { return waiting(ada_.id, session, body); }));
        ASSERT_TRUE(waitUntil([&] { return count("interrupt " + ada_.id + " " + own, from) == 2; }));
        EXPECT_EQ(count("interrupt " + ada_.id, from), 0u);
        EXPECT_EQ(count("interrupt " + ada_.id + " " + other, from), 0u);

        live(LiveEvent::TurnEnded{ada_.id, own});
        live(LiveEvent::TurnEnded{ada_.id, other});
    }
}

// A colleague's status line and tool calls leave the composer's status bindings alone;
// its own conversation's turn changes them.
TEST_F(ChatComposerSessionTest, TheStatusIsToldOnlyWhenWhatItShowsChanged) {
    ChatComposer chat(*app_, ada_, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return chat.hasSession(); }));
    QSignalSpy status(&chat, &ChatComposer::statusChanged);
    QSignalSpy activity(&chat, &ChatComposer::activityChanged);
    live(LiveEvent::TurnStarted{sam_.id, samChat_});
    live(LiveEvent::ToolActivity{sam_.id, samChat_, "Read", R"({"file_path":"/tmp/a.cpp"})"});
    office_->call([&](OfficeService& s) { s.setStatusLine(sam_.id, std::string("Reading a.cpp")); });
    ASSERT_TRUE(waitUntil([&] {
        auto* sam = app_->snap().employee(sam_.id);
        return sam && sam->statusLine == std::optional<std::string>("Reading a.cpp");
    }));
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(activity.count(), 0);

    live(LiveEvent::TurnStarted{ada_.id, officeSession_});
    EXPECT_EQ(status.count(), 1);
    EXPECT_TRUE(chat.running());
    live(LiveEvent::TurnEnded{ada_.id, officeSession_});
    live(LiveEvent::TurnEnded{sam_.id, samChat_});
}

// Tool calls come many times a second: the first new phrase is told at once, later ones
// wait for the rest's end, where only the latest is told, alone when nothing else of the
// line changed; the turn's end is told at once.
TEST_F(ChatComposerSessionTest, NewToolPhrasesAreToldAtAPace) {
    ChatComposer chat(*app_, ada_, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return chat.hasSession(); }));
    live(LiveEvent::TurnStarted{ada_.id, officeSession_});
    timers_->advance(std::chrono::seconds(1));
    QSignalSpy status(&chat, &ChatComposer::statusChanged);
    QSignalSpy activity(&chat, &ChatComposer::activityChanged);
    auto read = [&](const std::string& file) {
        live(LiveEvent::ToolActivity{ada_.id, officeSession_, "Read", R"({"file_path":"/tmp/)" + file + R"("})"});
    };
    // The first phrase also ends the status text's ellipsis.
    read("a.cpp");
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(activity.count(), 1);
    EXPECT_TRUE(chat.activity().contains("a.cpp")) << chat.activity().toStdString();
    read("b.cpp");
    read("c.cpp");
    EXPECT_EQ(activity.count(), 1);
    // The rest's end, where the next rest begins.
    timers_->advance(kStreamRest + std::chrono::milliseconds(10));
    EXPECT_EQ(activity.count(), 2);
    EXPECT_EQ(status.count(), 1);
    EXPECT_TRUE(chat.activity().contains("c.cpp")) << chat.activity().toStdString();
    read("d.cpp");
    EXPECT_EQ(activity.count(), 2);
    live(LiveEvent::TurnEnded{ada_.id, officeSession_});
    EXPECT_EQ(status.count(), 2);
    EXPECT_EQ(activity.count(), 3);
    EXPECT_FALSE(chat.running());
    timers_->advance(std::chrono::seconds(1));
    EXPECT_EQ(status.count(), 2);
    EXPECT_EQ(activity.count(), 3);
}

// An office conversation without a session yet has no turn to stop: its Stop and Alt+Enter
// leave the employee's running side chat alone, and plan mode has nothing to switch.
TEST_F(ChatComposerSessionTest, AnOfficeChatWithoutASessionInterruptsNothing) {
    ChatComposer chat(*app_, sam_, std::nullopt);
    live(LiveEvent::TurnStarted{sam_.id, samChat_});
    EXPECT_FALSE(chat.running());
    chat.stop();
    chat.composer()->setDraft("Quick question");
    EXPECT_TRUE(chat.key(Qt::Key_Return, Qt::AltModifier));
    ASSERT_TRUE(waitUntil([&] { return waiting(sam_.id, std::nullopt, "Quick question"); }));
    EXPECT_TRUE(chat.key(Qt::Key_Backtab, Qt::ShiftModifier));
    EXPECT_FALSE(chat.hasSession());
    EXPECT_TRUE(app_->liveState().live().planMode.empty());
    for (const auto& action : office_->actions()) EXPECT_FALSE(action.starts_with("interrupt")) << action;
}

} // namespace
} // namespace didid::test
