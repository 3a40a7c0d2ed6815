// Names that hold markup (a department an agent made, a project or workspace the CEO
// typed) in the sidebar's menus: every entry and submenu title draws them as plain text. A
// stock entry's label renders rich text, and a markupPicture in it is fetched through a QML
// context the label does not have, which brings the window down.

#include "ui/UiTestSupport.h"
#include "WindowTestSupport.h"

#include "agent/office/OfficeService.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

const std::string markupPicture = "<img src=\"x.png\">";

// The first object of that name below `root`, through items and plain children alike
// (menus are not items).
QObject* findObject(QObject* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (auto* child : root->children())
        if (auto* found = findObject(child, name)) return found;
    if (auto* item = qobject_cast<QQuickItem*>(root))
        for (auto* child : item->childItems())
            if (auto* found = findObject(child, name)) return found;
    return nullptr;
}

class MarkupNamesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartEnvironment env;
        env.seedDemo = "1";
        env.demoSeed = "7";
        env.skipOnboarding = "1";
        h_ = std::make_unique<ModelHarness>(ModelHarness::Options{.agentToolFound = true, .env = env});
        h_->start();
        ASSERT_TRUE(waitUntil([&] { return h_->model().companies().size() == 3; }));
        win_ = std::make_unique<MainWindow>(h_->model());
        ASSERT_TRUE(win_->window());
    }
    void TearDown() override {
        win_.reset();
        h_.reset();
    }

    AppModel& m() { return h_->model(); }
    MainWindow& w() { return *win_; }

    // The menu of that name below `owner`, open and drawn once.
    void expectOpen(QObject* owner, const QString& name) {
        auto* menu = findObject(owner, name);
        ASSERT_TRUE(menu) << name.toStdString();
        ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); })) << name.toStdString();
        EXPECT_FALSE(w().grab().isNull());
    }
    void closeMenus() {
        QTest::keyClick(w().window(), Qt::Key_Escape);
        QTest::keyClick(w().window(), Qt::Key_Escape);
        w().settle();
    }

    std::unique_ptr<ModelHarness> h_;
    std::unique_ptr<MainWindow> win_;
};

TEST_F(MarkupNamesWindowTest, SidebarMenusShowNamesWithAPictureAsPlainText) {
    QTest::keyClick(w().window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return w().layer() == "workspace" && m().snap().company && !m().snap().projects.empty(); }));
    ASSERT_TRUE(waitUntil([&] { return m().selectedProjectId().has_value(); }));
    const std::string company = m().snap().company->id;
    const std::string project = *m().selectedProjectId();
    const std::string department = markupPicture + "Ops";
    h_->call([&](OfficeService& s) {
        s.createDepartment(company, department, "folder", 0.2, std::nullopt, "");
        ProjectChange renamed;
        renamed.name = markupPicture + "App";
        s.updateProject(project, renamed);
        CompanyChange workspace;
        workspace.name = markupPicture + "Kestrel";
        s.updateCompany(company, workspace);
        return 0;
    });
    ASSERT_TRUE(waitUntil([&] {
        for (auto* row : w().findAll("departmentRow"))
            if (row->property("title").toString().toStdString() == department) return true;
        return false;
    }));
    ASSERT_TRUE(waitUntil([&] { return m().snap().company->name == markupPicture + "Kestrel"; }));
    // Tall enough that the new department, last of the sidebar, is in view.
    w().window()->resize(1320, 1400);
    w().settle();

    // The department's menu, then its "Head of" submenu.
    QQuickItem* row = nullptr;
    for (auto* r : w().findAll("departmentRow"))
        if (r->property("title").toString().toStdString() == department) row = r;
    ASSERT_TRUE(row);
    QTest::mouseClick(w().window(), Qt::RightButton, {}, row->mapToScene({row->width() / 2, row->height() / 2}).toPoint());
    auto* block = row->parentItem();
    ASSERT_NO_FATAL_FAILURE(expectOpen(block, "departmentMenu"));
    auto* menu = findObject(block, "departmentMenu");
    QQuickItem* headEntry = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, headEntry), Q_ARG(int, 1));
    ASSERT_TRUE(headEntry);
    EXPECT_EQ(headEntry->property("text").toString().toStdString(), "Head of " + department);
    w().click(headEntry);
    ASSERT_NO_FATAL_FAILURE(expectOpen(block, "departmentHeadMenu"));
    closeMenus();

    // The project menu: the workspace's name, the projects, "Edit <project>…".
    w().click("projectHeader");
    ASSERT_NO_FATAL_FAILURE(expectOpen(w().find("projectHeader"), "projectMenu"));
    closeMenus();
}

} // namespace
} // namespace didid::test
