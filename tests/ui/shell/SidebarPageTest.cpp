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

#include <algorithm>
#include <map>
#include <set>
#include <memory>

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
    QSignalSpy everyoneChanges(everyone, &QAbstractItemModel::dataChanged);
    const QString engineering = sidebar.departments()[0].value("id").toString();
    auto* members = sidebar.membersOf(engineering);
    ASSERT_EQ(members, sidebar.membersOf(engineering));
    QSignalSpy memberRemovals(members, &QAbstractItemModel::rowsRemoved);
    QSignalSpy memberResets(members, &QAbstractItemModel::modelReset);

    // Pinning inserts one row into "Pinned" (the chief of staff is there from the start) and
    // takes one row out of the department's members.
    auto before = ids(sidebar.pinned());
    sidebar.togglePin(QString::fromStdString(ada_.id));
    ASSERT_TRUE(waitUntil([&] { return sidebar.pinned().size() == before.size() + 1; }));
    before.push_back(QString::fromStdString(ada_.id));
    EXPECT_EQ(ids(sidebar.pinned()), before);
    EXPECT_EQ(pinnedInserts.count(), 1);
    EXPECT_EQ(memberRemovals.count(), 1);
    EXPECT_EQ(memberResets.count(), 0);
    const auto left = ids(sidebar.members(engineering));
    EXPECT_EQ(std::find(left.begin(), left.end(), QString::fromStdString(ada_.id)), left.end());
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

// The signals of a list model, counted by kind.
struct ListSignals {
    explicit ListSignals(KeyedListBase* list)
        : changed(list, &QAbstractItemModel::dataChanged), inserted(list, &QAbstractItemModel::rowsInserted),
          removed(list, &QAbstractItemModel::rowsRemoved), moved(list, &QAbstractItemModel::rowsMoved),
          reset(list, &QAbstractItemModel::modelReset) {}
    int structural() const { return int(inserted.count() + removed.count() + moved.count() + reset.count()); }
    QSignalSpy changed, inserted, removed, moved, reset;
};

// A status alone changes the row of that person where it stands (pinned, or among the
// department's members with the department's working marker) and the Floor row's count;
// no list is worked out again and no other list hears of it.
TEST_F(SidebarPage, AStatusChangesThatPersonsRowAlone) {
    SidebarModel sidebar(app_.get(), office_.get());
    const std::string chief = *company_.chiefOfStaffId;
    auto list = [&](const char* name) { return sidebar.property(name).value<KeyedListBase*>(); };
    auto statusOf = [&](const std::string& id) {
        auto key = QString::fromStdString(id);
        for (const auto& r : sidebar.pinned())
            if (r.value("id").toString() == key) return r.value("status").toString();
        for (const auto& d : sidebar.departments())
            for (const auto& m : sidebar.members(d.value("id").toString()))
                if (m.value("id").toString() == key) return m.value("status").toString();
        return QString();
    };
    struct Case {
        const char* name;
        std::string who;
        EmployeeStatus status;
        std::set<std::string> lists; // the lists whose row changes
        const char* trailing; // Engineering's marker after
    } cases[] = {
        {"Ada starts", ada_.id, EmployeeStatus::working, {"departments", "members"}, "dots"},
        {"the pinned chief starts", chief, EmployeeStatus::working, {"pinned"}, "dots"},
        {"Ada stops", ada_.id, EmployeeStatus::idle, {"departments", "members"}, ""},
    };
    auto* members = sidebar.membersOf(sidebar.departments()[0].value("id").toString());
    int64_t at = 1'800'000'000'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::unique_ptr<ListSignals>> spies;
        for (const char* name : {"pinned", "departments", "loose", "everyone", "projects"})
            spies[name] = std::make_unique<ListSignals>(list(name));
        spies["members"] = std::make_unique<ListSignals>(members);
        int rebuilds = sidebar.rebuilds();
        office_->call([&](OfficeService& s) {
            s.setEmployeeStatus(c.who, c.status, std::nullopt, fromMillis(at += 1000));
            return 0;
        });
        auto word = QString::fromUtf8(std::string(toString(c.status)).c_str());
        ASSERT_TRUE(waitUntil([&] { return statusOf(c.who) == word; }));
        EXPECT_EQ(sidebar.rebuilds(), rebuilds);
        for (const auto& [name, spy] : spies) {
            SCOPED_TRACE(name);
            EXPECT_EQ(spy->structural(), 0);
            EXPECT_EQ(spy->changed.count(), c.lists.count(name) ? 1 : 0);
        }
        EXPECT_EQ(sidebar.departments()[0].value("trailing").toString(), QString::fromUtf8(c.trailing));
    }
}

// A task moved to In Progress changes the Board row's count; the people and projects are
// not read again (agents moving their tasks change the tasks many times a second).
TEST_F(SidebarPage, ATaskMoveChangesTheBoardCountAlone) {
    SidebarModel sidebar(app_.get(), office_.get());
    auto list = [&](const char* name) { return sidebar.property(name).value<KeyedListBase*>(); };
    auto boardCount = [&] {
        for (const auto& row : sidebar.navRows())
            if (row.value("title").toString() == "Board") return row.value("count").toInt();
        return -1;
    };
    auto task = office_->call([&](OfficeService& s) {
        TaskDraft d;
        d.title = "Fix login race";
        d.status = TaskStatus::todo;
        d.assigneeId = ada_.id;
        return s.createTask(Caller::human(), company_.id, d);
    });
    ASSERT_TRUE(waitUntil([&] { return app_->snap().task(task.id) != nullptr; }));
    ASSERT_EQ(boardCount(), 0);
    std::map<std::string, std::unique_ptr<ListSignals>> spies;
    for (const char* name : {"pinned", "departments", "loose", "everyone", "projects"})
        spies[name] = std::make_unique<ListSignals>(list(name));
    int rebuilds = sidebar.rebuilds();
    office_->call([&](OfficeService& s) {
        TaskUpdate u;
        u.status = TaskStatus::inProgress;
        u.company = company_.id;
        return s.updateTask(Caller::human(), task.id, u);
    });
    ASSERT_TRUE(waitUntil([&] { return boardCount() == 1; }));
    EXPECT_EQ(sidebar.rebuilds(), rebuilds);
    for (const auto& [name, spy] : spies) {
        SCOPED_TRACE(name);
        EXPECT_EQ(spy->structural(), 0);
        EXPECT_EQ(spy->changed.count(), 0);
    }
}

// The palette's shown row of a person takes the status in place: the person's row, or
// their message row in "@" mode; the rows are not built afresh.
TEST_F(SidebarPage, APaletteRowTakesAStatusInPlace) {
    struct Case {
        const char* query;
        std::string row;
    } cases[] = {{"", "p-" + ben_.id}, {"@", "msg-" + ben_.id}};
    EmployeeStatus status = EmployeeStatus::idle;
    int64_t at = 1'800'000'000'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        CommandBarModel bar(app_.get(), office_.get());
        app_->setShowCommandBar(true);
        bar.setQuery(c.query);
        // The docs count and memory search that showing starts have answered.
        ASSERT_TRUE(waitUntil([&] { return bar.pendingReads() == 0; }));
        auto shown = [&]() -> const CommandItem* {
            for (const auto& r : bar.shownRows())
                if (r.id == c.row) return &r;
            return nullptr;
        };
        ASSERT_TRUE(shown());
        ListSignals spy(bar.property("rows").value<KeyedListBase*>());
        int refreshes = bar.refreshes();
        status = status == EmployeeStatus::working ? EmployeeStatus::paused : EmployeeStatus::working;
        office_->call([&](OfficeService& s) {
            s.setEmployeeStatus(ben_.id, status, std::nullopt, fromMillis(at += 1000));
            return 0;
        });
        ASSERT_TRUE(waitUntil([&] { return shown()->avatar->status == status; }));
        EXPECT_EQ(bar.refreshes(), refreshes);
        EXPECT_EQ(spy.structural(), 0);
        ASSERT_EQ(spy.changed.count(), 1);
        EXPECT_EQ(bar.shownRows()[static_cast<size_t>(spy.changed.at(0).at(0).value<QModelIndex>().row())].id, c.row);
        // What a fresh build would show.
        EXPECT_EQ(bar.shownRows(), bar.items());
    }
}

// The palette builds its rows only while it shows: inbox items that arrive while it is
// closed build nothing, and showing it builds them once. While it shows, an item without a
// row changes the count on "Go to Inbox" in place; one the search matches builds afresh.
TEST_F(SidebarPage, ThePaletteReadsTheInboxOnlyWhileItShowsAndTakesTheChangedItems) {
    CommandBarModel bar(app_.get(), office_.get());
    auto deliver = [&](const std::string& title) {
        const auto before = app_->snap().openInbox.size();
        office_->call([&](OfficeService& s) {
            NewInboxItem item;
            item.company = company_.id;
            item.kind = InboxKind::report;
            item.from = ben_.id;
            item.title = title;
            item.body = "Done.";
            return s.createInboxItem(item);
        });
        ASSERT_TRUE(waitUntil([&] { return app_->snap().openInbox.size() == before + 1; }));
    };
    auto inboxRows = [&] {
        return std::count_if(bar.shownRows().begin(), bar.shownRows().end(),
                             [](const CommandItem& r) { return r.kind == CommandItem::Kind::inbox; });
    };
    int refreshes = bar.refreshes();
    for (const char* title : {"Closed one", "Closed two", "Closed three"}) deliver(title);
    EXPECT_EQ(bar.refreshes(), refreshes);
    app_->setShowCommandBar(true);
    EXPECT_GT(bar.refreshes(), refreshes);
    // The docs count that showing starts has answered.
    ASSERT_TRUE(waitUntil([&] { return bar.pendingReads() == 0; }));
    EXPECT_EQ(bar.shownRows(), bar.items());

    ListSignals spy(bar.property("rows").value<KeyedListBase*>());
    refreshes = bar.refreshes();
    deliver("Quarterly numbers");
    EXPECT_EQ(bar.refreshes(), refreshes);
    EXPECT_EQ(spy.structural(), 0);
    ASSERT_EQ(spy.changed.count(), 1);
    EXPECT_EQ(bar.shownRows()[static_cast<size_t>(spy.changed.at(0).at(0).value<QModelIndex>().row())].id,
              "go-inbox");
    EXPECT_EQ(bar.shownRows(), bar.items());

    bar.setQuery("zebra");
    ASSERT_TRUE(waitUntil([&] { return bar.pendingReads() == 0; }));
    EXPECT_EQ(inboxRows(), 0);
    refreshes = bar.refreshes();
    deliver("Unrelated");
    EXPECT_EQ(bar.refreshes(), refreshes);
    deliver("Zebra crossing");
    EXPECT_EQ(bar.refreshes(), refreshes + 1);
    EXPECT_EQ(inboxRows(), 1);
    EXPECT_EQ(bar.shownRows(), bar.items());
}

} // namespace
} // namespace didid::test
