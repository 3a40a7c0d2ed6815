// Every menu and popover the CEO can reach, opened in the light and the dark theme with no
// platform theme: its text reads on its background, and it lies inside the window. The
// style's menu and popup take the desktop's palette, so the dark theme's light text lands on
// a white box.

#include "ui/UiTestSupport.h"
#include "MenuCheck.h"
#include "WindowTestSupport.h"

#include "ui/app/AppModel.h"
#include "ui/app/Navigation.h"
#include "ui/demo/DemoScenes.h"
#include "ui/design/PaletteQml.h"
#include "ui/git/GitModel.h"
#include "ui/git/GitPage.h"
#include "ui/shell/Shell.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace didid::test {
namespace {

// Some menus, each open, and a way to close them.
struct MenuCase {
    // Shows in the failure trace and in the picture's file name, and the narrowest-window pass
    // picks its cases by the prefix "git", so renaming a case can drop it from that pass.
    std::string name;
    // Runs at the start of check() and has only to set the opening off: check() itself waits for
    // the result. An ASSERT that fails in here returns from this function alone, not from check().
    std::function<void()> open;
    // How many menus are open at once (a submenu with its parent: two).
    int menus = 1;
    // For a panel of our own rather than a Menu: its object name.
    QString panel;
    // For a popover: its object name.
    QString popup;
};

// Holds the helpers both tests share. A case passes through check(), which opens it, waits, takes
// one picture, compares the texts with it and closes everything again. That last step matters to
// the next case, since openEntry() insists on exactly one open menu.
class MenuThemeWindowTest : public DemoWindowTest {
protected:
    void SetUp() override {
        // Git reads these when it starts, so they are set before the demo opens and before
        // seedGit() runs: the user's and the system's git settings then have no say in the seeded
        // repository.
        qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        // A fatal failure in a helper returns from that helper only; the wrapper makes SetUp stop
        // as well.
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return m().currentProject() && m().snap().employees.size() >= 3; }));
        bool seeded = false;
        DemoScenes::seedGit(m(), [&] { seeded = true; });
        // Seeding reports its end through the callback, so the flag is polled, with up to a minute
        // allowed for it.
        ASSERT_TRUE(waitUntil([&] { return seeded; }, std::chrono::seconds(60)));
        dismissToasts();
        // The default theme, which follows the desktop's light or dark, in place of the
        // workspace's own.
        PaletteSingleton::instance().setThemeOverride(PaletteSingleton::instance().defaultTheme());
    }

    // Searched afresh on every call, so that a poll sees menus come and go. Don't hold the
    // pointers across a wait in which a menu may close: it can be deleted by then.
    std::vector<QObject*> openMenus() { return openMenusIn(w().window()->contentItem()); }
    std::vector<QObject*> openPopups() { return openPopupsIn(w().window()->contentItem()); }
    // Null while no open popover has that name, which lets check() poll with it.
    QObject* openPopup(const QString& name) {
        for (auto* popup : openPopups())
            if (popup->objectName() == name) return popup;
        return nullptr;
    }
    void closeEverything() {
        // Each Escape closes the innermost menu: the wait is for that one to go, never for a time.
        for (auto open = openMenus().size(); open > 0; open = openMenus().size()) {
            QTest::keyClick(w().window(), Qt::Key_Escape);
            // Waits for fewer menus, not for exactly one less. With a submenu and its parent the
            // count goes from 2 to 1 and the loop sends a second Escape; if both went at once it
            // would end there. The ASSERT also ends the loop when Escape closes nothing, which
            // would otherwise repeat for ever.
            ASSERT_TRUE(waitUntil([&] { return openMenus().size() < open; })) << open << " menus open after Escape";
        }
        // A popover without the focus leaves Escape to the focused field.
        for (auto* popup : openPopups()) QMetaObject::invokeMethod(popup, "close");
        // A popover can still be running its exit transition after close() returns, hence a wait
        // rather than a plain check.
        EXPECT_TRUE(waitUntil([&] { return openMenus().empty() && openPopups().empty(); }));
    }
    void go(const Route& route, const QString& shownItem) {
        inEvent([&] { m().navigation().navigate(route); });
        ASSERT_TRUE(waitUntil([&] { return w().find(shownItem) != nullptr; })) << shownItem.toStdString();
        // Finding the item proves only that it exists; after a drawn frame it also has its place,
        // which the callers' clicks rely on.
        ASSERT_TRUE(waitForFrame(w().window()));
    }
    void rightClickFirst(const QString& name) {
        auto* row = w().find(name);
        ASSERT_TRUE(row) << name.toStdString();
        didid::test::click(w().window(), row, Qt::RightButton);
    }
    // Opens the entry at `index` of the one open menu: its submenu.
    void openEntry(int index) {
        // The index counts from 0. With two menus open it would be unclear which one is meant, so
        // this must run before any submenu is open.
        auto menus = openMenus();
        ASSERT_EQ(menus.size(), 1u);
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menus.front(), "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
        // Stays null both when the call by name fails and when the menu has no item at that index.
        ASSERT_TRUE(entry);
        ASSERT_TRUE(waitForFrame(w().window()));
        didid::test::click(w().window(), entry);
    }

    // The case's fields choose the branch: a popup name wins, then a panel name, and only with
    // both empty is the menu count read. Popover and panel cases therefore pass 0 for it.
    void check(const MenuCase& c, const std::string& theme) {
        SCOPED_TRACE(c.name + " in " + theme);
        c.open();
        if (!c.popup.isEmpty()) {
            QObject* popup = nullptr;
            // The assignment inside the condition keeps the popover that ended the wait for the
            // checks below.
            ASSERT_TRUE(waitUntil([&] { return (popup = openPopup(c.popup)) != nullptr; })) << c.popup.toStdString();
            ASSERT_TRUE(waitForFrame(w().window()));
            const QImage picture = w().window()->grabWindow();
            // Saved before the checks, so a failing case leaves its picture to look at.
            w().save(picture, "popup-" + c.name + "-" + theme + ".png");
            auto* background = popup->property("background").value<QQuickItem*>();
            auto* content = popup->property("contentItem").value<QQuickItem*>();
            ASSERT_TRUE(background && content);
            expectReadableInside(c.popup.toStdString(), sceneRect(background), popoverTexts(content, background),
                                 picture, w().window()->size());
        } else if (c.panel.isEmpty()) {
            // The count must match exactly. A submenu case expects 2, which holds only where menus
            // cascade and the parent stays open beside its submenu.
            ASSERT_TRUE(waitUntil([&] { return static_cast<int>(openMenus().size()) == c.menus; }))
                << openMenus().size() << " menus open";
            ASSERT_TRUE(waitForFrame(w().window()));
            const QImage picture = w().window()->grabWindow();
            w().save(picture, "menu-" + c.name + "-" + theme + ".png");
            // Parent and submenu are each held against the same picture, so one grab serves both.
            for (auto* menu : openMenus()) {
                auto* background = menu->property("background").value<QQuickItem*>();
                ASSERT_TRUE(background);
                expectReadableInside(menu->objectName().toStdString(), sceneRect(background), menuTexts(menu), picture,
                                     w().window()->size());
            }
        } else {
            QQuickItem* panel = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                panel = w().find(c.panel);
                // Waits out the opening animation: a panel still fading or growing would mix its
                // colours with what lies behind and give a wrong rectangle.
                return panel && panel->opacity() == 1 && panel->scale() == 1;
            }));
            ASSERT_TRUE(waitForFrame(w().window()));
            const QImage picture = w().window()->grabWindow();
            w().save(picture, "menu-" + c.name + "-" + theme + ".png");
            expectReadableInside(c.panel.toStdString(), sceneRect(panel), panelTexts(panel), picture, w().window()->size());
        }
        closeEverything();
    }
};

TEST_F(MenuThemeWindowTest, EveryMenuReadsOnItsBackgroundInsideTheWindowInBothThemes) {
    const std::string firstEmployee = m().snap().employees.front().id;
    // The order counts. Only some cases navigate: the two submenu cases and the employee row use
    // the floor page that "department" opened, and "git more" uses the git page that "git
    // branches" opened.
    const std::vector<MenuCase> cases = {
        {"department", [&] { go(Route::page(Route::Kind::floor), "departmentRow"); rightClickFirst("departmentRow"); }},
        {"department head", [&] {
             rightClickFirst("departmentRow");
             ASSERT_TRUE(waitUntil([&] { return openMenus().size() == 1; }));
             openEntry(1);
         }, 2},
        {"department colour", [&] {
             rightClickFirst("departmentRow");
             ASSERT_TRUE(waitUntil([&] { return openMenus().size() == 1; }));
             openEntry(2);
         }, 2},
        {"employee row", [&] { rightClickFirst("employeeRow"); }},
        {"project", [&] { w().click(w().find("projectHeader")); }},
        {"board department filter", [&] {
             go(Route::page(Route::Kind::board), "departmentFilter");
             w().click(w().find("departmentFilter"));
         }},
        {"git branches", [&] {
             go(Route::page(Route::Kind::git), "branchMenu");
             ASSERT_TRUE(waitUntil([&] {
                 auto* item = w().find("page");
                 auto* page = item ? qobject_cast<GitPageModel*>(item->property("model").value<QObject*>()) : nullptr;
                 // The button can be there before the branches are read; with at least one listed,
                 // the menu opens with content. The cast gives null for any other page's model, so
                 // the wait just goes on.
                 return page && page->active() && page->active()->branchList().size() >= 1;
             }));
             w().click(w().find("branchMenu"));
         }},
        {"git more", [&] { w().click(w().find("gitMore")); }},
        {"employee actions", [&] {
             go(Route::employee(firstEmployee), "employeeMenuButton");
             w().click(w().find("employeeMenuButton"));
         }, 0, "employeeMenu"},
    };

    for (bool dark : {false, true}) {
        PaletteSingleton::instance().setSystemDark(dark);
        // Confirms that the chosen theme really follows the desktop setting; otherwise both rounds
        // could test the same colours.
        ASSERT_EQ(PaletteSingleton::instance().isDark(), dark);
        ASSERT_TRUE(waitForFrame(w().window()));
        for (const auto& c : cases) check(c, dark ? "dark" : "light");
    }

    // At the narrowest window the git page's menus open by its right edge.
    w().window()->resize(w().shell().minimumWidth(), w().shell().minimumHeight());
    ASSERT_TRUE(waitForFrame(w().window()));
    // The loop above ended in dark, hence the name. "git branches" comes first of the two and
    // brings back the git page, as the last case before left the window on an employee.
    for (const auto& c : cases)
        if (c.name.starts_with("git")) check(c, "dark-narrowest");
}

TEST_F(MenuThemeWindowTest, EveryPopoverReadsOnItsBackgroundInsideTheWindowInBothThemes) {
    bool appsSeeded = false;
    DemoScenes::seedApps(m(), [&] { appsSeeded = true; });
    ASSERT_TRUE(waitUntil([&] { return appsSeeded; }, std::chrono::seconds(60)));
    // The due date case needs a task, and front() on an empty list is undefined.
    ASSERT_FALSE(m().snap().tasks.empty());
    const std::string firstEmployee = m().snap().employees.front().id;
    const std::string firstTask = m().snap().tasks.front().id;
    auto employeeTab = [&](const char* tab, const QString& shown) {
        // Leaves the employee's page first, so that going there is a real change of page even when
        // the case before already showed that employee.
        go(Route::page(Route::Kind::floor), "departmentRow");
        inEvent([&] {
            m().navigation().navigate(Route::employee(firstEmployee));
            m().navigation().requestEmployeeTab(tab);
        });
        ASSERT_TRUE(waitUntil([&] { return w().find(shown) != nullptr; })) << shown.toStdString();
        ASSERT_TRUE(waitForFrame(w().window()));
    };
    // Unlike the menu cases, each of these navigates for itself, so they don't depend on their
    // order.
    const std::vector<MenuCase> cases = {
        {"new branch",
         [&] {
             go(Route::page(Route::Kind::git), "branchMenu");
             ASSERT_TRUE(waitUntil([&] {
                 auto* item = w().find("page");
                 auto* page = item ? qobject_cast<GitPageModel*>(item->property("model").value<QObject*>()) : nullptr;
                 return page && page->active() && page->active()->branchList().size() >= 1;
             }));
             w().click(w().find("branchMenu"));
             // Needs the entry and the open menu together, as the entry's existence alone doesn't
             // show that it can be clicked.
             ASSERT_TRUE(waitUntil([&] { return w().find("newBranch") != nullptr && openMenus().size() == 1; }));
             ASSERT_TRUE(waitForFrame(w().window()));
             w().click(w().find("newBranch"));
             // A name, so that Create is not the faint disabled button.
             ASSERT_TRUE(waitUntil([&] { auto* f = w().find("branchName"); return f && f->hasActiveFocus(); }));
             // The key goes to whatever holds the focus, so it is sent only once the name field
             // has it.
             QTest::keyClick(w().window(), Qt::Key_X);
         },
         0,
         {},
         "newBranchPopup"},
        {"context",
         [&] {
             employeeTab("Chat", "contextDial");
             w().click(w().find("contextDial"));
         },
         0,
         {},
         "contextDialPopup"},
        {"app access",
         [&] {
             go(Route::page(Route::Kind::apps), "connectedAppCard_gmail");
             w().click(w().find("connectedAppCard_gmail"));
         },
         0,
         {},
         "appAccessPopup"},
        {"due date",
         [&] {
             inEvent([&] { m().navigation().navigate(Route::task(firstTask)); });
             ASSERT_TRUE(waitUntil([&] { return w().find("metaDue") != nullptr; }));
             ASSERT_TRUE(waitForFrame(w().window()));
             w().click(w().find("metaDue"));
             ASSERT_TRUE(waitUntil([&] { return openMenus().size() == 1; }));
             // "Pick a date…", after the three quick choices.
             openEntry(3);
         },
         0,
         {},
         "duePopover"},
        {"settings choice",
         [&] {
             go(Route::page(Route::Kind::settings), "settingsRow_agents");
             w().click(w().find("settingsRow_agents"));
             ASSERT_TRUE(waitUntil([&] { return w().find("idlePicker") != nullptr; }));
             ASSERT_TRUE(waitForFrame(w().window()));
             w().click(w().find("idlePicker"));
         },
         0,
         {},
         "plainComboPopup"},
    };

    // Five popovers in two themes make ten pictures, each named after its case and theme.
    for (bool dark : {false, true}) {
        PaletteSingleton::instance().setSystemDark(dark);
        ASSERT_EQ(PaletteSingleton::instance().isDark(), dark);
        ASSERT_TRUE(waitForFrame(w().window()));
        for (const auto& c : cases) check(c, dark ? "dark" : "light");
    }
}

} // namespace
} // namespace didid::test
