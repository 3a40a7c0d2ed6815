// The sidebar's people rows in the main window, as the CEO uses them: a menu opened on an
// employee's row stays open, on the same row, while a colleague of the department starts
// or stops working (the department's rows change in place; made again, they took the menu
// with them, and a click in that moment reached the new row beneath the one aimed at).

#include "ui/UiTestSupport.h"
#include "MenuCheck.h"
#include "WindowTestSupport.h"

#include "agent/office/OfficeService.h"
#include "ui/app/AppModel.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace didid::test {
namespace {

class SidebarRowsWindowTest : public DemoWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return m().snap().company && m().snap().employees.size() >= 3; }));
        dismissToasts();
    }

    // The employee row showing `name`.
    QQuickItem* rowOf(const std::string& name) {
        for (auto* row : w().findAll("employeeRow"))
            if (row->property("title").toString().toStdString() == name) return row;
        return nullptr;
    }
    // The status a row shows: its entry is a list's row (an object) or a map.
    static std::string statusShown(QQuickItem* row) {
        const QVariant employee = row->property("employee");
        if (auto* object = employee.value<QObject*>()) return object->property("status").toString().toStdString();
        return employee.toMap().value("status").toString().toStdString();
    }
};

TEST_F(SidebarRowsWindowTest, AnEmployeesMenuStaysOpenWhileAColleagueStartsAndStopsWorking) {
    // Two unpinned people of one department: the row to open the menu on and a colleague.
    std::map<std::string, std::vector<Employee>> byDepartment;
    for (const auto& e : m().snap().employees)
        if (e.departmentId && !e.pinned) byDepartment[*e.departmentId].push_back(e);
    const std::vector<Employee>* team = nullptr;
    for (const auto& [id, people] : byDepartment)
        if (people.size() >= 2) team = &people;
    ASSERT_TRUE(team) << "no department of the demo has two unpinned people";
    const Employee target = (*team)[0];
    const Employee colleague = (*team)[1];

    ASSERT_TRUE(waitUntil([&] { return rowOf(target.name) && rowOf(colleague.name); }));
    QPointer<QQuickItem> row = rowOf(target.name);
    click(w().window(), row, Qt::RightButton);
    const auto opened = openMenusIn(w().window()->contentItem());
    ASSERT_EQ(opened.size(), 1u) << "menus open after the right-click";
    QPointer<QObject> menu = opened.front();

    int64_t at = 1'900'000'000'000;
    for (EmployeeStatus status : {EmployeeStatus::working, EmployeeStatus::idle, EmployeeStatus::working}) {
        const std::string word(toString(status));
        SCOPED_TRACE(colleague.name + " " + word);
        h_->call([&](OfficeService& s) {
            s.setEmployeeStatus(colleague.id, status, std::nullopt, fromMillis(at += 1000));
            return 0;
        });
        ASSERT_TRUE(waitUntil([&] {
            auto* other = rowOf(colleague.name);
            return other && statusShown(other) == word;
        }));
        ASSERT_TRUE(waitForFrame(w().window()));
        ASSERT_TRUE(row) << "the row was made again";
        ASSERT_TRUE(menu) << "the menu went with its row";
        EXPECT_TRUE(menu->property("opened").toBool());
        EXPECT_EQ(openMenusIn(w().window()->contentItem()).size(), 1u);
    }
}

} // namespace
} // namespace didid::test
