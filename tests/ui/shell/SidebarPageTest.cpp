// The sidebar, the shell and the palette as pages over the fake office (no engine, no
// server): their writes and the engine's actions they start tell the CEO of a failure, and
// their lists follow the office by key, never by a reset.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "ui/palette/CommandBarModel.h"
#include "ui/shell/Shell.h"
#include "ui/shell/SidebarModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// A workspace of three (the chief of staff, Ada and Ben, both in Engineering), and the
// window's state open on it.
class SidebarPage : public ::testing::Test {
protected:
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        office_->call([&](OfficeService& s) {
            company_ = s.createCompany("Acme", "", SpaceTheme::defaultTheme(), std::string("Mara"), "divozo-opus-5-5",
                                       "General", std::nullopt);
            department_ = s.createDepartment(company_.id, "Engineering", "hammer", 0.6, std::nullopt, "");
        });
        ada_ = hire("Ada");
        ben_ = hire("Ben");
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        services.timers = std::make_shared<ManualUiTimers>();
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 3; }));
    }

    Employee hire(const std::string& name) {
        HireSpec spec;
        spec.companyId = company_.id;
        spec.name = name;
        spec.title = "Engineer";
        spec.departmentId = department_.id;
        spec.model = "divozo-opus-5-5";
        return office_->call([&](OfficeService& s) { return s.hire(spec, Caller::human(), false); });
    }

    static std::vector<QString> ids(const std::vector<QVariantMap>& rows) {
        std::vector<QString> out;
        for (const auto& r : rows)
            out.push_back(r.value("id").toString());
        return out;
    }

    TempDir dir_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    Department department_;
    Employee ada_, ben_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
};

TEST_F(SidebarPage, FailedWritesAndEngineActionsReachTheCeo) {
    struct Case {
        const char* name;
        std::function<void(SidebarModel&)> run;
        std::vector<std::string> actions;
        std::string report;
    };
    for (const auto& c : std::vector<Case>{
             {"pause", [&](SidebarModel& s) { s.pauseOrResume(QString::fromStdString(ada_.id)); },
              {"pause " + ada_.id}, "Could not pause " + ada_.id + "."},
             {"a head who is not there",
              [&](SidebarModel& s) {
                  s.setDepartmentHead(QString::fromStdString(department_.id), QStringLiteral("nobody"));
              },
              {}, "No active employee nobody."},
         }) {
        SCOPED_TRACE(c.name);
        office_->reports.clear();
        office_->failActions([](const std::string&) { return true; });
        SidebarModel sidebar(app_.get(), office_.get());
        c.run(sidebar);
        ASSERT_TRUE(waitUntil([&] { return !office_->reports.empty(); }));
        EXPECT_EQ(office_->reports, std::vector<std::string>{c.report});
        if (!c.actions.empty()) EXPECT_EQ(office_->actions().back(), c.actions.back());
    }
}

TEST_F(SidebarPage, PausedPeopleAreResumedAndTheNudgeReportsToo) {
    office_->call([&](OfficeService& s) { return s.setEmployeePaused(ben_.id, true); });
    SidebarModel sidebar(app_.get(), office_.get());
    ASSERT_TRUE(waitUntil([&] { return app_->snap().employee(ben_.id)->status == EmployeeStatus::paused; }));
    sidebar.pauseOrResume(QString::fromStdString(ben_.id));
    ASSERT_TRUE(waitUntil([&] { return !office_->actions().empty(); }));
    EXPECT_EQ(office_->actions(), std::vector<std::string>{"resume " + ben_.id});
    EXPECT_TRUE(office_->reports.empty());

    office_->failActions([](const std::string& a) { return a == "kick"; });
    Shell shell(app_.get(), office_.get());
    shell.nudge();
    ASSERT_TRUE(waitUntil([&] { return !office_->reports.empty(); }));
    EXPECT_EQ(office_->reports, std::vector<std::string>{"Could not kick."});
}

TEST_F(SidebarPage, PeopleListsFollowTheOfficeByKeyWithoutAReset) {
    SidebarModel sidebar(app_.get(), office_.get());
    ASSERT_EQ(sidebar.departments().size(), 1u);
    auto* departments = sidebar.property("departments").value<KeyedListBase*>();
    auto* pinned = sidebar.property("pinned").value<KeyedListBase*>();
    auto* everyone = sidebar.property("everyone").value<KeyedListBase*>();
    ASSERT_TRUE(departments && pinned && everyone);
    QSignalSpy resets(departments, &QAbstractItemModel::modelReset);
    QSignalSpy pinnedResets(pinned, &QAbstractItemModel::modelReset);
    QSignalSpy pinnedInserts(pinned, &QAbstractItemModel::rowsInserted);
    QSignalSpy departmentChanges(departments, &QAbstractItemModel::dataChanged);
    QSignalSpy everyoneChanges(everyone, &QAbstractItemModel::dataChanged);

    // Pinning inserts one row into "Pinned" (the chief of staff is there from the start) and
    // changes the department's members only.
    auto before = ids(sidebar.pinned());
    sidebar.togglePin(QString::fromStdString(ada_.id));
    ASSERT_TRUE(waitUntil([&] { return sidebar.pinned().size() == before.size() + 1; }));
    before.push_back(QString::fromStdString(ada_.id));
    EXPECT_EQ(ids(sidebar.pinned()), before);
    EXPECT_EQ(pinnedInserts.count(), 1);
    ASSERT_GE(departmentChanges.count(), 1);
    EXPECT_EQ(departments->roleNames().value(departmentChanges.last().at(2).value<QList<int>>().value(0)), "members");
    EXPECT_EQ(everyoneChanges.count(), 0);

    // A renamed person is one changed row of everyone.
    EmployeeChange renamed;
    renamed.name = "Benedict";
    office_->call([&](OfficeService& s) { return s.updateEmployee(ben_.id, renamed); });
    ASSERT_TRUE(waitUntil([&] { return everyoneChanges.count() == 1; }));
    auto ben = std::find_if(sidebar.everyone().begin(), sidebar.everyone().end(),
                            [&](const QVariantMap& r) { return r.value("id").toString().toStdString() == ben_.id; });
    ASSERT_NE(ben, sidebar.everyone().end());
    EXPECT_EQ(ben->value("name").toString(), "Benedict");
    EXPECT_EQ(everyone->get(static_cast<int>(ben - sidebar.everyone().begin())).value("name").toString(), "Benedict");
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(pinnedResets.count(), 0);
}

TEST_F(SidebarPage, PaletteRowsAreKeyedAndItsNewTaskGoesThroughTheOffice) {
    // The palette's rows follow the text by key: narrowing the list removes rows, never resets.
    CommandBarModel bar(app_.get(), office_.get());
    auto* rows = bar.property("rows").value<KeyedListBase*>();
    ASSERT_TRUE(rows);
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    app_->setShowCommandBar(true);
    auto before = bar.count();
    bar.setQuery("ada");
    EXPECT_LT(bar.count(), before);
    EXPECT_EQ(resets.count(), 0);
    for (size_t i = 0; i < bar.shownRows().size(); ++i)
        EXPECT_EQ(bar.shownRows()[i], bar.items()[i]);

    // A new task is written by the office and opened.
    bar.perform(CommandAction::make(CommandAction::Kind::createTask, {}, "Write the post"));
    ASSERT_TRUE(waitUntil([&] { return app_->navigation().openTaskId().has_value(); }));
    auto task = office_->read([id = *app_->navigation().openTaskId()](Connection& c) { return Q::byId<WorkTask>(c, id); });
    ASSERT_TRUE(task);
    EXPECT_EQ(task->title, "Write the post");
    EXPECT_TRUE(office_->reports.empty());
}

} // namespace
} // namespace didid::test
