// Menus in the main window over the demo workspace: a click outside an open menu only closes
// it, and the department menu's submenus open where menus do not cascade (a submenu then
// takes its parent's place).

#include "ui/UiTestSupport.h"
#include "WindowTestSupport.h"

#include "ui/app/AppModel.h"
#include "ui/model/CompanySnapshot.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

QObject* objectNamed(QObject* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (auto* child : root->children())
        if (auto* found = objectNamed(child, name)) return found;
    if (auto* item = qobject_cast<QQuickItem*>(root))
        for (auto* child : item->childItems())
            if (auto* found = objectNamed(child, name)) return found;
    return nullptr;
}

class MenuClicksWindowTest : public DemoWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return !m().snap().employees.empty(); }));
        dismissToasts();
        m().navigation().navigate(Route::page(Route::Kind::floor));
        ASSERT_TRUE(waitUntil([&] { return card() != nullptr && !w().findAll("departmentRow").empty(); }));
        w().settle();
    }
    QQuickItem* card() {
        for (const auto& e : m().snap().employees)
            if (auto* c = w().find(QStringLiteral("floorCard_") + QString::fromStdString(e.id))) return c;
        return nullptr;
    }
    // The first department's menu, open.
    QPointer<QObject> openDepartmentMenu() {
        QQuickItem* row = w().findAll("departmentRow").front();
        click(w().window(), row, Qt::RightButton);
        QObject* menu = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            menu = objectNamed(row->parentItem(), "departmentMenu");
            return menu && menu->property("opened").toBool();
        }));
        return menu;
    }
};

TEST_F(MenuClicksWindowTest, AClickOutsideAnOpenMenuOnlyClosesIt) {
    const Route floor = m().navigation().route();
    QPointer<QObject> menu = openDepartmentMenu();
    ASSERT_TRUE(menu);
    w().click(card());
    EXPECT_TRUE(waitUntil([&] { return !menu || !menu->property("visible").toBool(); }));
    w().settle();
    EXPECT_EQ(m().navigation().route(), floor) << "the click went on to the card beneath";
    // With no menu open the same click opens the person's page.
    w().click(card());
    EXPECT_TRUE(waitUntil([&] { return m().navigation().route().kind == Route::Kind::employee; }));
}

TEST_F(MenuClicksWindowTest, TheDepartmentMenusSubmenusOpenWhereMenusDoNotCascade) {
    // Entry 1 is "Head of ▸", entry 2 "Colour ▸".
    for (int entry : {1, 2}) {
        SCOPED_TRACE(entry);
        QPointer<QObject> menu = openDepartmentMenu();
        ASSERT_TRUE(menu);
        menu->setProperty("cascade", false);
        QQuickItem* title = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, title), Q_ARG(int, entry));
        ASSERT_TRUE(title);
        QPointer<QObject> submenu = title->property("subMenu").value<QObject*>();
        ASSERT_TRUE(submenu);
        w().click(title);
        ASSERT_TRUE(waitUntil([&] { return submenu && submenu->property("opened").toBool(); }));
        // Its parent made way for it, and it stays, drawn, with its entries.
        EXPECT_TRUE(waitUntil([&] { return menu && !menu->property("visible").toBool(); }));
        ASSERT_TRUE(waitForFrame(w().window()));
        ASSERT_TRUE(submenu && submenu->property("opened").toBool());
        EXPECT_GT(submenu->property("count").toInt(), 1);
        // Closed (the parent may come back as the submenu goes), the menu and its submenus go.
        auto showing = [&] {
            return (menu && menu->property("visible").toBool()) || (submenu && submenu->property("visible").toBool());
        };
        for (int i = 0; i < 3 && showing(); ++i) {
            QTest::keyClick(w().window(), Qt::Key_Escape);
            w().settle();
        }
        EXPECT_FALSE(showing());
        EXPECT_TRUE(waitUntil([&] { return !menu && !submenu; }));
        w().settle();
    }
}

} // namespace
} // namespace didid::test
