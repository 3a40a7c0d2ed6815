// Routes, history, deep links, the inspector, toasts, notification delivery and the
// answers to system notifications.

#include "UiTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "ui/app/AppCommands.h"
#include "ui/palette/CommandBarModel.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "ui/model/UiValues.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace didid::test {
namespace {

using RK = Route::Kind;

// Employee and task routes carry an id that counts in equality, together with the kind. The floor
// has none, so a stray payload is ignored and must not make two floor routes differ.
TEST(RouteTest, EqualityComparesThePayloadOnlyForPagesThatHaveOne) {
    EXPECT_EQ(Route::employee("a"), Route::employee("a"));
    EXPECT_NE(Route::employee("a"), Route::task("a"));
    EXPECT_EQ(Route::page(RK::floor), (Route{RK::floor, "ignored"}));
    EXPECT_EQ(Route::fromText("employee/x"), Route::employee("x"));
    // What text() writes, fromText() must read back as the same route, here for a task with its
    // id.
    EXPECT_EQ(Route::fromText(Route::task("t").text()), Route::task("t"));
    // A kind that needs an id is refused when it comes bare, as is a word that names no page:
    // fromText then gives no route.
    EXPECT_FALSE(Route::fromText("employee"));
    EXPECT_FALSE(Route::fromText("nowhere"));
}

// Sixty visits leave sixty entries behind the current page: the starting page and employees 0 to
// 58, with 59 showing. The cap drops the ten oldest (the starting page and 0 to 8), so the list
// runs from 9 to 58.
TEST(HistoryTest, KeepsTheLastFiftyAndMovesBothWays) {
    History h;
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(h.navigate(Route::employee(std::to_string(i))));
    ASSERT_EQ(h.back().size(), 50u);
    EXPECT_EQ(h.back().front(), Route::employee("9"));
    EXPECT_EQ(h.back().back(), Route::employee("58"));
    // Going to the page already shown reports false and adds no entry, so repeated clicks do not
    // fill the history.
    EXPECT_FALSE(h.navigate(Route::employee("59")));
    EXPECT_EQ(h.back().size(), 50u);

    // One step back and one forward must restore the list exactly. Back takes 58 off and leaves 49
    // entries, so forward can put it on again without pushing 9 out at the cap.
    auto before = h.back();
    ASSERT_TRUE(h.goBack());
    EXPECT_EQ(h.route(), Route::employee("58"));
    ASSERT_TRUE(h.goForward());
    EXPECT_EQ(h.route(), Route::employee("59"));
    EXPECT_EQ(h.back(), before);
    // A new visit after a step back starts another branch: the pages that lay ahead are dropped.
    h.goBack();
    h.navigate(Route::page(RK::inbox));
    EXPECT_TRUE(h.forward().empty());

    // With nothing behind or ahead, both moves report false.
    History empty;
    EXPECT_FALSE(empty.goBack());
    EXPECT_FALSE(empty.goForward());
}

// A link splits into its host and the last component of its path. A trailing slash, the query and
// the fragment do not count, and a host without a path gives an empty id.
TEST(DeepLinkTest, ParsesHostAndLastComponent) {
    struct Case {
        const char* text;
        std::optional<DeepLink> expected;
    };
    for (const auto& c : std::vector<Case>{
             {"didid://inbox/abc", DeepLink{"inbox", "abc"}},
             {"didid://inbox", DeepLink{"inbox", ""}},
             {"didid://task/a/b/", DeepLink{"task", "b"}},
             {"didid://employee/e1?x=1#f", DeepLink{"employee", "e1"}},
             {"mailto:someone@example.com", std::nullopt},
             {"didid:///inbox/x", std::nullopt},
             {"not a link", std::nullopt},
             {"", std::nullopt},
             {"://inbox/x", std::nullopt},
         })
        EXPECT_EQ(parseDeepLink(c.text), c.expected) << c.text;
}

// Arguments are start, offset and count. The result must stay in 0 to count - 1 for negative sums
// too, where C++'s remainder alone is negative: 0 - 1 wraps to 2 of 3. The offset of -3000000001
// does not fit in 32 bits; 1 minus it is -3000000000, a multiple of 3, hence 0.
TEST(WrapIndexTest, WrapsAnyOffset) {
    EXPECT_EQ(wrapIndex(2, 1, 3), 0u);
    EXPECT_EQ(wrapIndex(0, -1, 3), 2u);
    EXPECT_EQ(wrapIndex(1, -7, 3), 0u);
    EXPECT_EQ(wrapIndex(1, -3000000001LL, 3), 0u);
    EXPECT_EQ(wrapIndex(0, 5, 1), 0u);
}

class ModelNavigationTest : public ::testing::Test {
protected:
    // Shared with the model, so a test can add sessions or floating windows and read what was
    // fronted. It must stand before the harness, whose initializer takes it.
    std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();
    ModelHarness h{{.browser = browser}};
};

TEST_F(ModelNavigationTest, NavigationNotifiesOnlyOnChange) {
    int routes = 0;
    QObject::connect(&h->navigation(), &Navigation::routeChanged, [&] { ++routes; });
    // The model starts on the floor, so this is no change and must not signal.
    h->navigation().navigate(Route::page(RK::floor));
    EXPECT_EQ(routes, 0);
    h->navigation().navigate(Route::page(RK::inbox));
    // This overload takes the text form of a route, as Route::text() writes it.
    h->navigation().navigate(QStringLiteral("employee/e1"));
    EXPECT_EQ(routes, 2);
    EXPECT_EQ(h->navigation().route(), Route::employee("e1"));
    h->goBack();
    EXPECT_EQ(h->navigation().route(), Route::page(RK::inbox));
    EXPECT_TRUE(h->canGoForward());
}

TEST_F(ModelNavigationTest, LinksOpenTheirPages) {
    // An inbox link does two things: it shows the page and sets the focus to the item named.
    h->navigation().open(std::string("didid://inbox/item-1"));
    EXPECT_EQ(h->navigation().route(), Route::page(RK::inbox));
    EXPECT_EQ(h->navigation().inboxFocus(), std::optional<std::string>("item-1"));
    h->navigation().setInboxFocus(std::nullopt);
    // Focus is set again even while the inbox shows.
    h->navigation().open(std::string("didid://inbox/item-2"));
    EXPECT_EQ(h->navigation().inboxFocus(), std::optional<std::string>("item-2"));
    // The second inbox link changed only the focus. The one entry is the floor, left at the first
    // link.
    EXPECT_EQ(h->navigation().history().back().size(), 1u);

    // A task opens over the page that shows: its id is set and the route stays on the inbox.
    h->navigation().open(std::string("didid://task/t1"));
    EXPECT_EQ(h->navigation().openTaskId(), std::optional<std::string>("t1"));
    EXPECT_EQ(h->navigation().route(), Route::page(RK::inbox));

    h->navigation().open(std::string("didid://employee/e9"));
    EXPECT_EQ(h->navigation().route(), Route::employee("e9"));

    // Where the CEO forgets entries the memory mirror kept.
    h->navigation().open(std::string("didid://memory"));
    EXPECT_EQ(h->navigation().route(), Route::page(RK::memory));

    // A browser link has an effect only while that employee has a session: the first try leaves
    // the inspector empty, and the same link fills it once the fake holds one.
    h->navigation().open(std::string("didid://browser/e9"));
    EXPECT_FALSE(h->navigation().inspector());
    browser->sessions.insert("e9");
    h->navigation().open(std::string("didid://browser/e9"));
    EXPECT_EQ(h->navigation().inspector(),
              (std::optional<InspectorItem>(InspectorItem{InspectorItem::Kind::browser, "e9"})));

    // Another scheme, an unknown host, plain text and no link at all must each leave the route as
    // it was.
    auto route = h->navigation().route();
    for (auto text : {"mailto:x@example.com", "didid://elsewhere/x", "garbage"})
        h->navigation().open(std::string(text));
    h->navigation().open(std::nullopt);
    EXPECT_EQ(h->navigation().route(), route);
}

TEST_F(ModelNavigationTest, AFloatingBrowserIsFrontedAndTheInspectorLeftAlone) {
    // The inspector is given a file first, so that a browser wrongly taking its place would be
    // seen.
    h->navigation().openFile("/tmp/a.txt");
    browser->floating.insert("e1");
    h->navigation().openBrowser("e1");
    EXPECT_EQ(browser->fronted, std::vector<std::string>{"e1"});
    EXPECT_EQ(h->navigation().inspector()->kind, InspectorItem::Kind::file);
    int notices = 0;
    QObject::connect(&h->navigation(), &Navigation::inspectorChanged, [&] { ++notices; });
    // Only the first call has something to close; the second changes nothing and so must not
    // signal.
    h->closeInspector();
    h->closeInspector();
    EXPECT_EQ(notices, 1);
}

// Two toasts with the same words stay two and compare unequal, so each timer can remove its own.
// The one given 5 seconds goes first; the other is due at 8, which is 3 seconds later.
TEST_F(ModelNavigationTest, ToastsLeaveByTheirOwnTimers) {
    h->notices().toast(Toast::make("One", "b", "bell"), 8);
    h->notices().toast(Toast::make("One", "b", "bell"), 5);
    ASSERT_EQ(h->notices().toasts().size(), 2u);
    EXPECT_NE(h->notices().toasts()[0], h->notices().toasts()[1]);
    h.timers().advance(std::chrono::seconds(5));
    ASSERT_EQ(h->notices().toasts().size(), 1u);
    h.timers().advance(std::chrono::seconds(3));
    EXPECT_TRUE(h->notices().toasts().empty());
}

TEST_F(ModelNavigationTest, ReportAndAttemptShowOneToast) {
    // attempt() runs the call and turns the error it throws into a toast: the error's message
    // becomes the body under a fixed title.
    h->notices().attempt([] { throw OfficeError::invalid("That employee is already fired."); });
    ASSERT_EQ(h->notices().toasts().size(), 1u);
    EXPECT_EQ(h->notices().toasts()[0].title, "Couldn't do that");
    EXPECT_EQ(h->notices().toasts()[0].body, "That employee is already fired.");
    EXPECT_EQ(h->notices().toasts()[0].symbol, "exclamationmark.triangle");
    EXPECT_FALSE(h->notices().toasts()[0].deeplink);
    // This toast was given no time of its own here and is gone after five seconds.
    h.timers().advance(std::chrono::seconds(5));
    EXPECT_TRUE(h->notices().toasts().empty());
}

// Records what the model sends to the desktop, in order. The last argument of post() is not kept,
// and an empty count in badges stands for a badge taken away.
class FakeNotifier : public SystemNotifier {
public:
    void post(const AppNotification& n, bool approval, bool) override { posts.push_back({n, approval}); }
    void setBadge(std::optional<int64_t> count) override { badges.push_back(count); }
    // The second of each pair is the approval flag.
    std::vector<std::pair<AppNotification, bool>> posts;
    std::vector<std::optional<int64_t>> badges;
};

class NoticeTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    ModelHarness h{{.agentToolFound = true, .notifier = notifier}};
    // Stands for whether the application is in front. The model asks through the callback set
    // below, so a test may change it at any point and the next delivery sees the new value.
    bool active = true;
    void SetUp() override { h->setIsActive([this] { return active; }); }
};

// The application counts as active here, yet the notice goes to the notifier and not to a toast,
// unlike a delivery in front. The second call must add nothing.
TEST_F(NoticeTest, TheLastWindowClosingSaysOnceHowToComeBackAndHowToQuit) {
    h->notices().lastWindowClosed();
    h->notices().lastWindowClosed();
    ASSERT_EQ(notifier->posts.size(), 1u);
    const auto& [n, approval] = notifier->posts.front();
    EXPECT_FALSE(approval);
    EXPECT_EQ(n.title, "Didid is still running");
    EXPECT_NE(n.body.find("Launch Didid again"), std::string::npos) << n.body;
    EXPECT_NE(n.body.find("Ctrl+Q"), std::string::npos) << n.body;
    EXPECT_NE(n.body.find("didid --quit"), std::string::npos) << n.body;
    EXPECT_TRUE(h->notices().toasts().empty());
}

// Quitting is only asked for by a signal, which the test counts, so running the command does not
// end the test program. The menu command and the palette row must reach the same signal.
TEST_F(NoticeTest, TheQuitCommandAndThePalettesQuitRowAskTheApplicationToQuit) {
    int asked = 0;
    QObject::connect(&h.model(), &AppModel::quitRequested, [&] { ++asked; });
    const auto& commands = AppCommand::all();
    auto quit = std::find_if(commands.begin(), commands.end(), [](const AppCommand& c) { return c.title == "Quit"; });
    // Stops the test here when the command is not in the list, as the lines below dereference the
    // iterator.
    ASSERT_NE(quit, commands.end());
    EXPECT_EQ(quit->shortcut, "Ctrl+Q");
    quit->run(h.model());
    EXPECT_EQ(asked, 1);
    performCommand(h.model(), CommandAction::make(CommandAction::Kind::quit));
    EXPECT_EQ(asked, 2);
}

TEST_F(NoticeTest, DeliveryInFrontIsAToastOnly) {
    auto n = AppNotification::make("c", "approval", "Approve?", "Body", std::string("didid://inbox/i1"));
    h->deliver(n);
    ASSERT_EQ(h->notices().toasts().size(), 1u);
    EXPECT_EQ(h->notices().toasts()[0].symbol, "checkmark.seal");
    EXPECT_EQ(h->notices().toasts()[0].deeplink, n.deeplink);
    EXPECT_TRUE(notifier->posts.empty());
    EXPECT_TRUE(notifier->badges.empty());
    // A delivered toast is gone after six seconds.
    h.timers().advance(std::chrono::seconds(6));
    EXPECT_TRUE(h->notices().toasts().empty());
}

// In the background the toast is still made and the system notification comes on top. Only
// permission and approval are posted with the approval flag. The five share title and body with no
// time between them, yet each gets its own toast and post, so words alone do not make two notices
// the same.
TEST_F(NoticeTest, DeliveryInTheBackgroundAlsoPostsAndSetsTheBadge) {
    active = false;
    struct Case {
        const char* kind;
        const char* symbol;
        bool approval;
    };
    for (auto c : std::vector<Case>{{"permission", "lock.shield", true},
                                    {"approval", "checkmark.seal", true},
                                    {"question", "questionmark.bubble", false},
                                    {"report", "doc.text", false},
                                    {"hireRequest", "bell", false}}) {
        h->deliver(AppNotification::make("c", c.kind, "T", "B", std::nullopt));
        EXPECT_EQ(h->notices().toasts().back().symbol, c.symbol) << c.kind;
        EXPECT_EQ(notifier->posts.back().second, c.approval) << c.kind;
    }
    // No open inbox: the badge is removed.
    EXPECT_EQ(notifier->badges.back(), std::nullopt);
}

// One failure of no workspace is stored in each and arrives once per workspace: it is told
// once while its words are on screen, and again once they are gone.
TEST_F(NoticeTest, TheSameNoticeArrivingAgainWhileShownIsToldOnce) {
    active = false;
    for (const char* company : {"a", "b", "c"})
        h->deliver(AppNotification::make(company, "error", "Something went wrong", "No keyring", std::nullopt));
    // Three arrivals give one toast and one post, but the badge is set each time: a repeat is held
    // back from telling, not from counting.
    EXPECT_EQ(h->notices().toasts().size(), 1u);
    EXPECT_EQ(notifier->posts.size(), 1u);
    EXPECT_EQ(notifier->badges.size(), 3u);
    // Other words are another notice.
    h->deliver(AppNotification::make("a", "error", "Something went wrong", "Disk full", std::nullopt));
    EXPECT_EQ(h->notices().toasts().size(), 2u);
    // Six seconds take both toasts away, so the next "No keyring" is new again. With the first one
    // and "Disk full" that makes three posts.
    h.timers().advance(std::chrono::seconds(6));
    ASSERT_TRUE(h->notices().toasts().empty());
    h->deliver(AppNotification::make("a", "error", "Something went wrong", "No keyring", std::nullopt));
    EXPECT_EQ(h->notices().toasts().size(), 1u);
    EXPECT_EQ(notifier->posts.size(), 3u);
}

TEST_F(NoticeTest, ApproveAndDenyAnswerOnlyItemsOpenInTheShownWorkspace) {
    h.start();
    auto company = h.call([&](OfficeService& s) { return s.createCompany("Acme", "", SpaceTheme::defaultTheme(), std::string("Sam"), "sonnet", "P",
                                         std::nullopt); });
    // Wait for the snapshot, not just for the call to return: the model follows the office a
    // little later.
    ASSERT_TRUE(waitUntil([&] { return h->snap().company.has_value(); }));
    auto cos = *company.chiefOfStaffId;
    auto approve = h.call([&](OfficeService& s) { return s.requestApproval(Caller::employee(cos), "Deploy", "Because", "low", std::nullopt, std::nullopt); });
    auto deny = h.call([&](OfficeService& s) { return s.requestApproval(Caller::employee(cos), "Spend", "Because", "low", std::nullopt, std::nullopt); });
    // Both requests must be in the snapshot before they are answered, since an item not open there
    // would open its link instead.
    ASSERT_TRUE(waitUntil([&] { return h->snap().openInbox.size() >= 2; }));

    int activated = 0;
    bool done = false;
    // The first callback brings the application to the front, the second tells that the answer has
    // been dealt with. Answering must not call the first, so activated stays 0.
    h->answerNotification("APPROVE", "didid://inbox/" + approve.id, [&] { ++activated; }, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    done = false;
    h->answerNotification("DENY", "didid://inbox/" + deny.id, [&] { ++activated; }, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(activated, 0);
    // Read from the database, because an answered item leaves the open inbox of the snapshot.
    auto rows = h.read([&](Connection& c) {
        return std::make_pair(*Q::byId<InboxItem>(c, approve.id), *Q::byId<InboxItem>(c, deny.id));
    });
    EXPECT_EQ(rows.first.status, InboxStatus::approved);
    EXPECT_EQ(rows.second.status, InboxStatus::denied);
    EXPECT_EQ(rows.second.responseMD, std::optional<std::string>("Denied from notification"));

    // An item no longer open (once the snapshot shows it) opens the link instead.
    ASSERT_TRUE(waitUntil([&] {
        for (auto& i : h->snap().openInbox)
            if (i.id == approve.id) return false;
        return true;
    }));
    done = false;
    h->answerNotification("APPROVE", "didid://inbox/" + approve.id, [&] { ++activated; }, [&] { done = true; });
    // Checked without waiting: opening the link calls done before answerNotification returns.
    EXPECT_TRUE(done);
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(h->navigation().route(), Route::page(RK::inbox));
    EXPECT_EQ(h->navigation().inboxFocus(), std::optional<std::string>(approve.id));

    // A click on the body, and a notification without a link.
    h->answerNotification("default", std::nullopt, [&] { ++activated; });
    EXPECT_EQ(activated, 2);
}

TEST_F(ModelNavigationTest, MenuCommandsListInOrderAndActOnTheModel) {
    std::vector<std::pair<std::string, std::string>> shown;
    // Order matters as well as content, since commands are triggered by their index. A row with an
    // empty title is a separator.
    for (const auto& c : AppCommand::all()) shown.emplace_back(c.title, c.shortcut);
    std::vector<std::pair<std::string, std::string>> expected = {
        {"New Workspace\u2026", "Ctrl+Shift+N"}, {"New Project\u2026", "Ctrl+Shift+P"},
        {"All Workspaces", "Ctrl+Shift+W"},     {"Hire Someone\u2026", ""},
        {"Command Bar", ""},                    {"", ""},
        {"Quit", "Ctrl+Q"},                     {"Inbox", ""},
        {"Floor", ""},                          {"Org Chart", ""},
        {"Board", ""},                          {"Memory", ""},
        {"Routines", ""},                       {"Docs", ""},
        {"", ""},                               {"Toggle Sidebar", ""},
    };
    EXPECT_EQ(shown, expected);

    AppCommands commands(&h.model());
    // Gives the first match, so an empty title finds the first separator, at index 5. An unknown
    // title gives -1, which trigger() ignores, and the check that follows would then fail.
    auto indexOf = [](const std::string& title) {
        const auto& all = AppCommand::all();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].title == title) return static_cast<int>(i);
        return -1;
    };
    commands.trigger(indexOf("Inbox"));
    EXPECT_EQ(h->navigation().route(), Route::page(Route::Kind::inbox));
    bool sidebar = h->sidebarVisible();
    commands.trigger(indexOf("Toggle Sidebar"));
    EXPECT_EQ(h->sidebarVisible(), !sidebar);
    commands.trigger(indexOf("Command Bar"));
    EXPECT_TRUE(h->showCommandBar());
    // A separator or an index out of range does nothing.
    commands.trigger(indexOf(""));
    commands.trigger(99);
    commands.trigger(-1);
    EXPECT_EQ(h->navigation().route(), Route::page(Route::Kind::inbox));
    // The list offered to the view keeps the separators, so its indexes match those of
    // AppCommand::all().
    EXPECT_EQ(commands.items().size(), static_cast<qsizetype>(AppCommand::all().size()));
}

} // namespace
} // namespace didid::test
