// The employee page's model without a window, on a scratch office: which of its signals a
// stored change sends (only those whose values changed; nothing for another employee or a
// status line it does not show), and the actions menu's list model, row by row.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "ui/app/AppModel.h"
#include "ui/employee/EmployeePage.h"
#include "ui/employee/ProfileModel.h"
#include "ui/model/CompanySnapshot.h"

#include <QFontMetricsF>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace didid::test {
namespace {

// Runs the page and profile models against a small stored company and checks what they emit and
// list after each change. A write goes into the office, the app model then takes up a new
// snapshot, and the models compare it with what they last showed. The snapshot arrives later than
// the write, so tests wait until the change can be read there before they look at signals or rows.
// Expected rows come from the page's own rule function, while one test also spells them out as
// literal text. Changes inside a test add up, so the order of its cases matters.
class EmployeePageRowsTest : public ::testing::Test {
protected:
    // The order counts: the ids can be picked only once both employees are in the snapshot, and
    // the manager must be stored before the page is built, so that its first rows already include
    // "Go to Nora".
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([](OfficeService& s) { return makeKestrel(s); });
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        services.timers = std::make_shared<ManualUiTimers>();
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        // The project is waited for as well, because the task cases dereference currentProject()
        // without a check.
        ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 2 && app_->currentProject(); }));
        // Whoever is not Iris Chen is taken as Nora, which is right only because the wait above
        // guarantees exactly two employees.
        for (const auto& e : app_->snap().employees)
            (e.name == "Iris Chen" ? iris_ : nora_) = e.id;
        // Iris reports to Nora: her menu has the manager's row.
        write([&](OfficeService& s) {
            EmployeeChange change;
            change.reportsToId = std::optional<std::string>(nora_);
            s.updateEmployee(iris_, change);
        });
        ASSERT_TRUE(waitUntil([&] { return iris()->reportsToId == nora_; }));
        page_ = std::make_unique<EmployeePageModel>(app_.get());
        page_->setEmployeeId(iris_);
        ASSERT_TRUE(page_->found());
    }
    // The page holds a raw pointer to the app model, so it goes first. The app model in turn was
    // built on *settings_, which is still alive here.
    void TearDown() override {
        page_.reset();
        app_.reset();
    }

    // Looked up afresh on each call, so a wait that polls it sees the newest snapshot. A pointer
    // kept across a write could refer to an employee of an older one.
    const Employee* iris() { return app_->snap().employee(iris_); }
    bool hasTask(const std::string& title) {
        for (const auto& t : app_->snap().tasks)
            if (t.title == title) return true;
        return false;
    }
    // Runs the change in the office before returning, but the snapshot follows later, so callers
    // wait for it themselves. The 0 is there only because call() hands back its function's result,
    // as SetUp uses it for the company.
    void write(const std::function<void(OfficeService&)>& change) {
        office_->call([&](OfficeService& s) {
            change(s);
            return 0;
        });
    }
    // The menu's list model as QML reads it, one map of roles a row.
    std::vector<QVariantMap> shownRows() {
        std::vector<QVariantMap> out;
        // Read through the list model and not through page_->menuRows(), so a list that lags
        // behind the page's rows shows up as a difference.
        auto* list = page_->menuModel();
        for (int i = 0; i < list->rowCount(); ++i) out.push_back(list->get(i));
        return out;
    }
    // The rows the page's rules give for Iris as stored now, as maps of the same roles.
    std::vector<QVariantMap> expectedRows(int tasks) {
        // Indexed by the row kind's integer value, so these names must stay in the order of that
        // enum.
        static const char* const kinds[] = {"section", "tab", "separator", "action"};
        std::vector<QVariantMap> out;
        // The tab and the compact flag are read from the page at the time of the call, so call
        // this after the change under test. An absent detail becomes "" and an absent count 0,
        // since maps compare equal only if the values match too.
        for (const auto& r : employee_page::menuRows(*iris(), app_->snap(), page_->tab().toStdString(), tasks,
                                                     page_->compact()))
            out.push_back(QVariantMap{{"kind", QString::fromLatin1(kinds[static_cast<int>(r.kind)])},
                                      {"action", QString::fromStdString(std::string(actionName(r.action)))},
                                      {"title", QString::fromStdString(r.title)},
                                      {"symbol", QString::fromStdString(r.symbol)},
                                      {"detail", QString::fromStdString(r.detail.value_or(""))},
                                      {"selected", r.selected},
                                      {"destructive", r.destructive},
                                      {"count", r.count.value_or(0)},
                                      {"tab", QString::fromStdString(r.tab)}});
        return out;
    }

    // Members are destroyed in reverse order, so the directory with the settings file outlives the
    // settings and the app model declared after it.
    TempDir dir_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    // Ids are kept instead of pointers, because they stay valid from one snapshot to the next.
    std::string iris_, nora_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
    std::unique_ptr<EmployeePageModel> page_;
};

// The cases share one office and are never undone: once paused, Iris stays paused through the pin,
// the renames and the tasks.
TEST_F(EmployeePageRowsTest, SendsOnlyTheSignalsWhoseValuesChanged) {
    QSignalSpy header(page_.get(), &EmployeePageModel::employeeChanged);
    QSignalSpy status(page_.get(), &EmployeePageModel::statusChanged);
    QSignalSpy menu(page_.get(), &EmployeePageModel::menuRowsChanged);
    // Not cleared between cases, so the check after the loop covers all of them at once.
    QSignalSpy conversation(page_.get(), &EmployeePageModel::conversationChanged);
    // Every stored change below lands in the snapshot; the page answers it or not.
    int deliveries = 0;
    // Counts the snapshot's arrivals. Without it, a case expecting silence would also pass if
    // nothing had been delivered to the page.
    QObject::connect(app_.get(), &AppModel::snapPartsChanged, page_.get(), [&](unsigned) { ++deliveries; });
    // One fixed time for every status change, so the cases do not depend on the clock.
    const auto now = fromMillis(4'102'444'800'000);
    // The change runs in the office and landed polls the snapshot for it. The three flags say
    // whether each signal is expected at least once, not how often.
    struct Case {
        const char* name;
        std::function<void(OfficeService&)> change;
        std::function<bool()> landed;
        bool header, status, menu;
    } cases[] = {
        {"its status line", [&](OfficeService& s) { s.setStatusLine(iris_, "Reading the brief"); },
         [&] { return iris()->statusLine == "Reading the brief"; }, false, false, false},
        {"another employee's status line", [&](OfficeService& s) { s.setStatusLine(nora_, "Planning"); },
         [&] { return app_->snap().employee(nora_)->statusLine == "Planning"; }, false, false, false},
        {"another employee's status",
         [&](OfficeService& s) { s.setEmployeeStatus(nora_, EmployeeStatus::working, std::nullopt, now); },
         [&] { return app_->snap().employee(nora_)->status == EmployeeStatus::working; }, false, false, false},
        {"its status, the same offer",
         [&](OfficeService& s) { s.setEmployeeStatus(iris_, EmployeeStatus::working, std::nullopt, now); },
         [&] { return iris()->status == EmployeeStatus::working; }, false, true, false},
        {"its status line while working", [&](OfficeService& s) { s.setStatusLine(iris_, "Running the tests"); },
         [&] { return iris()->statusLine == "Running the tests"; }, false, false, false},
        {"paused", [&](OfficeService& s) { s.setEmployeeStatus(iris_, EmployeeStatus::paused, std::nullopt, now); },
         [&] { return iris()->status == EmployeeStatus::paused; }, false, true, true},
        {"pinned", [&](OfficeService& s) { s.setPinned(iris_, true); }, [&] { return iris()->pinned; }, false,
         false, true},
        {"a new surname",
         [&](OfficeService& s) {
             // Only the surname differs, so the header changes, but the menu does not: its titles
             // use the first name, as in "Pause Iris".
             EmployeeChange change;
             change.name = "Iris Park";
             s.updateEmployee(iris_, change);
         },
         [&] { return iris()->name == "Iris Park"; }, true, false, false},
        {"a new first name",
         [&](OfficeService& s) {
             // Now the first name differs too, so titles such as "Pause Iris" have to be rewritten
             // and the menu signal is expected along with the header's.
             EmployeeChange change;
             change.name = "Ines Park";
             s.updateEmployee(iris_, change);
         },
         [&] { return iris()->name == "Ines Park"; }, true, false, true},
        {"an open task of hers",
         [&](OfficeService& s) {
             // An open task assigned to her raises the count the menu is built with from 0 to 1,
             // so the menu signal is expected.
             TaskDraft d;
             d.title = "Fix login race";
             d.status = TaskStatus::todo;
             d.assigneeId = iris_;
             d.projectId = app_->currentProject()->id;
             s.createTask(Caller::human(), company_.id, d);
         },
         [&] { return hasTask("Fix login race"); }, false, false, true},
        {"a task of nobody's",
         [&](OfficeService& s) {
             // No assignee is set, so her count stays at 1 and the menu has nothing new to show.
             TaskDraft d;
             d.title = "Write the changelog";
             d.status = TaskStatus::todo;
             d.projectId = app_->currentProject()->id;
             s.createTask(Caller::human(), company_.id, d);
         },
         [&] { return hasTask("Write the changelog"); }, false, false, false},
    };
    for (const auto& c : cases) {
        // Cleared before the write, so whatever the spies hold afterwards belongs to this case
        // alone.
        header.clear();
        status.clear();
        menu.clear();
        const int before = deliveries;
        write(c.change);
        // A change that never arrives ends the test, since the later cases start from the state
        // this one leaves.
        ASSERT_TRUE(waitUntil(c.landed)) << c.name;
        EXPECT_GT(deliveries, before) << c.name;
        EXPECT_EQ(!header.isEmpty(), c.header) << c.name;
        EXPECT_EQ(!status.isEmpty(), c.status) << c.name;
        EXPECT_EQ(!menu.isEmpty(), c.menu) << c.name;
        // Compared even where no menu signal is expected, so rows that went stale in silence are
        // caught as well.
        EXPECT_EQ(shownRows(), expectedRows(static_cast<int>(page_->openTaskCount()))) << c.name;
    }
    EXPECT_TRUE(conversation.isEmpty());
    // Left over from the "paused" case; none of the later ones touches the status.
    EXPECT_EQ(page_->status(), "paused");
    EXPECT_TRUE(page_->offersResume());
}

TEST_F(EmployeePageRowsTest, TheListModelHoldsTheMenusRowsAsTheyChange) {
    // Iris as hired: the main page's every row, in order.
    const std::vector<std::pair<QString, QString>> first = {
        {"section", "View"},
        {"tab", "Chat"},
        {"tab", "Terminal"},
        {"tab", "Tasks"},
        {"tab", "Memory"},
        {"tab", "Profile"},
        {"separator", ""},
        {"action", "Pause Iris"},
        {"action", "Pin to sidebar"},
        {"action", "Open someone alongside"},
        {"action", "Hire a report for Iris"},
        {"action", "Go to Nora"},
        {"action", "Reveal workspace in the file manager"},
        {"separator", ""},
        {"action", QStringLiteral("Fire Iris\u2026")},
    };
    auto rows = shownRows();
    // Stops here on a wrong count, because the checks below index rows up to 14 directly.
    ASSERT_EQ(rows.size(), first.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["kind"].toString(), first[i].first) << i;
        EXPECT_EQ(rows[i]["title"].toString(), first[i].second) << i;
    }
    // Row 0 is the section title, so row 1 is Chat, the tab the page starts on. Row 7 follows the
    // five tabs and the separator, and row 14 is the last one, Fire.
    EXPECT_EQ(rows[1]["selected"], true);
    EXPECT_EQ(rows[7]["action"], "pause");
    EXPECT_EQ(rows[7]["detail"], "No new work until resumed");
    EXPECT_EQ(rows[14]["destructive"], true);

    // The page's own choices, one after another: each leaves the rows the rules give.
    struct Case {
        // The task count is 0 in each case because this test stores no task.
        const char* name;
        std::function<void()> change;
        int tasks;
    } cases[] = {
        {"the Tasks tab", [&] { page_->showTab("Tasks"); }, 0},
        {"the split's pane", [&] { page_->setCompact(true); }, 0},
        {"the main pane again", [&] { page_->setCompact(false); }, 0},
        {"the Profile tab", [&] { page_->showTab("Profile"); }, 0},
    };
    for (const auto& c : cases) {
        c.change();
        // No wait is needed: these choices are made on the page itself and must show in the list
        // as soon as the call returns.
        EXPECT_EQ(shownRows(), expectedRows(c.tasks)) << c.name;
    }
    // The split's pane drops "Open someone alongside" and no other row.
    page_->setCompact(true);
    // 15 rows in the main page, 14 in the split's pane.
    EXPECT_EQ(shownRows().size(), first.size() - 1);
    // The fitting width follows the widest title: the file manager's row.
    QFont font;
    // The page and the metrics below must measure with the same font for the widths to be equal,
    // so its size is set explicitly.
    font.setPixelSize(13);
    EXPECT_EQ(page_->widestMenuTitle(font),
              QFontMetricsF(font).horizontalAdvance(QStringLiteral("Reveal workspace in the file manager")));
}

TEST_F(EmployeePageRowsTest, AChangedRowIsReportedAloneAndKeepsItsPlace) {
    // Fetched once and used to the end: the spies watch this one object, so the page has to update
    // it in place.
    auto* list = page_->menuModel();
    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(list, &QAbstractItemModel::modelReset);
    // Another tab moves the check mark: the two tab rows change, nothing is made anew.
    page_->showTab("Memory");
    // Stops on any other count, as both entries are read next. Counting from the section title at
    // 0, Chat is row 1 and loses the mark, while Memory is row 4 and gains it. The first argument
    // of dataChanged is the top left index of the change.
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[1][0].value<QModelIndex>().row(), 4);
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_TRUE(reset.isEmpty());
    // Pinning retitles its own row in place.
    changed.clear();
    write([&](OfficeService& s) { s.setPinned(iris_, true); });
    // Row 8 is the pin row, right after Pause at 7. The wait reads the page's rows, and the list
    // model is then checked for the same change.
    ASSERT_TRUE(waitUntil([&] { return page_->menuRows()[8].action == EmployeeMenuRow::Action::unpin; }));
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_EQ(list->get(8)["title"], "Unpin from sidebar");
}

TEST_F(EmployeePageRowsTest, TheProfileTabIsReadAgainOnlyForWhatItShows) {
    // Nora's profile: Iris is her report, whose status the team card shows.
    ProfileModel profile(app_.get());
    // Set before the spy is made, so the first reading of the profile is not counted.
    profile.setEmployeeId(nora_);
    ASSERT_TRUE(profile.found());
    QSignalSpy changed(&profile, &ProfileModel::employeeChanged);
    const auto now = fromMillis(4'102'444'800'000);
    // readAgain tells whether the profile must announce a change for this write. Status lines must
    // not cause one, not even while she is working; a status or a report's name must.
    struct Case {
        const char* name;
        std::function<void(OfficeService&)> change;
        std::function<bool()> landed;
        bool readAgain;
    } cases[] = {
        {"her status line", [&](OfficeService& s) { s.setStatusLine(nora_, "Planning"); },
         [&] { return app_->snap().employee(nora_)->statusLine == "Planning"; }, false},
        {"her report's status line", [&](OfficeService& s) { s.setStatusLine(iris_, "Reading the brief"); },
         [&] { return iris()->statusLine == "Reading the brief"; }, false},
        {"her report's status",
         [&](OfficeService& s) { s.setEmployeeStatus(iris_, EmployeeStatus::working, std::nullopt, now); },
         [&] { return iris()->status == EmployeeStatus::working; }, true},
        {"her own status",
         [&](OfficeService& s) { s.setEmployeeStatus(nora_, EmployeeStatus::working, std::nullopt, now); },
         [&] { return app_->snap().employee(nora_)->status == EmployeeStatus::working; }, true},
        {"her status line while working", [&](OfficeService& s) { s.setStatusLine(nora_, "Writing"); },
         [&] { return app_->snap().employee(nora_)->statusLine == "Writing"; }, false},
        {"her report's name",
         [&](OfficeService& s) {
             // The name is part of what the profile lists for each report, so a change to Iris has
             // to reach Nora's profile.
             EmployeeChange change;
             change.name = "Iris Park";
             s.updateEmployee(iris_, change);
         },
         [&] { return iris()->name == "Iris Park"; }, true},
    };
    for (const auto& c : cases) {
        changed.clear();
        write(c.change);
        ASSERT_TRUE(waitUntil(c.landed)) << c.name;
        // Checked for every case, so both a missed reading and a needless one fail.
        EXPECT_EQ(!changed.isEmpty(), c.readAgain) << c.name;
    }
    EXPECT_EQ(profile.reports().size(), 1);
    // Shows that the last announcement came with fresh data: the list holds the new name, not the
    // one read at the start.
    EXPECT_EQ(profile.reports()[0].toMap()["name"], "Iris Park");
    // Set by the "her own status" case and unchanged by the two after it.
    EXPECT_EQ(profile.status(), "working");
}

} // namespace
} // namespace didid::test
