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
    nav.restart(Route::page(RK::board));
    EXPECT_EQ(nav.route(), Route::page(RK::board));
    EXPECT_FALSE(nav.canGoBack());
    EXPECT_FALSE(nav.canGoForward());
    EXPECT_EQ(histories, 4);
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
