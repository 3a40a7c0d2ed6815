// The parts the application's model holds, each alone: where the window is (routes,
// history, links, the inspector), what it tells the CEO, who is who (names looked up off
// the GUI thread) and the live state that names people through the directory.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/model/Notification.h"
#include "core/query/Q.h"
#include "core/runtime/ThreadRole.h"
#include "ui/app/LiveState.h"
#include "ui/app/Navigation.h"
#include "ui/app/Notices.h"
#include "ui/app/WorkspaceDirectory.h"
#include "ui/model/AppSettings.h"

#include <gtest/gtest.h>

#include <mutex>

namespace didid::test {
namespace {

using RK = Route::Kind;


// ---- Navigation

TEST(NavigationPartTest, LinksLeadToTheirPagesAndRequests) {
    struct Case {
        const char* link;
        Route route;
        std::optional<std::string> focus;
        std::optional<std::string> task;
        std::optional<InspectorItem> inspector;
        size_t back;
    };
    auto browser = std::make_shared<FakeBrowser>();
    browser->sessions.insert("e2");
    auto floor = Route::page(RK::floor);
    for (const auto& c : std::vector<Case>{
             {"didid://inbox/item-1", Route::page(RK::inbox), "item-1", std::nullopt, std::nullopt, 1},
             {"didid://inbox", Route::page(RK::inbox), std::nullopt, std::nullopt, std::nullopt, 1},
             {"didid://task/t1", floor, std::nullopt, "t1", std::nullopt, 0},
             {"didid://employee/e9", Route::employee("e9"), std::nullopt, std::nullopt, std::nullopt, 1},
             // A browser opens only for an employee who has one.
             {"didid://browser/e1", floor, std::nullopt, std::nullopt, std::nullopt, 0},
             {"didid://browser/e2", floor, std::nullopt, std::nullopt,
              InspectorItem{InspectorItem::Kind::browser, "e2"}, 0},
             {"didid://elsewhere/x", floor, std::nullopt, std::nullopt, std::nullopt, 0},
             {"mailto:x@example.com", floor, std::nullopt, std::nullopt, std::nullopt, 0},
         }) {
        Navigation nav(browser);
        int focusNotices = 0;
        QObject::connect(&nav, &Navigation::inboxFocusChanged, [&] { ++focusNotices; });
        nav.open(std::string(c.link));
        EXPECT_EQ(nav.route(), c.route) << c.link;
        EXPECT_EQ(nav.inboxFocus(), c.focus) << c.link;
        EXPECT_EQ(nav.openTaskId(), c.task) << c.link;
        EXPECT_EQ(nav.inspector(), c.inspector) << c.link;
        EXPECT_EQ(nav.history().back().size(), c.back) << c.link;
        // The inbox hears its focus again even when it repeats.
        if (c.route.kind == RK::inbox) {
            nav.open(std::string(c.link));
            EXPECT_EQ(focusNotices, 2) << c.link;
        }
    }
}

TEST(NavigationPartTest, ReplaceKeepsTheHistoryAndRestartEmptiesIt) {
    Navigation nav(nullptr);
    int routes = 0, histories = 0;
    QObject::connect(&nav, &Navigation::routeChanged, [&] { ++routes; });
    QObject::connect(&nav, &Navigation::historyChanged, [&] { ++histories; });
    nav.navigate(Route::page(RK::inbox));
    nav.navigate(Route::employee("e1"));
    nav.replace(Route::page(RK::floor));
    EXPECT_EQ(nav.route(), Route::page(RK::floor));
    EXPECT_EQ(nav.history().back().size(), 2u);
    EXPECT_EQ(routes, 3);
    EXPECT_EQ(histories, 2);
    nav.goBack();
    EXPECT_TRUE(nav.canGoForward());
    // A page made ahead is of the workspace left: another starts with none.
    nav.prepareEmployee(std::string("e1"));
    nav.restart(Route::page(RK::board));
    EXPECT_EQ(nav.route(), Route::page(RK::board));
    EXPECT_FALSE(nav.canGoBack());
    EXPECT_FALSE(nav.canGoForward());
    EXPECT_EQ(histories, 4);
    EXPECT_EQ(nav.preparedEmployeeId(), std::nullopt);
}

// ---- Notices

class RecordingNotifier : public SystemNotifier {
public:
    void post(const AppNotification& n, bool approval, bool) override { posts.push_back({n.kind, approval}); }
    void setBadge(std::optional<int64_t> count) override { badges.push_back(count); }
    std::vector<std::pair<std::string, bool>> posts;
    std::vector<std::optional<int64_t>> badges;
};

TEST(NoticesPartTest, DeliveryTellsTheDesktopOnlyInTheBackground) {
    struct Case {
        bool active;
        const char* kind;
        int64_t openItems;
        bool posted;
        bool approval;
        std::optional<int64_t> badge;
    };
    for (const auto& c : std::vector<Case>{
             {true, "approval", 3, false, false, std::nullopt},
             {false, "approval", 3, true, true, 3},
             {false, "permission", 1, true, true, 1},
             {false, "report", 0, true, false, std::nullopt},
         }) {
        auto timers = std::make_shared<ManualUiTimers>();
        auto notifier = std::make_shared<RecordingNotifier>();
        Notices notices(timers, notifier);
        notices.setIsActive([&] { return c.active; });
        notices.deliver(AppNotification::make("c", c.kind, "T", "B", std::nullopt), c.openItems);
        ASSERT_EQ(notices.toasts().size(), 1u) << c.kind;
        EXPECT_EQ(notices.toasts()[0].title, "T");
        ASSERT_EQ(notifier->posts.size(), c.posted ? 1u : 0u) << c.kind << " active " << c.active;
        if (!c.posted) continue;
        EXPECT_EQ(notifier->posts[0].second, c.approval) << c.kind;
        ASSERT_EQ(notifier->badges.size(), 1u);
        EXPECT_EQ(notifier->badges[0], c.badge) << c.kind;
    }
}

// A toast shows an employee's words as the inbox's rows do: without Markdown marks.
TEST(NoticesPartTest, AToastShowsANoticeWithoutItsMarkdownMarks) {
    struct Case {
        const char* title;
        const char* body;
        const char* shownTitle;
        const char* shownBody;
    };
    for (const auto& c : std::vector<Case>{
             {"**Which CI should we use?**", "We need one today.\n\n- **GitHub Actions** or `Buildkite`",
              "Which CI should we use?", "We need one today.\nGitHub Actions or Buildkite"},
             {"# Weekly report", "> All __green__", "Weekly report", "All green"},
             {"Deploy done", "It went out at 5 * 2 = 10.", "Deploy done", "It went out at 5 * 2 = 10."},
             {"_Urgent_: the *login* page", "See my_notes_file.md and *.log, 2*3*4", "Urgent: the login page",
              "See my_notes_file.md and *.log, 2*3*4"},
         }) {
        SCOPED_TRACE(c.title);
        Notices notices(std::make_shared<ManualUiTimers>(), nullptr);
        notices.deliver(AppNotification::make("c", "question", c.title, c.body, std::nullopt), 1);
        ASSERT_EQ(notices.toasts().size(), 1u);
        EXPECT_EQ(notices.toasts()[0].title, c.shownTitle);
        EXPECT_EQ(notices.toasts()[0].body, c.shownBody);
        // The same notice again is still the one card.
        notices.deliver(AppNotification::make("c", "question", c.title, c.body, std::nullopt), 1);
        EXPECT_EQ(notices.toasts().size(), 1u);
    }
}

// A failure's toast shows code spans without their backticks (git's identity sentence names
// two commands so) and keeps every other mark, since failures name files.
TEST(NoticesPartTest, AFailureToastShowsCodeWithoutItsBackticks) {
    struct Case {
        std::string message, shown;
    };
    const Case cases[] = {
        {"Set it with `git config --global user.name \"Your Name\"`, then commit again.",
         "Set it with git config --global user.name \"Your Name\", then commit again."},
        {"could not open /src/__init__.py: *_x_*", "could not open /src/__init__.py: *_x_*"},
        {"a lone ` stays", "a lone ` stays"},
    };
    for (const auto& c : cases) {
        Notices notices(std::make_shared<ManualUiTimers>(), nullptr);
        notices.report(c.message);
        ASSERT_EQ(notices.toasts().size(), 1u);
        EXPECT_EQ(notices.toasts()[0].body, c.shown);
    }
}

TEST(NoticesPartTest, ADismissedToastGoesAndItsTimerFindsNothing) {
    auto timers = std::make_shared<ManualUiTimers>();
    Notices notices(timers, nullptr);
    int notified = 0;
    QObject::connect(&notices, &Notices::toastsChanged, [&] { ++notified; });
    auto toast = Toast::make("One", "b", "bell");
    notices.toast(toast, 5);
    notices.dismissToast(QString::fromStdString(toast.id));
    EXPECT_TRUE(notices.toasts().empty());
    timers->advance(std::chrono::seconds(5));
    EXPECT_EQ(notified, 2);
    // Without a notifier the last window closing says nothing.
    notices.lastWindowClosed();
    EXPECT_TRUE(notices.toasts().empty());
}

// Ten employees, one after the other, each asking 50 questions in a burst, with the window
// in the background: the stack keeps its few newest cards, each folding its sender's
// notices, counts the notices of the cards that gave way in one row, and the desktop hears
// of a few per minute.
TEST(NoticesPartTest, ABurstOfNoticesKeepsAFewCardsFoldsBySenderAndBoundsTheDesktop) {
    auto timers = std::make_shared<ManualUiTimers>();
    auto notifier = std::make_shared<RecordingNotifier>();
    Notices notices(timers, notifier);
    notices.setIsActive([] { return false; });
    int notified = 0;
    QObject::connect(&notices, &Notices::toastsChanged, [&] { ++notified; });
    auto notice = [](int i, std::optional<std::string> from) {
        auto n = AppNotification::make("c", "question", "Ask " + std::to_string(i), "Question " + std::to_string(i),
                                       "didid://inbox/i" + std::to_string(i));
        n.fromEmployeeId = std::move(from);
        return n;
    };
    for (int i = 0; i < 500; ++i)
        notices.deliver(notice(i, "e" + std::to_string(i / 50)), i + 1);

    ASSERT_EQ(notices.toasts().size(), Notices::maxShown);
    EXPECT_EQ(notices.toastList()->count(), static_cast<int>(Notices::maxShown));
    for (size_t k = 0; k < Notices::maxShown; ++k) {
        const auto& card = notices.toasts()[k];
        EXPECT_EQ(card.from, "e" + std::to_string(7 + k));
        EXPECT_EQ(card.folded, 49) << card.title;
        // The card shows its sender's newest notice.
        EXPECT_EQ(card.title, "Ask " + std::to_string(399 + 50 * k));
        EXPECT_EQ(card.deeplink, "didid://inbox/i" + std::to_string(399 + 50 * k));
        EXPECT_EQ(notices.toastList()->get(static_cast<int>(k)).value("folded"), 49);
    }
    EXPECT_EQ(notices.moreCount(), 500 - 3 * 50);
    EXPECT_EQ(notifier->posts.size(), static_cast<size_t>(Notices::maxSystemPerMinute));
    // The badge follows every notice.
    ASSERT_EQ(notifier->badges.size(), 500u);
    EXPECT_EQ(notifier->badges.back(), 500);
    EXPECT_GT(notified, 0);

    // A notice of no one takes the place of the oldest card, whose 50 are counted.
    notices.deliver(notice(500, std::nullopt), 501);
    ASSERT_EQ(notices.toasts().size(), Notices::maxShown);
    EXPECT_EQ(notices.toasts().back().title, "Ask 500");
    EXPECT_EQ(notices.toasts().front().from, "e8");
    EXPECT_EQ(notices.moreCount(), 400);

    // The cards and the row leave on their timers; a minute on, the desktop hears again.
    timers->advance(std::chrono::seconds(6));
    EXPECT_TRUE(notices.toasts().empty());
    EXPECT_EQ(notices.toastList()->count(), 0);
    EXPECT_EQ(notices.moreCount(), 0);
    notices.deliver(notice(501, "e1"), 502);
    EXPECT_EQ(notices.toasts().size(), 1u);
    EXPECT_EQ(notices.toasts()[0].folded, 0);
    EXPECT_EQ(notifier->posts.size(), static_cast<size_t>(Notices::maxSystemPerMinute));
    timers->advance(std::chrono::seconds(60));
    notices.deliver(notice(502, "e2"), 503);
    EXPECT_EQ(notifier->posts.size(), static_cast<size_t>(Notices::maxSystemPerMinute) + 1);
}

// A toast of the window's own (a failure, a new colleague) always shows: with the stack
// full, the oldest notice gives way and is counted with the inbox; a failure of the office
// is no item of the inbox and is not counted when it gives way.
TEST(NoticesPartTest, AToastOfTheWindowMakesRoomAndTheOldestNoticeIsCounted) {
    struct Case {
        std::vector<std::string> kinds; // one notice of each, from e0, e1, e2
        int foldsOfFirst;               // later notices of e0
        std::vector<std::string> titles; // the cards after a failure is reported
        int more;
    };
    for (const auto& c : std::vector<Case>{
             {{"question", "approval", "report"}, 2, {"approval", "report", "Couldn't do that"}, 3},
             {{"error", "approval", "report"}, 0, {"error", "report", "Couldn't do that"}, 1},
             {{"error", "error", "error"}, 0, {"error", "error", "Couldn't do that"}, 0},
         }) {
        auto timers = std::make_shared<ManualUiTimers>();
        Notices notices(timers, nullptr);
        auto deliver = [&](size_t sender, const std::string& body) {
            auto n = AppNotification::make("c", c.kinds[sender], c.kinds[sender], body, std::nullopt);
            n.fromEmployeeId = "e" + std::to_string(sender);
            notices.deliver(n, 0);
        };
        for (size_t i = 0; i < c.kinds.size(); ++i) deliver(i, "b" + std::to_string(i));
        for (int i = 0; i < c.foldsOfFirst; ++i) deliver(0, "again " + std::to_string(i));
        notices.report("That employee is already fired.");
        std::vector<std::string> titles;
        for (const auto& t : notices.toasts()) titles.push_back(t.title);
        EXPECT_EQ(titles, c.titles) << c.kinds[0];
        EXPECT_EQ(notices.moreCount(), c.more) << c.kinds[0];
        EXPECT_EQ(notices.toastList()->count(), 3);
    }
}

// ---- The workspace directory

class DirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        office.call([&](OfficeService& service) {
            auto company = service.createCompany("Acme", "", SpaceTheme::defaultTheme(), std::string("Sam"),
                                                 "divozo-opus-5-5", "General", std::nullopt);
            sam = *company.chiefOfStaffId;
            HireSpec spec;
            spec.companyId = company.id;
            spec.name = "Rita";
            spec.title = "Writer";
            spec.model = "divozo-opus-5-5";
            spec.reportsToId = sam;
            rita = service.hire(spec, Caller::human(), false).id;
            service.fire(rita, Caller::human());
            companyId = company.id;
        });
        shown = office.read([&](Connection& c) { return Q::employees(c, companyId, false); });
    }

    FakeOffice office;
    std::string sam, rita, companyId;
    std::vector<Employee> shown;
};

TEST_F(DirectoryTest, NamesComeFromTheSnapshotOrAreLookedUpOffTheGuiThread) {
    WorkspaceDirectory directory(office.database(), &office.runtime());
    directory.observed(shown);
    ASSERT_FALSE(directory.person(rita));
    GuiBlockingLog blocking;
    struct Case {
        std::optional<std::string> id;
        std::string name;
        bool atOnce;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, "the CEO", true},
                                           {sam, "Sam", true},
                                           {rita, "Rita", false},
                                           {std::string("nobody"), "Former employee", false}}) {
        std::optional<std::string> got;
        directory.name(c.id, [&](std::string name) { got = name; });
        EXPECT_EQ(got.has_value(), c.atOnce) << c.name;
        ASSERT_TRUE(waitUntil([&] { return got.has_value(); })) << c.name;
        EXPECT_EQ(*got, c.name);
    }
    EXPECT_EQ(blocking.seen(), std::vector<std::string>{});

    // The fired person, once read, is kept through the next snapshot and answers at once.
    directory.observed(shown);
    ASSERT_TRUE(directory.person(rita));
    EXPECT_TRUE(directory.person(rita)->former);
    EXPECT_FALSE(directory.person(sam)->former);
    std::optional<std::string> again;
    directory.name(rita, [&](std::string name) { again = name; });
    EXPECT_EQ(again, std::optional<std::string>("Rita"));
}

TEST_F(DirectoryTest, AsksDuringOneLookupAreAllAnswered) {
    WorkspaceDirectory directory(office.database(), &office.runtime());
    int changes = 0;
    QObject::connect(&directory, &WorkspaceDirectory::changed, [&] { ++changes; });
    std::vector<std::string> answers;
    for (int i = 0; i < 3; ++i)
        directory.name(rita, [&](std::string name) { answers.push_back(name); });
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"Rita", "Rita", "Rita"}));
    EXPECT_EQ(changes, 1);
    // A snapshot that shows the same people again changes nothing.
    directory.observed(shown);
    EXPECT_EQ(changes, 2);
    directory.observed(shown);
    EXPECT_EQ(changes, 2);
}

// ---- Live state

TEST_F(DirectoryTest, LivePhrasesNameThePeopleTheDirectoryKnows) {
    WorkspaceDirectory directory(office.database(), &office.runtime());
    directory.observed(shown);
    AppSettings settings(QString::fromStdString((office.paths().appSupport / "settings.ini").string()));
    LiveState live(settings, std::make_shared<ManualUiTimers>(), directory);
    struct Case {
        std::string to;
        std::string phrase;
    };
    for (const auto& c : std::vector<Case>{{sam, "Messaged Sam"}, {"someone-else", "Messaged someone-else"},
                                           {"ceo", "Messaged you"}}) {
        live.handleLive({LiveEvent::TurnStarted{"e", "s"}});
        live.handleLive({LiveEvent::ToolActivity{"e", "s", "send_message", R"({"to":")" + c.to + R"("})"}});
        EXPECT_EQ(live.liveActivity(std::string("e")), c.phrase);
        EXPECT_EQ(live.liveActivity("s", true), c.phrase);
    }
}

} // namespace
} // namespace didid::test
