// The employee page in the main window, headless, on the demo workspace: who it shows,
// its tabs and the one-shot tab requests, the conversation it hosts, an unknown employee.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "core/query/Q.h"
#include "core/model/RunEvent.h"
#include "core/model/Session.h"
#include "core/db/AppDatabase.h"
#include "ui/app/AppModel.h"
#include "ui/chat/TranscriptModel.h"
#include "ui/design/PressKeys.h"
#include "ui/design/TokensQml.h"
#include "ui/employee/EmployeePage.h"
#include "ui/shell/Shell.h"

#include <QCoreApplication>
#include <algorithm>
#include <QPointer>
#include <QQuickItem>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>

namespace didid::test {
namespace {

class EmployeePageWindowTest : public didid::test::WindowTest {
protected:
    void SetUp() override {
        StartEnvironment env;
        env.seedDemo = "1";
        env.demoSeed = "7";
        env.skipOnboarding = "1";
        h_ = std::make_unique<ModelHarness>(ModelHarness::Options{.agentToolFound = true, .env = env});
        h_->start();
        ASSERT_TRUE(waitUntil([&] { return m().companies().size() == 3; }));
        win_ = std::make_unique<MainWindow>(m());
        ASSERT_TRUE(win_->window());
        QTest::keyClick(win_->window(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return w().layer() == "workspace" && !m().snap().employees.empty(); }));
    }
    void TearDown() override {
        win_.reset();
        h_.reset();
    }

    AppModel& m() { return h_->model(); }
    MainWindow& w() { return *win_; }

    static std::string reply(int turn, bool varied) {
        std::string text = "Build " + std::to_string(turn) + " moved the parser.";
        if (!varied) return text;
        for (int line = 0; line < (turn * 7) % 23; ++line)
            text += "\n\n- Step " + std::to_string(line) + " of the move kept every test of the parser passing.";
        return text;
    }
    // 150 finished turns in the employee's office conversation: 450 rows, more than a
    // page of them. Replies of many lengths when `varied`: a list estimates the height of
    // the rows it has not made from those it has.
    void seedLongConversation(const Employee& e, bool varied = false) {
        offGuiThread([&] {
            m().db()->write([&](Connection& c) {
                auto session = Q::latestActiveSession(c, e.id, SessionScope::main, std::nullopt, std::nullopt);
                if (!session) {
                    session = SessionRecord::make({.employeeId = e.id, .scope = SessionScope::main, .cwd = "/tmp",
                                                   .model = "divozo-sonnet-5-5", .promptHash = "",
                                                   .projectId = Q::defaultProject(c, e.companyId)->id});
                    c.insert(*session);
                }
                int64_t seq = 0;
                for (int turn = 0; turn < 150; ++turn) {
                    const std::string run = "long-" + std::to_string(turn);
                    for (auto [kind, text] :
                         {std::pair{RunEventKind::humanMessage, "What changed in build " + std::to_string(turn) + "?"},
                          std::pair{RunEventKind::assistantText, reply(turn, varied)},
                          std::pair{RunEventKind::result, std::string("success")}})
                        c.insert(RunEvent::make({.runId = run, .employeeId = e.id, .seq = ++seq, .kind = kind,
                                                 .text = std::move(text), .sessionId = session->id}));
                }
            });
        });
    }

    // An idle employee other than `other`, and not the chief of staff.
    std::optional<Employee> idleOtherThan(const Employee& other) {
        std::optional<Employee> out;
        for (const auto& e : m().snap().employees)
            if (e.id != other.id && e.status == EmployeeStatus::idle && e.kind != EmployeeKind::chiefOfStaff) out = e;
        return out;
    }
    // On the Floor (opened for it): an employee other than `a` and `b` whose card it shows whole.
    std::optional<Employee> wholeOnTheFloorOtherThan(const Employee& a, const Employee& b) {
        inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::floor)); });
        w().settle();
        const QRectF window(0, 0, w().window()->width(), w().window()->height());
        std::optional<Employee> out;
        for (const auto& e : m().snap().employees) {
            auto* card = w().find(("floorCard_" + e.id).c_str());
            if (e.id == a.id || e.id == b.id || !card || !card->isVisible()) continue;
            if (window.contains(sceneRect(card))) out = e;
        }
        return out;
    }
    // The employee's row in the sidebar, and whether the page shown is theirs.
    QQuickItem* rowOf(const Employee& e) {
        for (auto* row : w().findAll("employeeRow"))
            if (row->property("title").toString().toStdString() == e.name) return row;
        return nullptr;
    }
    bool pageOf(const Employee& e) {
        auto* page = w().find("page");
        return page && page->property("employeeId") == e.id.c_str();
    }

    QString text(const char* objectName) {
        auto* item = w().find(objectName);
        return item ? item->property("text").toString() : QString();
    }
    // The page's tab as shown: the placeholder's title away from the chat.
    QString shownTab() {
        if (auto* later = w().find("employeeLaterTab")) return later->property("title").toString();
        if (w().find("employeeHostedTab")) return pageModel() ? pageModel()->tab() : QString();
        return w().find("composerHost") ? QStringLiteral("Chat") : QString();
    }
    void openEmployee(const std::string& id) {
        inEvent([&] { m().navigation().navigate(Route::employee(id)); });
        ASSERT_TRUE(waitUntil([&] {
            auto* page = w().find("page");
            return page && page->property("pageType") == "EmployeeView" && page->property("employeeId") == id.c_str();
        }));
    }

    EmployeePageModel* pageModel() {
        auto* page = w().find("page");
        return page ? qobject_cast<EmployeePageModel*>(page->property("model").value<QObject*>()) : nullptr;
    }
    bool menuShown() { return w().find("employeeMenu") != nullptr; }
    // The toasts at the top right lie over the header's buttons: the start's own ones go.
    void clearToasts() {
        while (!m().notices().toasts().empty())
            m().notices().dismissToast(QString::fromStdString(m().notices().toasts().front().id));
    }
    void openMenu() {
        clearToasts();
        w().settle();
        w().click("employeeMenuButton");
        ASSERT_TRUE(waitUntil([&] { return menuShown() && w().find("menuAction-reveal"); }));
    }
    // The titles of the menu's rows as drawn.
    std::vector<std::string> menuTitles() {
        std::vector<std::string> out;
        for (auto* t : w().findAll("menuRowTitle")) out.push_back(t->property("text").toString().toStdString());
        return out;
    }
    const Employee* person(const std::optional<std::string>& id) { return m().snap().employee(id); }
    // An employee who is not the chief of staff and has a manager in the workspace.
    Employee report() {
        for (const auto& e : m().snap().employees)
            if (e.kind != EmployeeKind::chiefOfStaff && person(e.reportsToId) && e.status == EmployeeStatus::idle)
                return e;
        ADD_FAILURE() << "no idle report in the demo";
        return {};
    }

    // A side chat of `e`'s, with no turns yet: its session's id.
    QString addSideChat(const Employee& e) {
        QString side;
        offGuiThread([&] {
            m().db()->write([&](Connection& c) {
                auto record = SessionRecord::make({.employeeId = e.id, .scope = SessionScope::chat, .cwd = "/tmp",
                                                   .model = "divozo-sonnet-5-5", .promptHash = "",
                                                   .projectId = Q::defaultProject(c, e.companyId)->id});
                c.insert(record);
                side = QString::fromStdString(record.id);
            });
        });
        return side;
    }
    // While it lives, what the window's engine makes between frames is made only as the test
    // asks (`incubateFor`).
    struct MakingInSteps : QQmlIncubationController {
        explicit MakingInSteps(QQmlEngine& engine) : engine(engine), own(engine.incubationController()) {
            engine.setIncubationController(this);
        }
        ~MakingInSteps() override { engine.setIncubationController(own); }
        using QQmlIncubationController::incubateFor;
        QQmlEngine& engine;
        QQmlIncubationController* own;
    };
    // The transcripts `e`'s pages hold, in what is being made too: through the items, shown or
    // not, and the objects the transcripts' hosts hold.
    std::vector<TranscriptModel*> transcriptsOf(const Employee& e) {
        std::vector<TranscriptModel*> out;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (item->objectName() == QStringLiteral("transcriptHost"))
                for (auto* model : item->findChildren<TranscriptModel*>())
                    if (model->employeeId() == e.id) out.push_back(model);
            for (auto* child : item->childItems()) visit(child);
        };
        visit(w().window()->contentItem());
        return out;
    }

    std::unique_ptr<ModelHarness> h_;
    std::unique_ptr<MainWindow> win_;
};

TEST_F(EmployeePageWindowTest, ShowsWhoTheEmployeeIsAboveTheChat) {
    const auto people = m().snap().employees;
    ASSERT_GE(people.size(), 3u);
    for (const auto& e : {people[0], people[2]}) {
        openEmployee(e.id);
        ASSERT_TRUE(waitUntil([&] { return text("employeeName") == QString::fromStdString(e.name); }))
            << text("employeeName").toStdString();
        EXPECT_EQ(text("employeeTitle").toStdString(), e.title);
        auto* status = w().find("employeeStatus");
        ASSERT_TRUE(status);
        EXPECT_EQ(status->property("status").toString().toStdString(), std::string(toString(e.status)));
        EXPECT_EQ(shownTab(), "Chat");
        EXPECT_FALSE(w().find("employeeNotFound"));
        EXPECT_FALSE(w().find("backToChat"));
    }
}

// The items under `root` named `name`, shown or not.
int employeePageItemsNamed(QQuickItem* root, const QString& name) {
    int n = root->objectName() == name ? 1 : 0;
    for (auto* child : root->childItems()) n += employeePageItemsNamed(child, name);
    return n;
}

// An open chat holds none of what it does not show: each part made hidden is work before the
// page's first frame.
TEST_F(EmployeePageWindowTest, AnOpenChatMakesNothingItDoesNotShow) {
    const Employee e = report();
    openEmployee(e.id);
    ASSERT_TRUE(waitUntil([&] { return w().find("composerField") != nullptr; }));
    for (const char* hidden : {"employeeNotFound", "fireConfirm", "employeeResume", "closeSplit", "backToChat"})
        EXPECT_EQ(employeePageItemsNamed(w().window()->contentItem(), QString::fromLatin1(hidden)), 0) << hidden;
}

TEST_F(EmployeePageWindowTest, TabRequestsSwitchOnlyForTheTabsOwnNames) {
    const auto e = m().snap().employees[1];
    openEmployee(e.id);
    ASSERT_TRUE(waitUntil([&] { return shownTab() == "Chat"; }));
    struct Step {
        const char* request;
        const char* shown;
        // The request left in place; none when the page took it.
        std::optional<std::string> left;
    };
    for (const auto& s : std::vector<Step>{
             {"profile", "Chat", "profile"},
             {"Profile", "Profile", std::nullopt},
             {"terminal", "Profile", "terminal"},
             {"Files", "Profile", "Files"},
             {"Terminal", "Terminal", std::nullopt},
             {"Tasks", "Tasks", std::nullopt},
             {"Memory", "Memory", std::nullopt},
             {"Chat", "Chat", std::nullopt},
         }) {
        inEvent([&] { m().navigation().requestEmployeeTab(s.request); });
        EXPECT_TRUE(waitUntil([&] { return shownTab() == s.shown; })) << s.request << ": " << shownTab().toStdString();
        EXPECT_EQ(m().navigation().employeeTabRequest(), s.left) << s.request;
    }

    // Away from the chat the header's pill leads back to it.
    inEvent([&] { m().navigation().requestEmployeeTab("Memory"); });
    ASSERT_TRUE(waitUntil([&] { return shownTab() == "Memory" && w().find("backToChat"); }));
    w().click("backToChat");
    EXPECT_TRUE(waitUntil([&] { return shownTab() == "Chat" && !w().find("backToChat"); }));
}

TEST_F(EmployeePageWindowTest, ARequestMadeBeforeThePageIsTakenWhenItComes) {
    const auto people = m().snap().employees;
    openEmployee(people[0].id);
    inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::inbox)); });
    ASSERT_TRUE(waitUntil([&] { return !w().find("employeeName"); }));
    inEvent([&] { m().navigation().requestEmployeeTab("Profile"); });
    openEmployee(people[1].id);
    EXPECT_TRUE(waitUntil([&] { return shownTab() == "Profile"; })) << shownTab().toStdString();
    EXPECT_FALSE(m().navigation().employeeTabRequest());
}

TEST_F(EmployeePageWindowTest, AnUnknownEmployeeIsNotHereAnymoreAndLeavesRequestsAlone) {
    inEvent([&] { m().navigation().requestEmployeeTab("Tasks"); });
    openEmployee("no-such-employee");
    ASSERT_TRUE(waitUntil([&] { return w().find("employeeNotFound") != nullptr; }));
    auto* gone = w().find("employeeNotFound");
    EXPECT_EQ(gone->property("title").toString(), "Not here anymore");
    EXPECT_EQ(gone->property("message").toString(), "This employee was let go or belongs to another workspace.");
    EXPECT_FALSE(w().find("employeeName"));
    EXPECT_FALSE(w().find("composerHost"));
    EXPECT_EQ(m().navigation().employeeTabRequest(), std::optional<std::string>("Tasks"));
}

TEST_F(EmployeePageWindowTest, TheNewChatKeyServesTheRoutedPageInSplitView) {
    const auto people = m().snap().employees;
    openEmployee(people[1].id);
    inEvent([&] { m().navigation().setSplitEmployeeId(people[2].id); });
    ASSERT_TRUE(waitUntil([&] { return w().find("splitPage") && w().find("splitPage")->property("heading") != ""; }));
    ASSERT_FALSE(m().chatTab().contains(people[1].id));
    // The single page the split replaced goes, as the event loop would have let it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Two chat strips are on screen; the key is the routed page's alone.
    QTest::keyClick(w().window(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return m().chatTab().contains(people[1].id); }));
    EXPECT_FALSE(m().chatTab().contains(people[2].id));
}

// A split over chats opened before: their pages stay made, hidden, and still hear the
// navigation. A tab asked for goes to a page the CEO sees, not to a hidden one.
TEST_F(EmployeePageWindowTest, ATabAskedForInASplitGoesToAShownPageNotAKeptOne) {
    const auto people = m().snap().employees;
    openEmployee(people[2].id);
    openEmployee(people[1].id);
    inEvent([&] { m().navigation().setSplitEmployeeId(people[2].id); });
    ASSERT_TRUE(waitUntil([&] { return w().find("splitPage") && w().find("splitPage")->property("heading") != ""; }));
    inEvent([&] { m().navigation().requestEmployeeTab("Tasks"); });
    auto tabOf = [&](QQuickItem* page) {
        auto* model = page ? page->property("model").value<QObject*>() : nullptr;
        return model ? model->property("tab").toString() : QString();
    };
    EXPECT_TRUE(waitUntil([&] { return tabOf(w().find("page")) == "Tasks" || tabOf(w().find("splitPage")) == "Tasks"; }))
        << "routed " << tabOf(w().find("page")).toStdString() << ", split " << tabOf(w().find("splitPage")).toStdString();
    EXPECT_FALSE(m().navigation().employeeTabRequest());
}

TEST_F(EmployeePageWindowTest, RendersTheHeaderInLightAndDark) {
    // The demo's themes are dark; the same colours following the system's appearance.
    SpaceTheme theme = m().effectiveTheme();
    theme.mode = ThemeMode::automatic;
    m().setThemePreview(theme);
    const auto e = m().snap().employees[1];
    openEmployee(e.id);
    inEvent([&] { m().navigation().requestEmployeeTab("Profile"); });
    ASSERT_TRUE(waitUntil([&] { return shownTab() == "Profile"; }));
    for (bool dark : {false, true}) {
        w().setDark(dark);
        w().settle();
        QImage shot = w().grab();
        w().save(shot, dark ? "employee-page-dark.png" : "employee-page-light.png");
        auto* name = w().find("employeeName");
        // Left of the profile's centred column lies the page itself.
        auto* later = w().find("profileTab");
        ASSERT_TRUE(name && later);
        const double scale = shot.width() / double(w().window()->width());
        auto rectOf = [](QQuickItem* item) { return QRectF(item->mapToScene({0, 0}), QSizeF(item->width(), item->height())); };
        // The name is drawn: more than the background's colours where it stands.
        EXPECT_GT(distinctColours(shot, rectOf(name), scale), 2) << (dark ? "dark" : "light");
        // The page follows the appearance.
        QRectF corner(rectOf(later).topLeft() + QPointF(8, 8), QSizeF(40, 40));
        if (dark)
            EXPECT_LT(average(shot, corner, scale).lightnessF(), 0.35);
        else
            EXPECT_GT(average(shot, corner, scale).lightnessF(), 0.65);
    }

    // The menu's panel is drawn in the window's colour, nearly opaque, in either appearance.
    openMenu();
    for (bool dark : {false, true}) {
        w().setDark(dark);
        w().settle();
        QImage shot = w().grab();
        w().save(shot, dark ? "employee-menu-dark.png" : "employee-menu-light.png");
        auto* menu = w().find("employeeMenu");
        auto* reveal = w().find("menuAction-reveal");
        ASSERT_TRUE(menu && reveal);
        const double scale = shot.width() / double(w().window()->width());
        auto rectOf = [](QQuickItem* item) { return QRectF(item->mapToScene({0, 0}), QSizeF(item->width(), item->height())); };
        // The longest title fits its row.
        auto* title = reveal->findChild<QQuickItem*>("menuRowTitle");
        ASSERT_TRUE(title);
        EXPECT_FALSE(title->property("truncated").toBool());
        EXPECT_GT(distinctColours(shot, rectOf(title), scale), 2) << (dark ? "dark" : "light");
        // Blank panel between the last rows' text and the panel's edge.
        QRectF blank(rectOf(menu).bottomRight() - QPointF(40, 14), QSizeF(20, 6));
        if (dark)
            EXPECT_LT(average(shot, blank, scale).lightnessF(), 0.35);
        else
            EXPECT_GT(average(shot, blank, scale).lightnessF(), 0.65);
    }
}

TEST_F(EmployeePageWindowTest, PausingFromTheMenuShowsPausedWithResumeInTheHeader) {
    const Employee e = report();
    openEmployee(e.id);
    ASSERT_TRUE(waitUntil([&] { return text("employeeStatus") == "Idle"; })) << text("employeeStatus").toStdString();
    EXPECT_FALSE(w().find("employeeResume"));
    openMenu();
    const std::string first = e.firstName();
    const Employee* manager = person(e.reportsToId);
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"Chat", "Terminal", "Tasks", "Memory", "Profile",
                                                      "Pause " + first, e.pinned ? "Unpin from sidebar" : "Pin to sidebar",
                                                      "Open someone alongside", "Hire a report for " + first,
                                                      "Go to " + manager->firstName(),
                                                      "Reveal workspace in the file manager", "Fire " + first + "\u2026"}));
    w().click("menuAction-pause");
    EXPECT_TRUE(waitUntil([&] { return !menuShown(); }));
    ASSERT_TRUE(waitUntil([&] { return text("employeeStatus") == "Paused" && w().find("employeeResume"); }))
        << text("employeeStatus").toStdString();
    EXPECT_EQ(person(e.id)->status, EmployeeStatus::paused);
    // The menu now offers Resume in place of Pause.
    openMenu();
    auto rows = menuTitles();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Resume " + first), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "Pause " + first), rows.end());
    QTest::keyClick(w().window(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !menuShown(); }));
    // The header's Resume brings the employee back, and the button goes with the status.
    clearToasts();
    w().click("employeeResume");
    EXPECT_TRUE(waitUntil([&] { return !w().find("employeeResume") && text("employeeStatus") != "Paused"; }));
    EXPECT_NE(person(e.id)->status, EmployeeStatus::paused);
}

TEST_F(EmployeePageWindowTest, EscapeAClickOutsideAndTheMenuButtonCloseTheMenuWithoutActing) {
    const Employee e = report();
    openEmployee(e.id);
    // The inspector is open: the window's own Escape would close it.
    inEvent([&] { m().navigation().openFile(e.workspacePath); });
    ASSERT_TRUE(waitUntil([&] { return m().navigation().inspector().has_value(); }));
    const auto before = *person(e.id);

    openMenu();
    QTest::keyClick(w().window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !menuShown(); }));
    EXPECT_TRUE(m().navigation().inspector().has_value()) << "Escape went past the menu";

    // A click on the header's name lands on the hit area over the page.
    openMenu();
    w().click(w().find("employeeName"));
    EXPECT_TRUE(waitUntil([&] { return !menuShown(); }));

    // So does a click on the menu's own button while the menu is open.
    openMenu();
    w().click(w().find("employeeMenuButton"));
    EXPECT_TRUE(waitUntil([&] { return !menuShown(); }));
    w().settle();
    ASSERT_TRUE(waitForOfficeCalls());
    EXPECT_FALSE(menuShown());
    // Nothing was done to the employee, and the page stayed.
    EXPECT_EQ(person(e.id)->status, before.status);
    EXPECT_EQ(person(e.id)->pinned, before.pinned);
    EXPECT_EQ(shownTab(), "Chat");
    EXPECT_EQ(m().navigation().route(), Route::employee(e.id));
}

TEST_F(EmployeePageWindowTest, ATabRowClosesTheMenuAndSwitchesTheTab) {
    const Employee e = report();
    openEmployee(e.id);
    openMenu();
    // The current tab carries the check mark.
    ASSERT_EQ(w().findAll("menuRowCheck").size(), 1u);
    w().click("menuTabProfile");
    EXPECT_TRUE(waitUntil([&] { return !menuShown() && shownTab() == "Profile"; })) << shownTab().toStdString();
    EXPECT_TRUE(w().find("backToChat"));
    // Picking the tab shown only closes the menu.
    openMenu();
    w().click("menuTabProfile");
    EXPECT_TRUE(waitUntil([&] { return !menuShown(); }));
    EXPECT_EQ(shownTab(), "Profile");
}

TEST_F(EmployeePageWindowTest, TheTerminalCommandOfTheComposerOpensTheTerminalTab) {
    const Employee e = report();
    openEmployee(e.id);
    ASSERT_TRUE(waitUntil([&] { return w().find("composerField") != nullptr; }));
    auto* field = w().find("composerField");
    field->forceActiveFocus();
    for (char c : std::string("/terminal")) QTest::keyClick(w().window(), c);
    QTest::keyClick(w().window(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return shownTab() == "Terminal"; })) << shownTab().toStdString();
    EXPECT_FALSE(m().navigation().employeeTabRequest());
}

// Keys typed on a chat just opened reach its composer in order, text and the "/" that opens
// the slash menu: typed at once, with no frame after the navigation (the composer is made
// with the page, with motion on too), and typed later, when the field, unfocused until then
// (a focused field blinks), takes the focus with the first key.
TEST_F(EmployeePageWindowTest, KeysTypedAsTheChatOpensReachItsComposer) {
    MotionSingleton::instance().setEnabled(true);
    // Each case opens a page not made before: a page opened before may still be kept.
    std::vector<Employee> people{report()};
    for (const auto& e : m().snap().employees)
        if (e.id != people.front().id && e.status == EmployeeStatus::idle && e.kind != EmployeeKind::chiefOfStaff)
            people.push_back(e);
    ASSERT_GE(people.size(), 3u);
    struct Case {
        const char* typed;
        bool slashMenu;
        bool onceMade;
    };
    size_t next = 0;
    for (const auto& c : std::vector<Case>{{"/mo", true, false}, {"Hello there", false, false}, {"/mo", true, true}}) {
        SCOPED_TRACE(std::string(c.typed) + (c.onceMade ? " once made" : " at once"));
        const Employee& e = people[next++];
        inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::floor)); });
        ASSERT_TRUE(waitUntil([&] { return !w().find("page") || w().find("page")->property("pageType") != "EmployeeView"; }));
        ASSERT_TRUE(waitForFrame(w().window()));
        inEvent([&] { m().navigation().navigate(Route::employee(e.id)); });
        auto* page = w().find("page");
        ASSERT_TRUE(page && page->property("employeeId") == e.id.c_str()) << "the page is made with the navigation";
        ASSERT_TRUE(w().find("composerField")) << "the composer was not made with the page";
        if (c.onceMade) ASSERT_TRUE(waitForFrame(w().window()));
        EXPECT_FALSE(w().find("composerField")->hasActiveFocus());
        // As a person types on after the click: no frame in between.
        for (const char* k = c.typed; *k; ++k) QTest::keyClick(w().window(), *k);
        auto shown = [&](const char* name) {
            auto* item = w().find(name);
            return item && item->opacity() > 0;
        };
        EXPECT_TRUE(waitUntil([&] {
            auto* field = w().find("composerField");
            return field && field->property("text").toString() == c.typed && field->hasActiveFocus();
        })) << text("composerField").toStdString();
        if (c.slashMenu) EXPECT_TRUE(waitUntil([&] { return shown("slashMenu"); }));
        else EXPECT_FALSE(shown("slashMenu"));
        // Put back for the next case: the draft is the employee's.
        auto* field = w().find("composerField");
        ASSERT_TRUE(field);
        field->setProperty("text", QString());
    }
}

// Keys typed from the click on a sidebar row on, as a person types on after it: some with
// the click itself (no frame in between), some a frame later, the rest once the composer is
// made. All reach the composer of the chat the click opened, in order, and none the chat
// that was left: from the Floor to a chat not opened before, from one chat to another
// (its field focused), and back to one opened before.
TEST_F(EmployeePageWindowTest, KeysTypedFromTheClickOnReachTheOpenedChatsComposer) {
    MotionSingleton::instance().setEnabled(true);
    const Employee first = report();
    const std::optional<Employee> second = idleOtherThan(first);
    ASSERT_TRUE(second);
    clearToasts();
    // The draft a chat holds, read by opening it.
    auto draftOf = [&](const Employee& e) {
        inEvent([&] { m().navigation().navigate(Route::employee(e.id)); });
        EXPECT_TRUE(waitUntil([&] { return pageOf(e) && w().find("composerField"); }));
        auto* field = w().find("composerField");
        return field ? field->property("text").toString().toStdString() : std::string("(no composer)");
    };
    struct Case {
        const char* name;
        std::optional<Employee> from; // none: from the Floor
        Employee to;
    };
    for (const auto& c : std::vector<Case>{{"from the Floor to a new chat", std::nullopt, first},
                                           {"from one chat to another", first, *second},
                                           {"back to a chat opened before", *second, first}}) {
        SCOPED_TRACE(c.name);
        if (c.from) {
            inEvent([&] { m().navigation().navigate(Route::employee(c.from->id)); });
            ASSERT_TRUE(waitUntil([&] { return pageOf(*c.from) && w().find("composerField"); }));
            w().find("composerField")->forceActiveFocus();
        } else {
            m().navigation().navigate(Route::page(Route::Kind::floor));
        }
        w().settle();
        QQuickItem* row = rowOf(c.to);
        ASSERT_TRUE(row);
        const QPoint at = itemCentre(row);
        QTest::mouseClick(w().window(), Qt::LeftButton, {}, at);
        for (char k : std::string("hel")) QTest::keyClick(w().window(), k);
        ASSERT_TRUE(waitForFrame(w().window()));
        for (char k : std::string("lo ")) QTest::keyClick(w().window(), k);
        ASSERT_TRUE(waitUntil([&] { return pageOf(c.to) && w().find("composerField"); }));
        for (char k : std::string("there")) QTest::keyClick(w().window(), k);
        EXPECT_TRUE(waitUntil([&] {
            auto* field = w().find("composerField");
            return pageOf(c.to) && field && field->property("text").toString() == "hello there" && field->hasActiveFocus();
        })) << text("composerField").toStdString();
        w().find("composerField")->setProperty("text", QString());
        if (c.from) EXPECT_EQ(draftOf(*c.from), "");
        // Put back for the next case.
        w().find("composerField")->setProperty("text", QString());
    }
}

// The click and every key of "hello there" reach the window in one burst, queued before any
// is handled, as they come from a person typing on while the window is busy: the first keys
// come before the button is let go, and the page is made (or shown again) while the rest
// already wait. All reach the opened chat's composer, in order, none the chat left: from the
// Floor to a chat not opened before (by its sidebar row, and by its card on the Floor), from
// one chat (its field focused) to another, and back to one opened before.
TEST_F(EmployeePageWindowTest, KeysQueuedWithTheClickReachTheOpenedChatsComposer) {
    MotionSingleton::instance().setEnabled(true);
    const Employee first = report();
    const std::optional<Employee> second = idleOtherThan(first);
    ASSERT_TRUE(second);
    // One more, whose card the Floor shows whole.
    const std::optional<Employee> third = wholeOnTheFloorOtherThan(first, *second);
    ASSERT_TRUE(third) << "the Floor shows no other card whole";
    clearToasts();
    auto fieldOf = [&](const Employee& e) -> QQuickItem* {
        auto* field = w().find("composerField");
        return pageOf(e) ? field : nullptr;
    };
    struct Case {
        const char* name;
        std::optional<Employee> from; // none: from the Floor
        Employee to;
        bool byCard;
    };
    const QString typed = QStringLiteral("hello there");
    for (const auto& c : std::vector<Case>{{"from the Floor to a new chat", std::nullopt, first, false},
                                           {"from one chat to another", first, *second, false},
                                           {"back to a chat opened before", *second, first, false},
                                           {"from the Floor by a card", std::nullopt, *third, true}}) {
        SCOPED_TRACE(c.name);
        if (c.from) {
            inEvent([&] { m().navigation().navigate(Route::employee(c.from->id)); });
            ASSERT_TRUE(waitUntil([&] { return fieldOf(*c.from) != nullptr; }));
            fieldOf(*c.from)->forceActiveFocus();
        } else {
            inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::floor)); });
        }
        w().settle();
        QQuickItem* target = c.byCard ? w().find(("floorCard_" + c.to.id).c_str()) : rowOf(c.to);
        ASSERT_TRUE(target);
        // Queued as the window system's events are: handled in one go, in order, when the
        // loop next runs, each made as it is handled (as the platform makes them).
        QQuickWindow* window = w().window();
        const QPoint point = itemCentre(target);
        auto queueKeys = [window](const QString& keys) {
            for (QChar k : keys)
                QMetaObject::invokeMethod(window, [window, k] { QTest::keyClick(window, k.toLatin1()); },
                                          Qt::QueuedConnection);
        };
        QMetaObject::invokeMethod(window, [window, point] { QTest::mousePress(window, Qt::LeftButton, {}, point); },
                                  Qt::QueuedConnection);
        queueKeys(typed.left(3));
        QMetaObject::invokeMethod(window, [window, point] { QTest::mouseRelease(window, Qt::LeftButton, {}, point); },
                                  Qt::QueuedConnection);
        queueKeys(typed.mid(3));
        EXPECT_TRUE(waitUntil([&] { return pageOf(c.to); })) << "the click opened no chat";
        EXPECT_TRUE(waitUntil([&] {
            auto* field = fieldOf(c.to);
            return field && field->property("text").toString() == typed && field->hasActiveFocus();
        })) << text("composerField").toStdString();
        EXPECT_EQ(PressKeys::heldIn(window), 0);
        if (auto* field = fieldOf(c.to)) field->setProperty("text", QString());
        // The draft of the chat left, read by opening it again.
        if (c.from) {
            inEvent([&] { m().navigation().navigate(Route::employee(c.from->id)); });
            ASSERT_TRUE(waitUntil([&] { return fieldOf(*c.from) != nullptr; }));
            EXPECT_EQ(fieldOf(*c.from)->property("text").toString().toStdString(), "") << "the chat left took keys";
        }
    }
}

// A sidebar row naming an employee or a page opens it on the mouse's press, as a sidebar
// does: it shows while the button is still down, the keys typed meanwhile reach the opened
// chat's composer, and the button let go elsewhere takes nothing back. A touch opens it only
// on its tap (a touch pressed may be the start of a flick of the list).
TEST_F(EmployeePageWindowTest, ASidebarRowOpensOnTheMousesPressAndATouchOnItsTap) {
    const Employee first = report();
    const std::optional<Employee> second = idleOtherThan(first);
    ASSERT_TRUE(second);
    clearToasts();
    static QPointingDevice* touchscreen = QTest::createTouchDevice();
    QQuickWindow* window = w().window();
    struct Case {
        const char* name;
        bool floorRow; // else the second employee's row
        bool touch;
    };
    for (const auto& c : std::vector<Case>{{"an employee's row, by the mouse", false, false},
                                           {"the Floor's row, by the mouse", true, false},
                                           {"an employee's row, by a touch", false, true}}) {
        SCOPED_TRACE(c.name);
        inEvent([&] { m().navigation().navigate(Route::employee(first.id)); });
        ASSERT_TRUE(waitUntil([&] { return pageOf(first) && w().find("composerField"); }));
        w().find("composerField")->forceActiveFocus();
        w().settle();
        QQuickItem* row = c.floorRow ? w().find("nav-floor") : rowOf(*second);
        ASSERT_TRUE(row);
        const QPoint at = itemCentre(row);
        const Route opened = c.floorRow ? Route::page(Route::Kind::floor) : Route::employee(second->id);
        if (c.touch) {
            QTest::touchEvent(window, touchscreen).press(0, at, window);
            EXPECT_EQ(m().navigation().route(), Route::employee(first.id))
                << "a touch pressed opened the row";
            QTest::touchEvent(window, touchscreen).release(0, at, window);
            EXPECT_TRUE(waitUntil([&] { return m().navigation().route() == opened; }))
                << "the tap opened nothing";
            continue;
        }
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        EXPECT_EQ(m().navigation().route(), opened) << "the press opened nothing";
        if (!c.floorRow) {
            EXPECT_TRUE(pageOf(*second)) << "the page is not shown with the press";
            for (char k : std::string("hel")) QTest::keyClick(window, k);
        }
        const QPoint away(at.x() + 400, at.y());
        QTest::mouseMove(window, away);
        QTest::mouseRelease(window, Qt::LeftButton, {}, away);
        EXPECT_EQ(m().navigation().route(), opened);
        if (c.floorRow) continue;
        for (char k : std::string("lo")) QTest::keyClick(window, k);
        EXPECT_TRUE(waitUntil([&] {
            auto* field = w().find("composerField");
            return pageOf(*second) && field && field->property("text").toString() == "hello";
        })) << text("composerField").toStdString();
        EXPECT_EQ(PressKeys::heldIn(window), 0);
        w().find("composerField")->setProperty("text", QString());
    }
}

// Resting the pointer on an employee's sidebar row or Floor card makes their page ahead,
// hidden, its chat with it: the click shows that same page and the keys typed from its press
// on reach its composer. Made ahead, it takes the spare: the chat left stays kept.
TEST_F(EmployeePageWindowTest, APageRestedOnIsMadeAheadAndTheClickShowsIt) {
    const Employee first = report();
    const std::optional<Employee> second = idleOtherThan(first);
    ASSERT_TRUE(second);
    // One more, whose card the Floor shows whole.
    const std::optional<Employee> third = wholeOnTheFloorOtherThan(first, *second);
    ASSERT_TRUE(third) << "the Floor shows no other card whole";
    clearToasts();
    QQuickWindow* window = w().window();
    // Every item of that name below `from`, shown or not.
    std::function<void(QQuickItem*, const QString&, std::vector<QQuickItem*>&)> collect =
        [&](QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
            if (from->objectName() == name) out.push_back(from);
            for (auto* child : from->childItems()) collect(child, name, out);
        };
    auto pagesOf = [&](const Employee& e) {
        std::vector<QQuickItem*> pages, out;
        collect(window->contentItem(), QStringLiteral("page"), pages);
        for (auto* page : pages)
            if (page->property("employeeId") == e.id.c_str()) out.push_back(page);
        return out;
    };
    auto fieldIn = [&](QQuickItem* page) -> QQuickItem* {
        std::vector<QQuickItem*> fields;
        collect(page, QStringLiteral("composerField"), fields);
        return fields.empty() ? nullptr : fields.front();
    };
    struct Case {
        const char* name;
        bool byCard; // else by the sidebar's row, from the first employee's chat
    };
    for (const auto& c : std::vector<Case>{{"a sidebar row", false}, {"a Floor card", true}}) {
        SCOPED_TRACE(c.name);
        // A page made before is let go as the spare's slot is taken by another.
        inEvent([&] { m().navigation().prepareEmployee(std::nullopt); });
        QPointer<QQuickItem> left;
        if (c.byCard) {
            inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::floor)); });
        } else {
            inEvent([&] { m().navigation().navigate(Route::employee(first.id)); });
            ASSERT_TRUE(waitUntil([&] { return pageOf(first) && w().find("composerField"); }));
            w().find("composerField")->forceActiveFocus();
            left = w().find("page");
        }
        w().settle();
        const Employee& to = c.byCard ? *third : *second;
        QQuickItem* target = c.byCard ? w().find(("floorCard_" + to.id).c_str()) : rowOf(to);
        ASSERT_TRUE(target);
        for (auto* page : pagesOf(to)) EXPECT_TRUE(page->isVisible()) << "a page of theirs was made before";
        const QPoint at = itemCentre(target);
        QTest::mouseMove(window, at);
        ASSERT_TRUE(waitUntil([&] {
            const auto pages = pagesOf(to);
            return pages.size() == 1 && !pages.front()->isVisible() && fieldIn(pages.front());
        })) << "resting on it made no page";
        QPointer<QQuickItem> made = pagesOf(to).front();
        // Its transcript read its first page and made the rows in view, and is held from then on.
        auto rowsMadeIn = [&](QQuickItem* page) {
            std::vector<QQuickItem*> lists;
            collect(page, QStringLiteral("transcriptList"), lists);
            if (lists.empty()) return 0;
            auto* content = lists.front()->property("contentItem").value<QQuickItem*>();
            int rows = 0;
            for (auto* row : content ? content->childItems() : QList<QQuickItem*>())
                if (row->property("key").isValid() && row->height() > 0) ++rows;
            return rows;
        };
        EXPECT_TRUE(waitUntil([&] {
            const auto models = transcriptsOf(to);
            return models.size() == 1 && models.front()->loaded() && models.front()->held() && rowsMadeIn(made) > 0;
        })) << "the page made ahead has no rows made";
        EXPECT_EQ(m().navigation().route(), c.byCard ? Route::page(Route::Kind::floor) : Route::employee(first.id));
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        for (char k : std::string("hel")) QTest::keyClick(window, k);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        for (char k : std::string("lo")) QTest::keyClick(window, k);
        ASSERT_TRUE(waitUntil([&] { return pageOf(to); })) << "the click opened no chat";
        EXPECT_EQ(w().find("page"), made.data()) << "the click showed another page than the one made ahead";
        EXPECT_TRUE(waitUntil([&] { return text("composerField") == "hello"; })) << text("composerField").toStdString();
        if (!c.byCard) {
            ASSERT_FALSE(left.isNull()) << "the page made ahead took the place of the chat left";
            EXPECT_FALSE(left->isVisible());
        }
        w().find("composerField")->setProperty("text", QString());
    }
}

// A row that acts (hiring) acts on the click: a press on it let go off it does nothing, and
// the keys typed while it was held reach the chat that has the focus, in order, with those
// typed after.
TEST_F(EmployeePageWindowTest, KeysTypedWhileAPressIsLetGoElsewhereStayInTheChat) {
    const Employee first = report();
    clearToasts();
    inEvent([&] { m().navigation().navigate(Route::employee(first.id)); });
    ASSERT_TRUE(waitUntil([&] { return pageOf(first) && w().find("composerField"); }));
    w().find("composerField")->forceActiveFocus();
    QQuickItem* row = w().find("hireSomeone");
    ASSERT_TRUE(row);
    // Brought into the sidebar's view, as the CEO scrolls to it.
    for (QQuickItem* up = row->parentItem(); up; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable")) continue;
        const double below = sceneRect(row).bottom() - sceneRect(up).bottom();
        if (below > 0) up->setProperty("contentY", up->property("contentY").toDouble() + below + 4);
        break;
    }
    w().settle();
    QQuickWindow* window = w().window();
    ASSERT_TRUE(QRectF(0, 0, window->width(), window->height()).contains(sceneRect(row)));
    const QPoint at = itemCentre(row);
    const QPoint away = itemCentre(w().find("composerField"));
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    for (char k : std::string("hel")) QTest::keyClick(window, k);
    QTest::mouseMove(window, away);
    QTest::mouseRelease(window, Qt::LeftButton, {}, away);
    for (char k : std::string("lo")) QTest::keyClick(window, k);
    EXPECT_TRUE(waitUntil([&] { return text("composerField") == "hello"; })) << text("composerField").toStdString();
    EXPECT_TRUE(pageOf(first));
    EXPECT_EQ(m().navigation().route(), Route::employee(first.id));
    EXPECT_NE(w().shell().content(), "hireWizard") << "the hiring opened";
    w().find("composerField")->setProperty("text", QString());
}

// A page made afresh for a long conversation, with motion on, makes its chat with its header:
// none of it is left to be made between frames, where the transcript and the composer came
// three to seven frames after the header. Nothing is made between frames here unless the
// test asks, and it never does (a turn's footer, made between frames, waits). The list makes
// the rows in view and a few more (rows made all at once, a list filling its height went on
// making every row of the conversation).
TEST_F(EmployeePageWindowTest, APageMadeForALongChatMakesTheChatWithItsHeaderAndOnlyTheRowsInView) {
    MotionSingleton::instance().setEnabled(true);
    const Employee e = report();
    seedLongConversation(e);
    MakingInSteps steps(w().engine());
    inEvent([&] { m().navigation().navigate(Route::employee(e.id)); });
    ASSERT_TRUE(waitUntil([&] { return pageOf(e) && w().find("composerField"); }))
        << "the composer was left to be made between frames";
    EXPECT_EQ(steps.incubatingObjectCount(), 0);
    ASSERT_TRUE(waitUntil([&] {
        auto* list = w().find("transcriptList");
        return list && list->property("count").toInt() > 100;
    })) << "the rows were never made";
    w().settle();
    auto* list = w().find("transcriptList");
    ASSERT_TRUE(list);
    const auto made = list->property("contentItem").value<QQuickItem*>()->childItems().size();
    EXPECT_LT(made, 60u) << "rows made, of " << list->property("count").toInt();
    EXPECT_TRUE(list->property("atYEnd").toBool());
}

// A page already made, going to another conversation, makes that conversation's transcript
// at once and its rows as they come: made between frames, the rows came two frames after the
// page showed the new conversation's header and composer. Nothing is made between frames
// here unless the test asks.
TEST_F(EmployeePageWindowTest, APageGoingToAnotherConversationMakesItsTranscriptAtOnce) {
    MotionSingleton::instance().setEnabled(true);
    const Employee e = report();
    seedLongConversation(e);
    const QString side = addSideChat(e);
    auto list = [&]() -> QQuickItem* {
        auto* found = w().find("transcriptList");
        return pageOf(e) && found && found->property("count").toInt() > 100 ? found : nullptr;
    };
    auto transcriptOf = [&](const QString& session) -> TranscriptModel* {
        for (auto* model : transcriptsOf(e))
            if (model->property("session").toString() == session) return model;
        return nullptr;
    };
    inEvent([&] { m().navigation().navigate(Route::employee(e.id)); });
    ASSERT_TRUE(waitUntil([&] { return list() && w().find("composerField"); }));
    inEvent([&] { m().setChatTab(e.id, side.toStdString()); });
    ASSERT_TRUE(waitUntil([&] { return transcriptOf(side) && transcriptOf(side)->loaded() && !list(); }));
    w().settle();

    MakingInSteps steps(w().engine());
    inEvent([&] { m().clearChatTab(e.id); });
    ASSERT_TRUE(waitUntil([&] { return list() && list()->property("atYEnd").toBool(); }))
        << "the office conversation's rows were not made";
    EXPECT_EQ(steps.incubatingObjectCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return !transcriptOf(side); })) << "the side chat's transcript stayed";
}

// What a click opens in place of another view comes first: the side chat's transcript let go
// for the office conversation, and the Floor for the employee's page, are deleted only once
// the chat opened is on screen. Deleted before, a long chat's rows and the Floor each held
// back the opened page's first frame by 10 to 30 ms.
TEST_F(EmployeePageWindowTest, WhatAClickLetsGoIsDeletedOnlyOnceTheChatItOpenedIsOnScreen) {
    MotionSingleton::instance().setEnabled(true);
    const Employee e = report();
    seedLongConversation(e);
    const QString side = addSideChat(e);
    auto officeRows = [&] {
        auto* found = w().find("transcriptList");
        return pageOf(e) && found && found->property("count").toInt() > 100;
    };
    // Whether the view let go was still there as the first frame showing `shown` was taken.
    auto firstFrameOf = [&](const std::function<bool()>& shown, QPointer<QObject> left) {
        std::optional<bool> leftThere;
        QObject watch;
        QObject::connect(w().window(), &QQuickWindow::beforeSynchronizing, &watch, [&] {
            if (!leftThere && shown()) leftThere = !left.isNull();
        }, Qt::DirectConnection);
        const bool drawn = waitUntil([&] { return leftThere.has_value(); });
        return drawn ? leftThere : std::nullopt;
    };

    inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::floor)); });
    ASSERT_TRUE(waitUntil([&] { return w().find("floorTitle") != nullptr; }));
    w().settle();
    QPointer<QObject> floor = w().find("floorTitle");
    inEvent([&] { m().navigation().navigate(Route::employee(e.id)); });
    EXPECT_EQ(firstFrameOf([&] { return pageOf(e) && text("employeeName") == QString::fromStdString(e.name); }, floor),
              std::optional<bool>(true)) << "the Floor went before the employee's page was drawn";
    EXPECT_EQ(firstFrameOf(officeRows, floor), std::optional<bool>(true))
        << "the Floor went before the chat was on screen";
    EXPECT_TRUE(waitUntil([&] { return floor.isNull(); })) << "the Floor was never let go";

    inEvent([&] { m().setChatTab(e.id, side.toStdString()); });
    ASSERT_TRUE(waitUntil([&] {
        for (auto* model : transcriptsOf(e))
            if (model->property("session").toString() == side && model->loaded()) return !officeRows();
        return false;
    }));
    w().settle();
    QPointer<QObject> sideTranscript;
    for (auto* model : transcriptsOf(e))
        if (model->property("session").toString() == side) sideTranscript = model;
    inEvent([&] { m().clearChatTab(e.id); });
    EXPECT_EQ(firstFrameOf(officeRows, sideTranscript), std::optional<bool>(true))
        << "the side chat went before the office conversation was on screen";
    EXPECT_TRUE(waitUntil([&] { return sideTranscript.isNull(); })) << "the side chat's transcript was never let go";
    EXPECT_TRUE(officeRows());
}

// A chat shown at its end stays there as its view changes height (the window made lower; the
// composer made below it as the chat opens): the very next frame shows the end. A view aimed
// at the end only after that frame drew it short of the end, a jump on the next.
TEST_F(EmployeePageWindowTest, AChatAtItsEndShowsItsEndInTheFrameAfterItsHeightChanges) {
    const Employee e = report();
    seedLongConversation(e);
    inEvent([&] { m().navigation().navigate(Route::employee(e.id)); });
    auto list = [&]() -> QQuickItem* {
        auto* found = w().find("transcriptList");
        return pageOf(e) && found && found->property("count").toInt() > 100 ? found : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return list() && w().find("composerField"); }));
    w().settle();
    ASSERT_TRUE(list()->property("atYEnd").toBool());
    for (const int lower : {120, -60}) {
        SCOPED_TRACE(lower);
        // What the frame after the change shows, read as the window takes it.
        std::optional<bool> atEnd;
        QObject watch;
        QPointer<QQuickItem> view = list();
        QObject::connect(w().window(), &QQuickWindow::beforeSynchronizing, &watch, [&] {
            if (!atEnd && view) atEnd = view->property("atYEnd").toBool();
        }, Qt::DirectConnection);
        const qreal height = view->height();
        inEvent([&] { w().window()->setHeight(w().window()->height() - lower); });
        ASSERT_TRUE(waitUntil([&] { return atEnd.has_value(); }));
        QObject::disconnect(w().window(), nullptr, &watch, nullptr);
        EXPECT_NE(view->height(), height) << "the view kept its height";
        EXPECT_TRUE(*atEnd) << "the frame after the change was short of the end";
    }
}

// A long chat kept made while another shows, shown again: the same view shows again, and
// its first frame shows its end, over rows of many heights (the list estimates the height of
// the rows it has not made from those it has, and the estimate changes as it lays out).
TEST_F(EmployeePageWindowTest, AKeptLongChatShownAgainShowsItsEndInItsFirstFrame) {
    MotionSingleton::instance().setEnabled(true);
    const Employee e = report();
    const std::optional<Employee> other = idleOtherThan(e);
    ASSERT_TRUE(other);
    seedLongConversation(e, true);
    auto list = [&]() -> QQuickItem* {
        auto* found = w().find("transcriptList");
        return pageOf(e) && found && found->property("count").toInt() > 100 ? found : nullptr;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        inEvent([&] { m().navigation().navigate(Route::employee(e.id)); });
        ASSERT_TRUE(waitUntil([&] { return list() && w().find("composerField"); }));
        w().settle();
        ASSERT_TRUE(list()->property("atYEnd").toBool());
        QPointer<QQuickItem> view = list();
        inEvent([&] { m().navigation().navigate(Route::employee(other->id)); });
        ASSERT_TRUE(waitUntil([&] { return pageOf(*other) && w().find("composerField"); }));
        w().settle();
        ASSERT_TRUE(view) << "the page was not kept";
        // What the first frame showing the chat again shows, read as the window takes it.
        std::optional<bool> atEnd;
        QObject watch;
        QObject::connect(w().window(), &QQuickWindow::beforeSynchronizing, &watch, [&] {
            if (!atEnd && view && view->isVisible()) atEnd = view->property("atYEnd").toBool();
        }, Qt::DirectConnection);
        inEvent([&] { m().navigation().navigate(Route::employee(e.id)); });
        ASSERT_TRUE(waitUntil([&] { return atEnd.has_value(); }));
        QObject::disconnect(w().window(), nullptr, &watch, nullptr);
        EXPECT_EQ(list(), view.data()) << "the chat was made again";
        EXPECT_TRUE(*atEnd) << "its first frame was short of the end";
    }
}

// A chat the CEO scrolled up in and left, kept made, opens again at its end, as a chat made
// afresh does.
TEST_F(EmployeePageWindowTest, AKeptChatScrolledUpOpensAgainAtItsEnd) {
    const Employee e = report();
    const std::optional<Employee> other = idleOtherThan(e);
    ASSERT_TRUE(other);
    seedLongConversation(e);
    auto list = [&]() -> QQuickItem* {
        auto* found = w().find("transcriptList");
        return pageOf(e) && found && found->property("count").toInt() > 100 ? found : nullptr;
    };
    inEvent([&] { m().navigation().navigate(Route::employee(e.id)); });
    ASSERT_TRUE(waitUntil([&] { return list() && w().find("composerField"); }));
    w().settle();
    QPointer<QQuickItem> view = list();
    // Scrolled up as the CEO scrolls: unpinned, away from the end.
    view->parentItem()->setProperty("pinned", false);
    view->setProperty("contentY", view->property("contentY").toDouble() - 2000);
    w().settle();
    ASSERT_FALSE(view->property("atYEnd").toBool());
    inEvent([&] { m().navigation().navigate(Route::employee(other->id)); });
    ASSERT_TRUE(waitUntil([&] { return pageOf(*other) && w().find("composerField"); }));
    inEvent([&] { m().navigation().navigate(Route::employee(e.id)); });
    ASSERT_TRUE(waitUntil([&] { return list() != nullptr; }));
    EXPECT_EQ(list(), view.data()) << "the chat was made again";
    w().settle();
    EXPECT_TRUE(list()->property("atYEnd").toBool()) << "it opened where it was left";
}

// A kept chat shown again catches up with what its conversation got while it was hidden
// once its first frame is taken: caught up in the click's pass, a working employee's chat
// laid out its missed rows again before its header's frame. Nothing it missed is lost.
TEST_F(EmployeePageWindowTest, AKeptChatCatchesUpOnceItsFirstFrameIsTaken) {
    const Employee e = report();
    const std::optional<Employee> other = idleOtherThan(e);
    ASSERT_TRUE(other);
    auto transcript = [&]() -> TranscriptModel* {
        auto* list = w().find("transcriptList");
        if (!pageOf(e) || !list) return nullptr;
        return qobject_cast<TranscriptModel*>(list->parentItem()->property("model").value<QObject*>());
    };
    inEvent([&] { m().navigation().navigate(Route::employee(e.id)); });
    ASSERT_TRUE(waitUntil([&] {
        return transcript() && transcript()->loaded() && w().find("composerField");
    }));
    w().settle();
    QPointer<TranscriptModel> t = transcript();
    inEvent([&] { m().navigation().navigate(Route::employee(other->id)); });
    ASSERT_TRUE(waitUntil([&] { return pageOf(*other) && w().find("composerField"); }));
    w().settle();
    ASSERT_TRUE(t) << "the page was not kept";
    ASSERT_TRUE(t->held());
    // A reply stored while the chat is hidden.
    std::string added;
    offGuiThread([&] {
        m().db()->write([&](Connection& c) {
            auto session = Q::latestActiveSession(c, e.id, SessionScope::main, std::nullopt, std::nullopt);
            ASSERT_TRUE(session);
            auto event = RunEvent::make({.runId = "while-hidden", .employeeId = e.id, .seq = 1,
                                         .kind = RunEventKind::assistantText, .text = "Stored while hidden.",
                                         .sessionId = session->id});
            added = std::to_string(c.insert(event));
        });
    });
    ASSERT_FALSE(added.empty());
    // Whether a frame showing the chat again was taken as it caught up: read as the window
    // takes each frame (the interface thread waits meanwhile).
    std::atomic<bool> shownTaken{false};
    QObject watch;
    QObject::connect(w().window(), &QQuickWindow::beforeSynchronizing, &watch, [&] {
        if (pageOf(e)) shownTaken = true;
    }, Qt::DirectConnection);
    std::optional<bool> takenAtCatchUp;
    QObject::connect(t.data(), &TranscriptModel::heldChanged, &watch, [&] {
        if (!t->held() && !takenAtCatchUp) takenAtCatchUp = shownTaken.load();
    });
    inEvent([&] { m().navigation().navigate(Route::employee(e.id)); });
    ASSERT_TRUE(pageOf(e));
    EXPECT_TRUE(t->held()) << "caught up in the click's pass";
    EXPECT_TRUE(waitUntil([&] { return t && t->lastEventId().toStdString() == added; }))
        << "what it missed never came";
    QObject::disconnect(w().window(), nullptr, &watch, nullptr);
    ASSERT_TRUE(takenAtCatchUp);
    EXPECT_TRUE(*takenAtCatchUp) << "caught up before its first frame was taken";
    EXPECT_EQ(transcript(), t.data()) << "the chat was made again";
}

// Text handed to "the chat's composer" (a prefill) goes to the chat the CEO sees, not to a
// chat kept made and hidden, which would send it to another employee.
TEST_F(EmployeePageWindowTest, APrefillGoesToTheShownChatNotAKeptOne) {
    const Employee first = report();
    const std::optional<Employee> second = idleOtherThan(first);
    ASSERT_TRUE(second);
    auto fieldOf = [&](const Employee& e) -> QQuickItem* {
        auto* field = w().find("composerField");
        return pageOf(e) ? field : nullptr;
    };
    inEvent([&] { m().navigation().navigate(Route::employee(first.id)); });
    ASSERT_TRUE(waitUntil([&] { return fieldOf(first) != nullptr; }));
    inEvent([&] { m().navigation().navigate(Route::employee(second->id)); });
    ASSERT_TRUE(waitUntil([&] { return fieldOf(*second) != nullptr; }));
    inEvent([&] { m().setComposerPrefill(std::string("meant for the second")); });
    EXPECT_TRUE(waitUntil([&] { return fieldOf(*second)->property("text").toString() == "meant for the second"; }))
        << fieldOf(*second)->property("text").toString().toStdString();
    inEvent([&] { m().navigation().navigate(Route::employee(first.id)); });
    ASSERT_TRUE(waitUntil([&] { return fieldOf(first) != nullptr; }));
    w().settle();
    EXPECT_EQ(fieldOf(first)->property("text").toString().toStdString(), "") << "the kept chat took it";
}

// A popover open on a chat (its model menu) closes as the chat is left, though its page
// stays made: left open, it stood over the page shown.
TEST_F(EmployeePageWindowTest, AChatsPopoverClosesAsTheChatIsLeft) {
    const Employee e = report();
    inEvent([&] { m().navigation().navigate(Route::employee(e.id)); });
    ASSERT_TRUE(waitUntil([&] { return pageOf(e) && w().find("composerModelMenu"); }));
    QPointer<QObject> popup = w().find("composerModelMenu")->findChild<QObject*>("modelMenuPopup");
    ASSERT_TRUE(popup);
    QMetaObject::invokeMethod(popup, "open");
    ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
    inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::vault)); });
    ASSERT_TRUE(waitUntil([&] { return !pageOf(e); }));
    w().settle();
    ASSERT_TRUE(popup) << "the page was not kept";
    EXPECT_FALSE(popup->property("visible").toBool()) << "the chat's popover stands over the page shown";
}

// Going from one employee's chat straight to another's: the composer shows the draft of the
// person now shown, never the last one's (which typing on would send to the wrong person).
TEST_F(EmployeePageWindowTest, AChatOpenedFromAnothersShowsItsOwnDraft) {
    const Employee first = report();
    std::optional<Employee> second;
    for (const auto& e : m().snap().employees)
        if (e.id != first.id && e.status == EmployeeStatus::idle) second = e;
    ASSERT_TRUE(second);
    auto composerOf = [&](const std::string& id) {
        inEvent([&] { m().navigation().navigate(Route::employee(id)); });
        EXPECT_TRUE(waitUntil([&] {
            auto* page = w().find("page");
            return page && page->property("employeeId") == id.c_str() && w().find("composerField");
        }));
        return w().find("composerField");
    };
    QQuickItem* field = composerOf(first.id);
    ASSERT_TRUE(field);
    field->setProperty("text", QStringLiteral("For the first only"));

    field = composerOf(second->id);
    ASSERT_TRUE(field);
    EXPECT_TRUE(waitForFrame(w().window()));
    EXPECT_EQ(field->property("text").toString().toStdString(), "");

    // What the CEO types now is the second's alone.
    field->forceActiveFocus();
    QTest::keyClick(w().window(), Qt::Key_H);
    EXPECT_TRUE(waitUntil([&] { return w().find("composerField")->property("text").toString() == "h"; }))
        << text("composerField").toStdString();
    w().find("composerField")->setProperty("text", QString());
}

TEST_F(EmployeePageWindowTest, FiringAsksFirstAndLeavesForTheFloorOnlyOnceConfirmed) {
    const Employee e = report();
    openEmployee(e.id);
    clearToasts();
    openMenu();
    w().click("menuAction-fire");
    ASSERT_TRUE(waitUntil([&] { return !menuShown() && w().find("fireConfirm"); }));
    EXPECT_EQ(text("fireConfirmTitle").toStdString(), "Let " + e.name + " go?");
    EXPECT_EQ(text("fireConfirmButton").toStdString(), "Fire " + e.firstName());

    // Cancelling changes nothing.
    w().click("fireCancel");
    EXPECT_TRUE(waitUntil([&] { return !w().find("fireConfirm"); }));
    w().settle();
    ASSERT_TRUE(person(e.id));
    EXPECT_EQ(m().navigation().route(), Route::employee(e.id));

    openMenu();
    w().click("menuAction-fire");
    ASSERT_TRUE(waitUntil([&] { return w().find("fireConfirm") != nullptr; }));
    // Two clicks fire once: the second lands while the office works and does nothing.
    QPointer<QQuickItem> confirm = w().find("fireConfirmButton");
    ASSERT_TRUE(confirm);
    w().click(confirm);
    // The second press comes at once, before any frame: the page may be gone already when
    // the office was quick, and then there is nothing to press.
    if (confirm && confirm->isVisible()) QTest::mouseClick(w().window(), Qt::LeftButton, {}, test::itemCentre(confirm));
    EXPECT_TRUE(waitUntil([&] { return !person(e.id) && m().navigation().route() == Route::page(Route::Kind::floor); }));
    w().settle();
    ASSERT_TRUE(waitForOfficeCalls());
    EXPECT_TRUE(m().notices().toasts().empty()) << m().notices().toasts().front().title;
}

TEST_F(EmployeePageWindowTest, TheSplitPaneHasTheCloseButtonAndNoAlongsideRow) {
    const auto people = m().snap().employees;
    openEmployee(people[1].id);
    EXPECT_FALSE(w().find("closeSplit"));
    inEvent([&] { m().navigation().setSplitEmployeeId(people[2].id); });
    ASSERT_TRUE(waitUntil([&] { return w().find("splitPage") && w().find("splitPage")->property("heading") != ""; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    clearToasts();
    w().settle();
    auto closers = w().findAll("closeSplit");
    ASSERT_EQ(closers.size(), 1u);
    // The split page's menu has no "Open someone alongside".
    auto* split = w().find("splitPage");
    auto* splitModel = qobject_cast<EmployeePageModel*>(split->property("model").value<QObject*>());
    ASSERT_TRUE(splitModel);
    EXPECT_TRUE(splitModel->compact());
    for (const auto& row : splitModel->menuRows()) EXPECT_NE(row.action, EmployeeMenuRow::Action::split);
    clearToasts();
    w().settle();
    w().click(closers.front());
    EXPECT_TRUE(waitUntil([&] { return !m().navigation().splitEmployeeId() && !w().find("splitPage"); }));
}

// ---- The page's model without a window

class EmployeePageModelTest : public didid::test::WindowTest {
protected:
    void SetUp() override {
        StartEnvironment env;
        env.seedDemo = "1";
        env.demoSeed = "7";
        env.skipOnboarding = "1";
        h_ = std::make_unique<ModelHarness>(ModelHarness::Options{.env = env});
        h_->start();
        ASSERT_TRUE(waitUntil([&] { return !m().companies().empty(); }));
        m().enterWorkspace(m().companies().front().id);
        ASSERT_TRUE(waitUntil([&] { return !m().snap().employees.empty(); }));
    }
    AppModel& m() { return h_->model(); }
    std::unique_ptr<ModelHarness> h_;
};

TEST_F(EmployeePageModelTest, TheMenuOpensSomeoneAlongsideAndGoesToTheManager) {
    const auto& people = m().snap().employees;
    const Employee* e = nullptr;
    for (const auto& p : people)
        if (p.kind != EmployeeKind::chiefOfStaff && m().snap().employee(p.reportsToId)) e = &p;
    ASSERT_TRUE(e);
    const Employee report = *e;
    m().navigation().navigate(Route::employee(report.id));
    EmployeePageModel page(&m());
    page.setEmployeeId(report.id);
    page.setMenuOpen(true);
    page.runMenuAction("split");
    EXPECT_FALSE(page.menuOpen());
    EXPECT_EQ(m().navigation().splitEmployeeId(), people.front().id == report.id ? people[1].id : people.front().id);

    page.setMenuOpen(true);
    page.runMenuAction("manager");
    EXPECT_FALSE(page.menuOpen());
    EXPECT_EQ(m().navigation().route(), Route::employee(*report.reportsToId));

    // A name that is no action leaves the menu as it is.
    page.setMenuOpen(true);
    page.runMenuAction("Fire");
    EXPECT_TRUE(page.menuOpen());
}

TEST_F(EmployeePageModelTest, PinningFromTheMenuStoresTheFlag) {
    const auto e = m().snap().employees[1];
    EmployeePageModel page(&m());
    page.setEmployeeId(e.id);
    page.runMenuAction(e.pinned ? "unpin" : "pin");
    EXPECT_TRUE(waitUntil([&] { return m().snap().employee(e.id)->pinned != e.pinned; }));
}

TEST_F(EmployeePageModelTest, TheMenuAndTheFiringQuestionDoNotFollowToTheNextEmployee) {
    const auto a = m().snap().employees[1];
    const auto b = m().snap().employees[2];
    EmployeePageModel page(&m());
    page.setEmployeeId(a.id);
    page.setMenuOpen(true);
    page.setEmployeeId(b.id);
    EXPECT_FALSE(page.menuOpen());
    page.runMenuAction("fire");
    ASSERT_TRUE(page.confirmFire());
    page.setEmployeeId(a.id);
    EXPECT_FALSE(page.confirmFire());
}

TEST_F(EmployeePageModelTest, AFailedFiringKeepsTheQuestionUp) {
    // The chief of staff cannot be let go: the office refuses.
    const Employee* chief = nullptr;
    for (const auto& p : m().snap().employees)
        if (p.kind == EmployeeKind::chiefOfStaff) chief = &p;
    ASSERT_TRUE(chief);
    const std::string id = chief->id;
    EmployeePageModel page(&m());
    page.setEmployeeId(id);
    page.runMenuAction("fire");
    ASSERT_TRUE(page.confirmFire());
    page.confirmFiring();
    EXPECT_TRUE(page.firing());
    // While the office works, neither a second confirmation nor cancelling does anything.
    page.confirmFiring();
    page.cancelFire();
    EXPECT_TRUE(page.firing());
    EXPECT_TRUE(page.confirmFire());
    ASSERT_TRUE(waitUntil([&] { return !page.firing(); }));
    // One refusal, one toast.
    auto refusals = [&] {
        return std::count_if(m().notices().toasts().begin(), m().notices().toasts().end(),
                             [](const Toast& t) { return t.body.find("can't be fired") != std::string::npos; });
    };
    EXPECT_EQ(refusals(), 1);
    EXPECT_TRUE(page.confirmFire());
    // A background notice (the keyring's, in a headless run) may come in between.
    const auto& toasts = m().notices().toasts();
    EXPECT_TRUE(std::any_of(toasts.begin(), toasts.end(), [](const Toast& t) { return t.title == "Couldn't do that"; }));
    EXPECT_TRUE(m().snap().employee(id));
    page.cancelFire();
    EXPECT_FALSE(page.confirmFire());
}

TEST(EmployeePageStartTest, TheScreenshotVariablesChooseTheFirstTabAndOpenTheMenu) {
    struct Case {
        std::optional<std::string> tab;
        std::optional<std::string> menu;
        const char* shown;
        bool menuOpen;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, std::nullopt, "Chat", false},
                                           {"Memory", std::nullopt, "Memory", false},
                                           {"memory", std::nullopt, "Chat", false},
                                           {"Files", "", "Chat", true},
                                           {"Terminal", "0", "Terminal", true}}) {
        StartEnvironment env;
        env.skipOnboarding = "1";
        env.snapshotTab = c.tab;
        env.snapshotMenu = c.menu;
        ModelHarness h(ModelHarness::Options{.env = env});
        EmployeePageModel page(&h.model());
        EXPECT_EQ(page.tab(), c.shown) << c.tab.value_or("(none)");
        EXPECT_EQ(page.menuOpen(), c.menuOpen) << c.menu.value_or("(none)");
        EXPECT_FALSE(page.confirmFire());
    }
}

TEST(EmployeePageNamesTest, TabsAreNamedExactly) {
    struct Case {
        const char* name;
        std::optional<QString> tab;
    };
    for (const auto& c : std::vector<Case>{{"Chat", "Chat"},
                                           {"Terminal", "Terminal"},
                                           {"Tasks", "Tasks"},
                                           {"Memory", "Memory"},
                                           {"Profile", "Profile"},
                                           {"profile", std::nullopt},
                                           {"PROFILE", std::nullopt},
                                           {" Profile", std::nullopt},
                                           {"", std::nullopt}})
        EXPECT_EQ(EmployeePageModel::tabNamed(c.name), c.tab) << c.name;
    EXPECT_EQ(EmployeePageModel::transcriptKeyOf("e1", std::nullopt, std::nullopt), "e1-office-");
    EXPECT_EQ(EmployeePageModel::transcriptKeyOf("e1", "s9", "p2"), "e1-s9-p2");
    EXPECT_TRUE(EmployeePageModel::viewSource("chat/ConversationTabs.qml").isValid());
    EXPECT_EQ(EmployeePageModel::viewSource("chat/ConversationTabs.qml").toString(),
              "qrc:/Didid/chat/ConversationTabs.qml");
    EXPECT_TRUE(EmployeePageModel::viewSource("chat/NoSuchView.qml").isEmpty());
}

TEST_F(EmployeePageModelTest, TheChatFollowsTheChosenConversationAndProject) {
    const auto e = m().snap().employees[1];
    EmployeePageModel page(&m());
    int changes = 0;
    QObject::connect(&page, &EmployeePageModel::conversationChanged, [&] { ++changes; });
    page.setEmployeeId(e.id);
    ASSERT_TRUE(page.found());
    const Project* project = m().currentProject();
    const std::string projectId = project ? project->id : "";
    EXPECT_EQ(page.sessionId(), "");
    EXPECT_EQ(page.transcriptKey().toStdString(), e.id + "-office-" + projectId);
    int before = changes;

    m().setChatTab(e.id, "side-1");
    EXPECT_EQ(page.sessionId(), "side-1");
    EXPECT_EQ(page.transcriptKey().toStdString(), e.id + "-side-1-" + projectId);
    EXPECT_EQ(changes, before + 1);
    // Another employee's choice is not this page's.
    m().setChatTab(m().snap().employees[0].id, "side-2");
    EXPECT_EQ(page.sessionId(), "side-1");
    EXPECT_EQ(changes, before + 1);
    m().clearChatTab(e.id);
    EXPECT_EQ(page.sessionId(), "");

    // Another project gives a fresh transcript.
    for (const auto& p : m().snap().projects)
        if (p.id != projectId) {
            m().selectProject(p.id);
            EXPECT_EQ(page.transcriptKey().toStdString(), e.id + "-office-" + p.id);
            break;
        }
}

TEST_F(EmployeePageModelTest, OnlyAPageOfTheEmployeeOnScreenTakesTabRequests) {
    const auto a = m().snap().employees[0];
    const auto b = m().snap().employees[1];
    // A page of `a` the window has let go of, while the window shows `b`.
    EmployeePageModel left(&m());
    left.setEmployeeId(a.id);
    m().navigation().navigate(Route::employee(b.id));
    m().navigation().requestEmployeeTab("Profile");
    EXPECT_EQ(left.tab(), "Chat");
    EXPECT_EQ(m().navigation().employeeTabRequest(), std::optional<std::string>("Profile"));

    EmployeePageModel shown(&m());
    shown.setEmployeeId(b.id);
    EXPECT_EQ(shown.tab(), "Profile");
    EXPECT_FALSE(m().navigation().employeeTabRequest());

    // The page beside it in split view takes one too.
    m().navigation().setSplitEmployeeId(a.id);
    m().navigation().requestEmployeeTab("Memory");
    EXPECT_TRUE(left.tab() == "Memory" || shown.tab() == "Memory");
    EXPECT_FALSE(m().navigation().employeeTabRequest());
}

} // namespace
} // namespace didid::test

