// Each routed page works itself out again only for the parts of the snapshot it shows: an
// employee's status line changes one Floor card and rebuilds no page (the employee's page
// does not show it), a new department leaves the Floor alone; a switch of workspace reaches
// every page. A delivery names the employees whose rows changed.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "ui/app/AppModel.h"
#include "ui/docs/DocsPage.h"
#include "ui/employee/EmployeePage.h"
#include "ui/floor/FloorModel.h"
#include "ui/memory/MemoryPageModel.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/routines/RoutinesPage.h"
#include "ui/task/TaskPageModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>

namespace didid::test {
namespace {

// Drives an AppModel over a fake office and checks, one write at a time, which page models
// announce a change and which employee ids a delivery carries. The fixture stores data through
// office_->call, then waits until app_->snap() shows it, because the snapshot follows the write
// rather than coming with it. The first test compares counts of rebuilds and signals taken before
// and after a write; the second records the SnapChange values handed to onSnap. The cases of a
// test share one workspace and run in order, so later ones start from what earlier ones stored.
class PageSnapshotPartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([](OfficeService& s) { return makeKestrel(s); });
        // A second company that stays unopened until the last case of the first test enters it.
        other_ = office_->call([](OfficeService& s) {
            return s.createCompany("Osprey", "", SpaceTheme::defaultTheme(), std::string("Ada"), "divozo-opus-5-5",
                                   "App", std::nullopt);
        });
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        // No test here advances these timers, so work that waits on them cannot add to the counts.
        services.timers = std::make_shared<ManualUiTimers>();
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        // Deliveries come through the event loop, so the snapshot is waited for. The project is
        // part of the condition because currentProject() is dereferenced below.
        ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 2 && app_->currentProject(); }));
        // Kept by id, since a later case renames her and the name would no longer find her.
        for (const auto& e : app_->snap().employees)
            if (e.name == "Iris Chen") iris_ = e.id;
        // The task is assigned to Iris and sits in the current project, so it links the pages: her
        // new name is expected to reach the task page as well.
        TaskDraft d;
        d.title = "Fix login race";
        d.status = TaskStatus::todo;
        d.assigneeId = iris_;
        d.projectId = app_->currentProject()->id;
        task_ = office_->call([&](OfficeService& s) { return s.createTask(Caller::human(), company_.id, d).id; });
        ASSERT_TRUE(waitUntil([&] { return app_->snap().task(task_) != nullptr; }));

        // The pages are built once the snapshot holds the employee and the task, so the ids set on
        // them name rows that are already there.
        floor_ = std::make_unique<FloorModel>(app_.get(), office_.get());
        employee_ = std::make_unique<EmployeePageModel>(app_.get());
        employee_->setEmployeeId(iris_);
        docs_ = std::make_unique<DocsPageModel>(app_.get());
        routines_ = std::make_unique<RoutinesPageModel>(app_.get(), office_.get());
        memory_ = std::make_unique<MemoryPageModel>(app_.get(), office_.get());
        task_page_ = std::make_unique<TaskPageModel>(app_.get(), office_.get());
        task_page_->setTaskId(QString::fromStdString(task_));
    }
    // The pages were given plain pointers to the application and the office, so they go first and
    // the application after them. The settings, the office and the folder are members declared
    // earlier and are destroyed later still. If SetUp stopped at a failed ASSERT, some of these
    // are null, and reset does nothing on them.
    void TearDown() override {
        task_page_.reset();
        memory_.reset();
        routines_.reset();
        docs_.reset();
        employee_.reset();
        floor_.reset();
        app_.reset();
    }

    TempDir dir_;
    std::shared_ptr<FakeOffice> office_;
    Company company_, other_;
    std::string iris_, task_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
    std::unique_ptr<FloorModel> floor_;
    std::unique_ptr<EmployeePageModel> employee_;
    std::unique_ptr<DocsPageModel> docs_;
    std::unique_ptr<RoutinesPageModel> routines_;
    std::unique_ptr<MemoryPageModel> memory_;
    std::unique_ptr<TaskPageModel> task_page_;
};

// Only whether a count grew matters, not by how much: a page may signal several times for one
// write. The switch of workspace has to stay last, because the earlier conditions look up Iris,
// the task and the project in the first company's snapshot.
TEST_F(PageSnapshotPartsTest, EachPageIsWorkedOutAgainOnlyForThePartsItShows) {
    // The Floor counts its own rebuilds; the other pages tell theirs by the signal their
    // snapshot handler always sends, the employee's page by any of its own.
    QSignalSpy employeeHeader(employee_.get(), &EmployeePageModel::employeeChanged);
    QSignalSpy employeeStatus(employee_.get(), &EmployeePageModel::statusChanged);
    QSignalSpy employeeMenu(employee_.get(), &EmployeePageModel::menuRowsChanged);
    QSignalSpy employeeChat(employee_.get(), &EmployeePageModel::conversationChanged);
    QSignalSpy docs(docs_.get(), &DocsPageModel::changed);
    QSignalSpy routines(routines_.get(), &RoutinesPageModel::staffChanged);
    QSignalSpy memory(memory_.get(), &MemoryPageModel::targetChanged);
    QSignalSpy taskPage(task_page_.get(), &TaskPageModel::taskChanged);
    // These indexes are shared by names, by the array counts() returns and by the rebuilds of each
    // case, so all of them must keep this order. The last enumerator, pages, is their length, 6.
    enum { floor, employeePage, docsPage, routinesPage, memoryPage, task, pages };
    const char* names[pages] = {"floor", "employee", "docs", "routines", "memory", "task"};
    auto counts = [&] {
        const int employee = int(employeeHeader.count() + employeeStatus.count() + employeeMenu.count() + employeeChat.count());
        return std::array<int, pages>{floor_->rebuilds(), employee, int(docs.count()),
                                      int(routines.count()), int(memory.count()), int(taskPage.count())};
    };
    // Looked up at each call, so a condition polled by waitUntil reads the snapshot of that
    // moment.
    auto iris = [&] { return app_->snap().employee(iris_); };
    // The workspace starts with routines of its own.
    const size_t routinesAtStart = app_->snap().routines.size();
    // Wraps a write for the table. It is copied into the closure because the loop runs it long
    // after this call's argument is gone; the 0 is only a value for call to return.
    auto office = [&](std::function<void(OfficeService&)> write) {
        return [this, write] {
            office_->call([&](OfficeService& s) {
                write(s);
                return 0;
            });
        };
    };
    struct Case {
        const char* name;
        std::function<void()> write;
        // Must be false until this case's write arrives, or the second count would be taken too
        // early.
        std::function<bool()> landed;
        std::array<bool, pages> rebuilds; // floor, employee, docs, routines, memory, task
    } cases[] = {
        {"a status line", office([&](OfficeService& s) { s.setStatusLine(iris_, "Reading the brief"); }),
         [&] { return iris()->statusLine == "Reading the brief"; }, {false, false, false, false, false, false}},
        {"a department", office([&](OfficeService& s) { s.createDepartment(company_.id, "Ops", "folder", 0.2, std::nullopt, ""); }),
         [&] { return app_->snap().departments.size() == 1; }, {false, false, false, true, true, false}},
        {"a follow-up",
         office([&](OfficeService& s) { s.scheduleFollowup(iris_, fromMillis(4'102'444'800'000), "Check the deploy"); }),
         [&] { return app_->snap().routines.size() == routinesAtStart + 1; }, {true, false, false, true, false, false}},
        {"a task's title",
         office([&](OfficeService& s) {
             // The title is expected to reach the Floor and the task page, but not Iris's own
             // page, though the task is hers.
             TaskUpdate u;
             u.title = "Fix the login race";
             u.company = company_.id;
             s.updateTask(Caller::human(), task_, u);
         }),
         [&] { return app_->snap().task(task_)->title == "Fix the login race"; }, {true, false, false, false, false, true}},
        {"a rename",
         office([&](OfficeService& s) {
             // A name is expected on every page but the documents.
             EmployeeChange change;
             change.name = "Iris Park";
             s.updateEmployee(iris_, change);
         }),
         [&] { return iris()->name == "Iris Park"; }, {true, true, false, true, true, true}},
        {"a project's name",
         office([&](OfficeService& s) {
             // The Floor, the documents and the memory page follow the project's name; the task
             // page does not, even though its task belongs to this project.
             ProjectChange change;
             change.name = "Mobile";
             s.updateProject(app_->currentProject()->id, change);
         }),
         [&] { return app_->currentProject()->name == "Mobile"; }, {true, false, true, false, true, false}},
        // Pages that read the open workspace (its folders, its name) hear of another one.
        {"another workspace", [&] { app_->enterWorkspace(other_.id); },
         [&] { return app_->snap().company && app_->snap().company->id == other_.id; },
         {true, true, true, true, true, true}},
    };
    // A Floor count of 7 before and 8 after needs true in the first entry; 7 and 7 needs false. An
    // unneeded rebuild therefore fails just as a missing one does.
    for (const auto& c : cases) {
        auto before = counts();
        c.write();
        ASSERT_TRUE(waitUntil(c.landed)) << c.name;
        auto after = counts();
        for (int p = 0; p < pages; ++p) EXPECT_EQ(after[p] > before[p], c.rebuilds[p]) << c.name << ": " << names[p];
    }
    // Read after the switch, so this is the Floor of Osprey, created with Ada alone.
    EXPECT_EQ(floor_->cardRows().size(), 1u);
}

// Each delivery names the employees whose row changed, by id: a status of one of three is
// that one's row alone, a hire the people part and the new row.
TEST_F(PageSnapshotPartsTest, DeliveriesNameTheEmployeesWhoseRowsChanged) {
    auto hire = [&](const std::string& name) {
        HireSpec spec;
        spec.companyId = company_.id;
        spec.name = name;
        spec.title = "Engineer";
        spec.model = "divozo-opus-5-5";
        return office_->call([&](OfficeService& s) { return s.hire(spec, Caller::human(), false); }).id;
    };
    const std::string theo = hire("Theo");
    // Theo has to be in the snapshot before the listener is added, or his hire would be recorded
    // among the first case's ids.
    ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 3; }));
    std::vector<SnapChange> seen;
    // Listens to all parts, so that an unexpected one is recorded and fails the checks instead of
    // being filtered out.
    app_->onSnap(snap_part::all, app_.get(), [&](const SnapChange& c) { seen.push_back(c); });
    // Filled only when the hire runs, which is why ids is a function: a list built with the table
    // would hold an empty id.
    std::string dee;
    struct Case {
        const char* name;
        std::function<void()> write;
        std::function<bool()> landed;
        unsigned parts;
        std::function<std::vector<std::string>()> ids;
    } cases[] = {
        {"a status line",
         [&] { office_->call([&](OfficeService& s) { s.setStatusLine(iris_, "Reading the brief"); return 0; }); },
         [&] { return app_->snap().employee(iris_)->statusLine == "Reading the brief"; }, snap_part::employeeStatus,
         [&] { return std::vector<std::string>{iris_}; }},
        {"a status",
         [&] {
             // Another employee than in the case above, so a delivery naming Iris again would
             // fail.
             office_->call([&](OfficeService& s) {
                 s.setEmployeeStatus(theo, EmployeeStatus::working, std::nullopt, fromMillis(1'800'000'000'000));
                 return 0;
             });
         },
         [&] { return app_->snap().employee(theo)->status == EmployeeStatus::working; }, snap_part::employeeStatus,
         [&] { return std::vector<std::string>{theo}; }},
        {"a hire", [&] { dee = hire("Dee"); }, [&] { return app_->snap().employees.size() == 4; }, snap_part::people,
         [&] { return std::vector<std::string>{dee}; }},
    };
    for (const auto& c : cases) {
        seen.clear();
        c.write();
        ASSERT_TRUE(waitUntil(c.landed)) << c.name;
        ASSERT_FALSE(seen.empty()) << c.name;
        unsigned employeeParts = 0;
        std::vector<std::string> ids;
        // One write may come as several deliveries: their parts are united and their ids appended
        // as they arrive. Duplicates stay, so Theo named twice gives two ids and does not equal
        // the expected one.
        for (const auto& change : seen) {
            employeeParts |= change.parts & snap_part::employees;
            ids.insert(ids.end(), change.employees.begin(), change.employees.end());
        }
        EXPECT_TRUE(employeeParts & c.parts) << c.name;
        // A hire may carry other employee parts beside people, but a status must carry
        // employeeStatus alone, or pages that ignore statuses would be woken.
        if (c.parts == snap_part::employeeStatus) EXPECT_EQ(employeeParts, c.parts) << c.name;
        EXPECT_EQ(ids, c.ids()) << c.name;
        // lastChange is the latest delivery by itself, not the union built above.
        EXPECT_EQ(app_->lastChange().parts, seen.back().parts) << c.name;
    }
}

} // namespace
} // namespace didid::test
