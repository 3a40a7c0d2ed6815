// Every page the navigation can show, walked in the main window as the CEO sits at it: at the
// narrowest window with a file of a long name in long folders open beside the page, and at
// the window's usual size, in the light and the dark theme. On each page a frame comes (a
// header laying out again at every polish froze the window once), no text prints over
// another or leaves its page or its clipping parent, and every menu its header offers reads
// on its background as drawn.

#include "ui/UiTestSupport.h"
#include "LayoutCheck.h"
#include "MenuCheck.h"
#include "WindowTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "core/vault/VaultCrypto.h"
#include "ui/app/AppModel.h"
#include "ui/app/Navigation.h"
#include "ui/demo/DemoScenes.h"
#include "ui/design/PaletteQml.h"
#include "ui/services/PageServices.h"
#include "ui/shell/Shell.h"
#include "ui/services/VaultCenter.h"
#include "ui/services/VaultDraft.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace didid::test {
namespace {

using K = Route::Kind;

struct WalkState {
    const char* size;
    int width;
    int height;
    bool inspector;  // a file of a long name open beside the page
    bool dark;
};

std::string stateName(const WalkState& s) { return std::string(s.size) + (s.dark ? "_dark" : "_light"); }
void PrintTo(const WalkState& s, std::ostream* os) {
    *os << s.width << "x" << s.height << (s.inspector ? " with a file open" : "") << (s.dark ? ", dark" : ", light");
}

// A menu of a page and how to open it: a button of its header clicked (or a row
// right-clicked), and what shows then: a Menu, a popover of that name or a panel of ours.
struct MenuOpener {
    std::string name;
    std::function<bool()> open;  // false when the page does not offer it here
    enum class Shows { menu, popup, panel } shows = Shows::menu;
    QString target;
};

class RouteWalkWindowTest : public DemoWindowTest, public ::testing::WithParamInterface<WalkState> {
protected:
    void SetUp() override {
        qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        ASSERT_NO_FATAL_FAILURE(openDemo([&] {
            return m().currentProject() && m().snap().employees.size() >= 3 && !m().snap().tasks.empty();
        }));
        // The git page's branches and the apps page's connected apps, each with its menu.
        bool git = false, apps = false;
        DemoScenes::seedGit(m(), [&] { git = true; });
        ASSERT_TRUE(waitUntil([&] { return git; }, std::chrono::seconds(60)));
        DemoScenes::seedApps(m(), [&] { apps = true; });
        ASSERT_TRUE(waitUntil([&] { return apps; }, std::chrono::seconds(60)));
        // A doc, for its row's menu.
        ASSERT_TRUE(m().docsDir());
        writeFile(std::filesystem::path(*m().docsDir()) / "Launch plan.md", "# Launch plan\n");
        // A login in the vault, for its row's menu.
        m().engine()->setVault(std::make_shared<VaultCrypto>(VaultCrypto::Key{}));
        VaultDraft login;
        login.sites = "linear.app";
        login.username = "ops@moonshot.dev";
        login.password = "Wq4tz-Hn8pK-c3VxR-m7JdY";
        bool saved = false;
        m().pages().vault().save(login, [&](std::optional<std::string> error) {
            EXPECT_FALSE(error);
            saved = true;
        });
        ASSERT_TRUE(waitUntil([&] { return saved; }));
        dismissToasts();
        // The default theme, which follows the desktop's light or dark, in place of the
        // workspace's own.
        PaletteSingleton::instance().setThemeOverride(PaletteSingleton::instance().defaultTheme());
    }

    QQuickWindow* window() { return w().window(); }
    std::vector<QObject*> openMenus() { return openMenusIn(window()->contentItem()); }
    std::vector<QObject*> openPopups() { return openPopupsIn(window()->contentItem()); }

    // The type of the page shown.
    QString pageType() {
        auto* page = w().find("page");
        QString type = page ? page->property("pageType").toString() : QString();
        return type.isEmpty() ? w().shell().pageType() : type;
    }
    // The first shown item whose object name starts so.
    QQuickItem* findStarting(const QString& prefix) {
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* from) -> QQuickItem* {
            if (!from->isVisible()) return nullptr;
            if (from->objectName().startsWith(prefix) && from->width() > 0) return from;
            for (auto* child : from->childItems())
                if (auto* found = walk(child)) return found;
            return nullptr;
        };
        return walk(window()->contentItem());
    }
    bool clickShown(const QString& name, Qt::MouseButton button = Qt::LeftButton) {
        auto* item = w().find(name);
        if (!item || item->width() <= 0 || !item->isEnabled()) return false;
        didid::test::click(window(), item, button);
        return true;
    }

    // A file of a 120-character name three folders of long names deep in the demo's project.
    std::string longFile() {
        const Project* project = m().currentProject();
        EXPECT_TRUE(project && project->path && std::filesystem::is_directory(*project->path))
            << "the demo's project has no folder";
        std::filesystem::path root = project && project->path ? std::filesystem::path(*project->path)
                                                              : h_->dir().path() / "project";
        std::string name = "quarterly-planning-review-for-the-customer-web-frontend-and-the-billing-service-";
        name += std::string(120 - name.size() - 3, 'x') + ".md";
        auto path = root / "documentation-for-the-whole-engineering-organisation" /
                    "architecture-decision-records-and-their-reviews" / "twenty-twenty-six-second-half" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "# Review\n\nWhat the quarter shipped.\n";
        return path.string();
    }

    void closeEverything() {
        auto allClosed = [&] { return openMenus().empty() && openPopups().empty() && !w().find("employeeMenu"); };
        for (int i = 0; i < 4 && !allClosed(); ++i) {
            QTest::keyClick(window(), Qt::Key_Escape);
            waitUntil(allClosed, std::chrono::seconds(2));
        }
        // A popover without the focus leaves Escape to the focused field.
        for (auto* popup : openPopups()) QMetaObject::invokeMethod(popup, "close");
        EXPECT_TRUE(waitUntil(allClosed, std::chrono::seconds(5)));
    }

    // Opens the menu and checks its texts against their background in the window's picture;
    // false when the page does not offer it.
    bool checkMenu(const MenuOpener& opener, const std::string& where) {
        SCOPED_TRACE(where + ", menu " + opener.name);
        if (!opener.open()) return false;
        QQuickItem* background = nullptr;
        std::vector<ShownText> texts;
        std::vector<QObject*> menus;
        switch (opener.shows) {
        case MenuOpener::Shows::menu:
            EXPECT_TRUE(waitUntil([&] { return !(menus = openMenus()).empty(); })) << "no menu opened";
            break;
        case MenuOpener::Shows::popup:
            EXPECT_TRUE(waitUntil([&] {
                for (auto* p : openPopups())
                    if (p->objectName() == opener.target) menus = {p};
                return !menus.empty();
            })) << "no popover " << opener.target.toStdString();
            break;
        case MenuOpener::Shows::panel:
            EXPECT_TRUE(waitUntil([&] {
                auto* panel = w().find(opener.target);
                return panel && panel->opacity() == 1 && panel->scale() == 1;
            })) << "no panel " << opener.target.toStdString();
            break;
        }
        EXPECT_TRUE(waitForFrame(window())) << where << ": no frame with the menu open";
        const QImage picture = window()->grabWindow();
        w().save(picture, "walk-" + where + "-" + opener.name + ".png");
        if (opener.shows == MenuOpener::Shows::panel) {
            if (auto* panel = w().find(opener.target))
                expectReadableInside(opener.name, sceneRect(panel), panelTexts(panel), picture, window()->size());
        } else {
            for (auto* menu : menus) {
                background = menu->property("background").value<QQuickItem*>();
                if (!background) {
                    ADD_FAILURE() << "a menu without a background";
                    continue;
                }
                if (opener.shows == MenuOpener::Shows::menu)
                    texts = menuTexts(menu);
                else
                    texts = popoverTexts(menu->property("contentItem").value<QQuickItem*>(), background);
                expectReadableInside(menu->objectName().toStdString(), sceneRect(background), texts, picture,
                                     window()->size());
            }
        }
        closeEverything();
        return true;
    }
};

// The routes and how each is reached; the menus each page's header (or its rows) offers.
struct RouteCase {
    K kind;
    std::string name;
    QString pageType;
    // An item that shows once the page has what it loads.
    QString shows;
    std::vector<MenuOpener> menus;
};

TEST_P(RouteWalkWindowTest, EveryPageDrawsKeepsItsTextsApartAndItsMenusRead) {
    const WalkState state = GetParam();
    std::string chief;
    for (const auto& e : m().snap().employees)
        if (e.kind == EmployeeKind::chiefOfStaff) chief = e.id;
    ASSERT_FALSE(chief.empty());
    const std::string task = m().snap().tasks.front().id;

    using Shows = MenuOpener::Shows;
    auto click = [this](const char* name) { return [this, name] { return clickShown(name); }; };
    const std::vector<RouteCase> routes = {
        {K::employee, "employee", "EmployeeView", "employeeMenuButton", {{"actions", click("employeeMenuButton"), Shows::panel, "employeeMenu"}}},
        {K::task, "task", "TaskDetailView", "taskMoreButton", {{"more", click("taskMoreButton")}}},
        {K::floor, "floor", "FloorView", "floorCards", {{"card", [this] {
             auto* card = findStarting("floorCard_");
             if (card) didid::test::click(window(), card, Qt::RightButton);
             return card != nullptr;
         }}}},
        // The inbox offers no menu of its own.
        {K::inbox, "inbox", "InboxView", "page", {}},
        {K::org, "org", "OrgChartView", "orgNodeFill", {{"node", [this] { return clickShown("orgNodeFill", Qt::RightButton); }}}},
        // At the narrowest the filters fold into one menu.
        {K::board, "board", "BoardView", "page",
         {{"department", click("departmentFilter")}, {"assignee", click("assigneeFilter")},
          {"label", click("labelFilter")}, {"filters", click("compactFilter")}}},
        {K::git, "git", "GitView", "branchMenu", {{"branches", click("branchMenu")}, {"more", click("gitMore")}}},
        {K::memory, "memory", "MemoryView", "memoryAdd", {{"kind", [this] {
             if (!w().find("memoryComposer") && !clickShown("memoryAdd")) return false;
             if (!waitUntil([&] { return w().find("memoryKindPicker") != nullptr; })) return false;
             // The composer lays its rows out over the frames after it comes (its layouts
             // polish, its height follows): measured once the window is at rest.
             w().settle();
             // The composer's rows wrap inside it on a narrow page: its card clips nothing, so
             // the layout check would not see a row running past it.
             auto* composer = w().find("memoryComposer");
             std::vector<QQuickItem*> texts;
             collectShownTexts(composer, texts);
             for (auto* t : texts)
                 EXPECT_TRUE(sceneRect(composer).adjusted(-0.5, -0.5, 0.5, 0.5).contains(sceneRect(t)))
                     << t->property("text").toString().toStdString() << " runs past the composer";
             return clickShown("memoryKindPicker");
         }}}},
        {K::routines, "routines", "BoardView", "newRoutineButton", {{"new routine", click("newRoutineButton")}}},
        // The header's menu shows once its buttons fold into it; a row's menu and the
        // list's own always.
        {K::docs, "docs", "DocsView", "docRow",
         {{"more", click("docsMoreMenu")}, {"row", [this] { return clickShown("docRow", Qt::RightButton); }},
          {"list", [this] {
               auto* list = w().find("docsList");
               if (!list) return false;
               didid::test::click(window(), sceneRect(list).bottomLeft() + QPointF(list->width() / 2, -20),
                                  Qt::RightButton);
               return true;
           }}}},
        {K::apps, "apps", "AppsView", "connectedAppMenu", {{"connected app", click("connectedAppMenu")}}},
        {K::vault, "vault", "VaultView", "vaultRowMenuButton", {{"login", click("vaultRowMenuButton")}}},
        {K::settings, "settings", "SettingsView", "settingsRow_agents", {{"idle choice", [this] {
             if (!clickShown("settingsRow_agents")) return false;
             return waitUntil([&] { return w().find("idlePicker") != nullptr; }) && clickShown("idlePicker");
         }, Shows::popup, "plainComboPopup"}}},
    };
    // Every route the navigation knows is walked.
    for (int k = static_cast<int>(K::employee); k <= static_cast<int>(K::settings); ++k)
        EXPECT_TRUE(std::any_of(routes.begin(), routes.end(), [&](const RouteCase& r) { return static_cast<int>(r.kind) == k; }))
            << "route " << k << " is not walked";

    PaletteSingleton::instance().setSystemDark(state.dark);
    ASSERT_EQ(PaletteSingleton::instance().isDark(), state.dark);
    window()->resize(state.width, state.height);
    ASSERT_TRUE(waitUntil([&] { return window()->width() == state.width && window()->height() == state.height; }));
    if (state.inspector) {
        const std::string file = longFile();
        inEvent([&] { m().navigation().openFile(file); });
        ASSERT_TRUE(waitUntil([&] {
            auto* title = w().find("previewTitle");
            return title && title->property("text").toString().size() == 120;
        })) << "the file did not open";
        ASSERT_TRUE(waitForFrame(window())) << stateName(state) << ": no frame with the file open";
    }

    for (const auto& r : routes) {
        const std::string where = r.name + " at " + stateName(state);
        SCOPED_TRACE(where);
        inEvent([&] {
            m().navigation().navigate(r.kind == K::employee ? Route::employee(chief)
                                      : r.kind == K::task   ? Route::task(task)
                                                            : Route::page(r.kind));
        });
        EXPECT_TRUE(waitUntil([&] { return pageType() == r.pageType && w().find(r.shows); }))
            << where << ": shows " << pageType().toStdString() << (w().find(r.shows) ? "" : " without ")
            << (w().find(r.shows) ? "" : r.shows.toStdString());
        // The frame comes in bounded time, or the page hangs the window.
        if (!waitForFrame(window())) {
            ADD_FAILURE() << where << ": the window drew no frame";
            continue;
        }
        if (state.inspector) EXPECT_TRUE(w().find("previewTitle")) << where << ": the file closed";

        // A page's rows come in over a few frames: the problems once two looks agree. The
        // check leaves out, by design, texts clipped away or scrolled out of their list's
        // view, texts under an opaque panel drawn over them, and elided texts (their ink
        // ends at their box); the whole window is looked at, so the sidebar and the file
        // viewer's header beside the page count too.
        std::vector<LayoutProblem> problems;
        std::string last;
        for (int look = 0; look < 6; ++look) {
            ASSERT_TRUE(waitForFrame(window())) << where;
            problems = layoutProblems(window()->contentItem());
            std::string now = describe(problems);
            if (look > 0 && now == last) break;
            last = now;
        }
        EXPECT_TRUE(problems.empty()) << where << "\n" << describe(problems);
        w().save(window()->grabWindow(), "walk-" + r.name + "-" + stateName(state) + ".png");

        int checked = 0;
        for (const auto& opener : r.menus)
            if (checkMenu(opener, r.name + "-" + stateName(state))) ++checked;
        if (!r.menus.empty()) EXPECT_GE(checked, 1) << where << ": none of the page's menus opened";
        // A page let go of goes now, as the application's event loop would have it go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RouteWalkWindowTest,
                         ::testing::Values(WalkState{"narrowest", 980, 640, true, false},
                                           WalkState{"narrowest", 980, 640, true, true},
                                           WalkState{"usual", 1320, 840, false, false},
                                           WalkState{"usual", 1320, 840, false, true}),
                         [](const ::testing::TestParamInfo<WalkState>& info) { return stateName(info.param); });

} // namespace
} // namespace didid::test
