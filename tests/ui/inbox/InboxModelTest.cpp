// The inbox page's model over the fake office (a real database file): which item is
// selected as items are answered and arrive, when an item is marked read in each layout,
// the tabs, the Resolved tab's own observation, and the focus requests links leave.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/inbox/InboxModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

using Ids = std::vector<std::string>;

class InboxModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([](OfficeService& s) { return makeKestrel(s); });
        app_p_ = office_->read([&](Connection& c) { return Q::defaultProject(c, company_.id)->id; });
        site_ = office_->call(
            [&](OfficeService& s) { return s.createProject(company_.id, "Site", std::nullopt, std::nullopt, "").id; });
        auto people = office_->read([&](Connection& c) { return Q::employees(c, company_.id, false); });
        for (const auto& e : people)
            if (e.name == "Iris Chen") iris_ = e.id;
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        services.timers = std::make_shared<ManualUiTimers>();
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 2 && app_->currentProject(); }));
        ASSERT_EQ(app_->currentProject()->id, app_p_);
    }

    // An open item from Iris created `minute` minutes into the day, in `project` ("" for
    // none), waiting on nobody but the CEO.
    std::string item(const std::string& title, InboxKind kind, int minute, const std::string& project = "app") {
        InboxItem i;
        i.id = "inbox-" + std::to_string(++made_);
        i.companyId = company_.id;
        i.number = made_;
        i.kind = kind;
        i.fromEmployeeId = iris_;
        i.title = title;
        i.bodyMD = "Body of " + title;
        i.createdAt = fromMillis(1'767'225'600'000 + int64_t{minute} * 60'000);
        if (!project.empty()) i.projectId = project == "app" ? app_p_ : site_;
        office_->write([&](Connection& c) {
            c.insert(i);
            if (project.empty()) c.execute("UPDATE inbox_item SET projectId = NULL WHERE id = ?", dbArgs(i.id));
        });
        return i.id;
    }
    void answer(const std::string& id) {
        office_->call([&](OfficeService& s) { s.respond(id, InboxDecision::answer("Yes"), Caller::human()); });
    }
    bool read(const std::string& id) {
        return office_->read([&](Connection& c) {
            auto i = c.fetchOne<InboxItem>("SELECT * FROM inbox_item WHERE id = ?", dbArgs(id));
            return i && i->readAt.has_value();
        });
    }
    std::optional<std::string> selection() const { return page_->selection(); }
    Ids rowIds() const {
        Ids out;
        for (const auto& r : page_->rowItems()) out.push_back(r.id);
        return out;
    }
    void makePage(double width) {
        app_->navigation().navigate(Route::page(Route::Kind::inbox));
        page_ = std::make_unique<InboxModel>(app_.get(), office_.get());
        page_->setWidth(width);
        page_->appear();
    }
    void waitOpen(size_t n) {
        ASSERT_TRUE(waitUntil([&] { return app_->projectInbox().size() == n; })) << app_->projectInbox().size();
    }

    TempDir dir_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    std::string app_p_, site_, iris_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
    std::unique_ptr<InboxModel> page_;
    int made_ = 0;
};

TEST_F(InboxModelTest, AnAnsweredItemHandsTheSelectionOnAndShownItemsAreReadOnce) {
    auto a = item("First question here", InboxKind::question, 1);
    auto b = item("Second question here", InboxKind::question, 2);
    auto c = item("Third question here", InboxKind::question, 3);
    auto report = item("Weekly report", InboxKind::report, 4);
    waitOpen(4);
    makePage(1000);
    ASSERT_TRUE(page_->sideBySide());
    EXPECT_EQ(rowIds(), (Ids{a, b, c, report}));
    EXPECT_EQ(page_->subtitle(), "3 decisions waiting on you");
    EXPECT_EQ(page_->openCount(), 4);
    QSignalSpy resets(page_->rows(), &QAbstractItemModel::modelReset);

    // Side by side, the first item is shown at once and so read; the others are not.
    EXPECT_EQ(selection(), a);
    ASSERT_TRUE(waitUntil([&] { return read(a); }));
    EXPECT_FALSE(read(b));

    page_->open(b);
    ASSERT_TRUE(waitUntil([&] { return read(b); }));
    ASSERT_TRUE(waitUntil([&] { return !page_->rowItems()[1].unread; }));

    answer(b);
    ASSERT_TRUE(waitUntil([&] { return rowIds() == Ids{a, c, report}; }));
    EXPECT_EQ(selection(), c);
    EXPECT_FALSE(page_->picked());
    ASSERT_TRUE(waitUntil([&] { return read(c); }));

    // The last of "Needs you" answered: the list goes on with the report below it.
    answer(c);
    ASSERT_TRUE(waitUntil([&] { return rowIds() == Ids{a, report}; }));
    EXPECT_EQ(selection(), report);
    answer(report);
    answer(a);
    ASSERT_TRUE(waitUntil([&] { return rowIds().empty(); }));
    EXPECT_EQ(selection(), std::nullopt);
    EXPECT_EQ(page_->subtitle(), "All caught up");

    // Items arriving with nothing selected stay unselected until the CEO picks one.
    auto late = item("Arrived later on", InboxKind::approval, 9);
    ASSERT_TRUE(waitUntil([&] { return rowIds() == Ids{late}; }));
    EXPECT_EQ(selection(), std::nullopt);
    EXPECT_EQ(page_->move(1), 0);
    EXPECT_EQ(selection(), late);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(InboxModelTest, AReadMarkTheOfficeCannotStoreIsToldAndAskedAgainWhenShownAgain) {
    auto a = item("First question here", InboxKind::question, 1);
    auto b = item("Second question here", InboxKind::question, 2);
    waitOpen(2);
    office_->write([](Connection& c) {
        c.exec("CREATE TRIGGER refuse_read BEFORE UPDATE ON inbox_item BEGIN SELECT RAISE(ABORT, 'the disk is "
               "full'); END");
    });
    makePage(1000);
    EXPECT_EQ(selection(), a);
    ASSERT_TRUE(waitUntil([&] { return !office_->reports.empty(); }));
    EXPECT_NE(office_->reports[0].find("the disk is full"), std::string::npos) << office_->reports[0];
    EXPECT_FALSE(read(a));

    office_->write([](Connection& c) { c.exec("DROP TRIGGER refuse_read"); });
    page_->open(b);
    page_->open(a);
    ASSERT_TRUE(waitUntil([&] { return read(a) && read(b); }));
    EXPECT_EQ(office_->reports.size(), 1u);
}

TEST_F(InboxModelTest, NarrowListMarksNothingReadUntilTheItemIsReadOrThePageWidens) {
    auto a = item("First question here", InboxKind::question, 1);
    auto b = item("Second question here", InboxKind::approval, 2);
    auto c = item("Third question here", InboxKind::escalation, 3);
    waitOpen(3);
    makePage(699);
    ASSERT_FALSE(page_->sideBySide());
    EXPECT_EQ(selection(), a);
    EXPECT_EQ(page_->move(1), 1);
    EXPECT_FALSE(page_->readingShown());

    // Return reads the selected item: the reading view opens and marks it.
    EXPECT_TRUE(page_->returnPressed());
    EXPECT_TRUE(page_->readingShown());
    EXPECT_EQ(page_->counter(), "2 of 3");
    ASSERT_TRUE(waitUntil([&] { return read(b); }));
    page_->step(1);
    EXPECT_EQ(selection(), c);
    EXPECT_FALSE(page_->canStepForward());
    ASSERT_TRUE(waitUntil([&] { return read(c); }));
    page_->close();
    EXPECT_FALSE(page_->readingShown());
    EXPECT_FALSE(read(a));

    // The list's own move does not read; widening the page shows and reads it.
    page_->move(-1);
    page_->move(-1);
    EXPECT_EQ(selection(), a);
    ASSERT_TRUE(waitUntil([&] { return app_->projectInbox().size() == 3; }));
    EXPECT_FALSE(read(a));
    page_->setWidth(700);
    EXPECT_TRUE(page_->sideBySide());
    EXPECT_FALSE(page_->returnPressed());
    ASSERT_TRUE(waitUntil([&] { return read(a); }));
    // Narrow again: the CEO picked it, so it is read on.
    page_->setWidth(500);
    EXPECT_TRUE(page_->readingShown());

    // The shown item answered: back to the list, which takes the keys, the next selected.
    QSignalSpy focus(page_.get(), &InboxModel::focusListRequested);
    answer(a);
    ASSERT_TRUE(waitUntil([&] { return page_->rowItems().size() == 2; }));
    EXPECT_FALSE(page_->readingShown());
    EXPECT_EQ(focus.count(), 1);
    EXPECT_EQ(selection(), b);
    // Not picked any more: narrowing does not open the reading view by itself.
    page_->setWidth(1000);
    page_->setWidth(600);
    EXPECT_FALSE(page_->readingShown());
}

TEST_F(InboxModelTest, TabsAndRequestsFromElsewhere) {
    auto mine = item("A question of this project", InboxKind::question, 1);
    auto shared = item("A report without a project", InboxKind::report, 2, "");
    auto site = item("A question of the site project", InboxKind::question, 3, "site");
    auto doneHere = item("Answered here already", InboxKind::question, 4);
    auto doneThere = item("Answered on the site", InboxKind::question, 5, "site");
    auto doneShared = item("Answered without a project", InboxKind::approval, 6, "");
    waitOpen(4);
    answer(doneHere);
    answer(doneShared);
    answer(doneThere);
    waitOpen(2);
    makePage(1000);
    EXPECT_EQ(rowIds(), (Ids{mine, shared}));

    // Once the resolved items are there, the Resolved tab starts from its first one.
    page_->setTab(InboxModel::Tab::resolved);
    ASSERT_TRUE(waitUntil([&] { return rowIds().size() == 2; }));
    page_->setTab(InboxModel::Tab::open);
    page_->setTab(InboxModel::Tab::resolved);
    EXPECT_EQ(rowIds(), (Ids{doneShared, doneHere}));
    EXPECT_EQ(page_->rowItems()[0].detail, "Answered");
    EXPECT_EQ(selection(), doneShared);
    EXPECT_EQ(page_->sectionCounts().value("Resolved").toInt(), 2);

    // A request for an item of another project waits; one for a listed item switches back
    // to the Open tab and selects it.
    app_->navigation().setInboxFocus(site);
    EXPECT_EQ(page_->tab(), "Open");
    EXPECT_EQ(selection(), mine);
    EXPECT_EQ(app_->navigation().inboxFocus(), site);
    page_->setTab(InboxModel::Tab::resolved);
    page_->setWidth(600);
    app_->navigation().setInboxFocus(shared);
    EXPECT_EQ(page_->tab(), "Open");
    EXPECT_EQ(selection(), shared);
    EXPECT_TRUE(page_->readingShown());
    EXPECT_EQ(app_->navigation().inboxFocus(), std::nullopt);

    // A tab change leaves the reading view and starts from the first item.
    page_->setTab(InboxModel::Tab::resolved);
    EXPECT_FALSE(page_->readingShown());
    page_->setTab(InboxModel::Tab::open);
    EXPECT_EQ(selection(), mine);
    EXPECT_FALSE(page_->picked());

    // Another project in view: its own open and resolved items.
    app_->selectProject(site_);
    ASSERT_TRUE(waitUntil([&] { return rowIds() == Ids{site, shared}; }));
    page_->setTab(InboxModel::Tab::resolved);
    // (Answered within the same moment, their order is the store's tie-break.)
    auto sorted = [](Ids ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    ASSERT_TRUE(waitUntil([&] { return sorted(rowIds()) == sorted(Ids{doneThere, doneShared}); }))
        << ::testing::PrintToString(rowIds());
}

} // namespace
} // namespace didid::test
