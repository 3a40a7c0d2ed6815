// A workspace with a couple of hundred departments: no department row, org chart node or
// settings row makes its menu before the CEO opens it, and the sidebar and Settings ›
// Departments make only the rows in view. Each row that made its menus with it (a head entry per employee,
// a colour entry per hue, an icon entry per symbol) made a large workspace slow to open.

#include "ui/UiTestSupport.h"
#include "WindowTestSupport.h"

#include "agent/office/OfficeService.h"
#include "ui/app/AppModel.h"
#include "ui/app/Navigation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace didid::test {
namespace {

constexpr int kManyDepartments = 200;

// Menus and menu entries made below `from`, open or not, through items and plain children
// alike (a menu is not an item).
struct MenuCount {
    int menus = 0;
    int entries = 0;
};
void countMenus(QObject* from, std::set<QObject*>& seen, MenuCount& out) {
    if (!from || !seen.insert(from).second) return;
    if (from->inherits("QQuickMenu")) ++out.menus;
    if (from->inherits("QQuickMenuItem")) ++out.entries;
    for (auto* child : from->children()) countMenus(child, seen, out);
    if (auto* item = qobject_cast<QQuickItem*>(from))
        for (auto* child : item->childItems()) countMenus(child, seen, out);
}
MenuCount menusBelow(QObject* from) {
    std::set<QObject*> seen;
    MenuCount out;
    countMenus(from, seen, out);
    return out;
}

// Every item of that name below `from`, shown or not.
void collectNamed(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
    for (auto* child : from->childItems()) {
        if (child->objectName() == name) out.push_back(child);
        collectNamed(child, name, out);
    }
}

class ManyDepartmentsWindowTest : public DemoWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return m().snap().company && m().snap().employees.size() >= 3; }));
        dismissToasts();
        const std::string company = m().snap().company->id;
        h_->call([&](OfficeService& s) {
            for (int i = 0; i < kManyDepartments; ++i)
                s.createDepartment(company, "Team " + std::to_string(1000 + i), "folder", 0.1, std::nullopt, "");
            return 0;
        });
        ASSERT_TRUE(waitUntil([&] { return m().snap().departments.size() >= kManyDepartments; }));
        ASSERT_TRUE(waitUntil([&] {
            auto* list = w().find("sidebarDepartments");
            return list && list->property("count").toInt() >= kManyDepartments && w().find("departmentRow");
        }));
    }

    std::vector<QQuickItem*> departmentBlocks() {
        std::vector<QQuickItem*> out;
        for (auto* row : w().findAll("departmentRow")) out.push_back(row->parentItem());
        return out;
    }
    MenuCount sidebarMenus() {
        MenuCount all;
        for (auto* block : departmentBlocks()) {
            auto c = menusBelow(block);
            all.menus += c.menus;
            all.entries += c.entries;
        }
        return all;
    }
    QQuickItem* page(const char* type) {
        for (auto* p : w().findAll("page"))
            if (p->property("pageType").toString() == QLatin1String(type)) return p;
        return nullptr;
    }
};

TEST_F(ManyDepartmentsWindowTest, ADepartmentRowMakesItsMenuOnlyWhenItOpensAndDropsItWhenItCloses) {
    auto before = sidebarMenus();
    EXPECT_EQ(before.menus, 0);
    EXPECT_EQ(before.entries, 0);

    // The first department's menu, and its head submenu with an entry per employee.
    auto* row = w().find("departmentRow");
    ASSERT_TRUE(row);
    click(w().window(), row, Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return menusBelow(row->parentItem()).menus > 0; }));
    auto open = sidebarMenus();
    EXPECT_EQ(open.menus, 3) << "the menu and its two submenus, of this row alone";
    EXPECT_GE(open.entries, static_cast<int>(m().snap().employees.size()));
    EXPECT_EQ(menusBelow(row->parentItem()).menus, open.menus);

    QTest::keyClick(w().window(), Qt::Key_Escape);
    // A closed menu is deleted later, by the event loop.
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sidebarMenus().menus == 0;
    }));
    EXPECT_EQ(sidebarMenus().entries, 0);
}

TEST_F(ManyDepartmentsWindowTest, TheSidebarMakesTheDepartmentsInViewAndScrollsToTheLast) {
    auto* list = w().find("sidebarDepartments");
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitForFrame(w().window()));
    EXPECT_GT(w().findAll("departmentRow").size(), 0u);
    EXPECT_LT(w().findAll("departmentRow").size(), 40u) << "a row for each of the " << kManyDepartments << " departments";

    // The sidebar scrolls the whole length: at its end the last department shows.
    const QString last = QString::fromStdString(m().snap().departments.back().name);
    auto lastShown = [&] {
        for (auto* r : w().findAll("departmentRow"))
            if (r->property("title").toString() == last) {
                const QRectF inWindow = sceneRect(r);
                return inWindow.top() >= 0 && inWindow.bottom() <= w().window()->height();
            }
        return false;
    };
    EXPECT_FALSE(lastShown());
    QQuickItem* scroller = list->parentItem();
    while (scroller && !scroller->inherits("QQuickFlickable")) scroller = scroller->parentItem();
    ASSERT_TRUE(scroller);
    scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
    EXPECT_TRUE(waitUntil(lastShown)) << "the last department's row in view";
    EXPECT_LT(w().findAll("departmentRow").size(), 40u);
}

TEST_F(ManyDepartmentsWindowTest, TheOrgChartsNodesMakeNoMenuUntilOneOpens) {
    inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::org)); });
    ASSERT_TRUE(waitUntil([&] { return page("OrgChartView") && w().find("orgRootNode"); }));
    ASSERT_TRUE(waitUntil([&] {
        std::vector<QQuickItem*> nodes;
        collectNamed(page("OrgChartView"), QStringLiteral("orgNode_") + QString::fromStdString(m().snap().employees.front().id), nodes);
        return !nodes.empty();
    }));
    EXPECT_EQ(menusBelow(page("OrgChartView")).menus, 0);
    EXPECT_EQ(menusBelow(page("OrgChartView")).entries, 0);
}

TEST_F(ManyDepartmentsWindowTest, SettingsDepartmentsMakesTheRowsInViewAndNoMenus) {
    m().setSettingsRequest("departments");
    inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::settings)); });
    QQuickItem* pane = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        pane = w().find("departmentsSettingsPane");
        return pane && w().find("departmentList") && !w().findAll("departmentNameField").empty();
    }));
    ASSERT_TRUE(waitForFrame(w().window()));

    auto madeRows = [&] {
        std::vector<QQuickItem*> rows;
        collectNamed(w().find("departmentList"), QStringLiteral("departmentRow"), rows);
        return rows;
    };
    const auto rows = madeRows();
    w().save(w().window()->grabWindow(), "many-departments-settings.png");
    EXPECT_GT(rows.size(), 0u);
    EXPECT_LT(rows.size(), 40u) << "a row for each of the " << kManyDepartments << " departments";
    // The list still takes the room of all of them, so the page scrolls to the last.
    auto* list = w().find("departmentList");
    ASSERT_TRUE(list);
    EXPECT_GT(list->height(), rows.front()->height() * (kManyDepartments - 1));

    // No head picker, member picker or row's "…" has made its menu.
    auto menus = menusBelow(pane);
    EXPECT_EQ(menus.menus, 0);
    EXPECT_EQ(menus.entries, 0);

    // Scrolled to its end, the page shows the last department's row.
    auto* scroll = w().find("settingsScroll");
    ASSERT_TRUE(scroll);
    const QString last = QString::fromStdString(m().snap().departments.back().name);
    auto lastShown = [&] {
        for (auto* r : madeRows())
            if (r->property("name").toString() == last) {
                const QRectF inWindow = sceneRect(r);
                return inWindow.top() >= 0 && inWindow.bottom() <= w().window()->height();
            }
        return false;
    };
    EXPECT_FALSE(lastShown());
    scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
    EXPECT_TRUE(waitUntil(lastShown)) << "the last department's row in view";
    ASSERT_TRUE(waitForFrame(w().window()));
    w().save(w().window()->grabWindow(), "many-departments-settings-end.png");
    EXPECT_LT(madeRows().size(), 40u);
}

} // namespace
} // namespace didid::test
