// The routines page's models over the fake office (a real database file, no engine): the
// cards and follow-up rows from the snapshot, kept by id; the editor opened on a template,
// saved through the office, and a refused save keeping the sheet and what was typed; the
// rows' writes; whom a routine wakes; the "now" of a coming date.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/ids/IDGen.h"
#include "core/query/Q.h"
#include "core/model/RoutineSchedule.h"
#include "core/query/QInterface.h"
#include "ui/views/ViewValues.h"
#include "ui/routines/RoutineEditor.h"
#include "ui/routines/RoutinesPage.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Sets up a workspace over the fake office, with the app model and the page on top. Writes go to
// the database and reach the page later through a new snapshot, so the tests wait for the page to
// show a change instead of checking it straight after the write.
class RoutinesPage : public ::testing::Test {
protected:
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([&](OfficeService& s) { return makeKestrel(s); });
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        services.timers = std::make_shared<ManualUiTimers>();
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        // The snapshot arrives some time after the workspace is entered. Iris can be looked up
        // once both employees are in it; if they do not come, the fatal assertion keeps the test
        // body from running.
        ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 2; }));
        for (const auto& e : app_->snap().employees)
            if (e.name == "Iris Chen") iris_ = e;
        page_ = std::make_unique<RoutinesPageModel>(app_.get(), office_.get());
    }

    // Inserts the row directly, past the editor and its checks, so schedules that the editor would
    // refuse can be stored too. The returned copy does not follow later changes; use row() to see
    // the current state.
    Routine stored(const std::string& name, const std::string& cron, bool oneShot = false,
                   const std::string& zone = "UTC") {
        Routine::Init init;
        init.id = IDGen::make(std::chrono::system_clock::now());
        init.companyId = company_.id;
        init.employeeId = iris_.id;
        init.name = name;
        init.kind = RoutineKind::report;
        init.cron = cron;
        init.promptTemplate = "Do it.";
        init.timezone = zone;
        init.oneShot = oneShot;
        Routine r = Routine::make(init);
        office_->write([&](Connection& c) { c.insert(r); });
        return r;
    }
    // Points into the page's own list, so look the card up again after the rows have changed. Null
    // when no card has that name.
    const RoutineCardItem* card(const std::string& name) {
        for (const auto& c : page_->cards())
            if (c.name.toStdString() == name) return &c;
        return nullptr;
    }
    // Reads the database and not the page, so a test can tell what was stored from what is shown.
    // Empty once the row is deleted.
    std::optional<Routine> row(const std::string& id) {
        return office_->read([&](Connection& c) { return Q::byId<Routine>(c, id); });
    }

    // Order matters on teardown, since members go in reverse. The page holds plain pointers to the
    // app model and the office and must go first; the app model refers to the settings, whose file
    // lies in the directory declared at the top.
    TempDir dir_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    Employee iris_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
    std::unique_ptr<RoutinesPageModel> page_;
};

TEST_F(RoutinesPage, CardsAndFollowUpsFollowTheStoredRowsById) {
    // A new workspace starts with its chief of staff's daily brief.
    ASSERT_TRUE(waitUntil([&] { return page_->cards().size() == 1; }));
    EXPECT_EQ(page_->cards()[0].name, QStringLiteral("Daily brief"));
    EXPECT_TRUE(page_->canCreate());
    EXPECT_EQ(page_->menuHelp(), QStringLiteral("Create a routine from a template"));

    // Two recurring and two one-shot routines. With the daily brief this makes three cards and two
    // follow-up rows.
    auto retro = stored("Retro", "0 16 * * 5");
    auto broken = stored("Broken", "not a schedule");
    auto later = stored("Later", "@daily", true);
    auto soon = stored("Soon", "@daily", true);
    // Run times are set by hand, as no engine is there to do it. Each row is read again inside the
    // same write, so the update starts from what is stored.
    office_->write([&](Connection& c) {
        Timestamp now = systemClock().now();
        auto r = *Q::byId<Routine>(c, retro.id);
        r.nextRunAt = now + std::chrono::hours(3);
        r.lastRunAt = now - std::chrono::hours(2);
        r.lastStatus = "fired";
        c.update(r);
        auto l = *Q::byId<Routine>(c, later.id);
        l.nextRunAt = now + std::chrono::hours(5);
        c.update(l);
        auto s = *Q::byId<Routine>(c, soon.id);
        s.nextRunAt = now + std::chrono::seconds(20);
        c.update(s);
    });
    // The row counts alone would not do: a snapshot taken between the inserts and this update
    // already has all the rows, but no last run for Retro.
    ASSERT_TRUE(waitUntil([&] { return page_->cards().size() == 3 && page_->followUpRows().size() == 2 && card("Retro")->lastText != "";
    }));
    const auto* r = card("Retro");
    EXPECT_EQ(r->kindLabel, QStringLiteral("Report"));
    EXPECT_TRUE(r->nextText.startsWith("Next: ")) << r->nextText.toStdString();
    EXPECT_NE(r->nextText, QStringLiteral("Next: now"));
    EXPECT_TRUE(r->lastText.startsWith("Last: ") && r->lastText.endsWith(QStringLiteral(" \u00b7 fired")))
        << r->lastText.toStdString();
    EXPECT_EQ(r->scheduleTip, QStringLiteral("cron: 0 16 * * 5 (UTC)"));
    EXPECT_EQ(r->target.kind, QStringLiteral("person"));
    EXPECT_EQ(r->target.employeeId.toStdString(), iris_.id);
    EXPECT_EQ(card("Broken")->nextText,
              QStringLiteral("Broken: Not a valid cron expression (5 fields: minute hour day month weekday)"));
    EXPECT_EQ(card("Broken")->lastText, QString());
    EXPECT_EQ(r->problem, QString());
    // Soon was stored after Later but is due first, in 20 seconds against five hours. Twenty
    // seconds also falls within the span that reads as "now".
    EXPECT_EQ(page_->followUpRows()[0].name, QStringLiteral("Soon"));
    EXPECT_EQ(page_->followUpRows()[0].when, QStringLiteral("now"));
    EXPECT_EQ(page_->followUpRows()[1].name, QStringLiteral("Later"));

    // Pausing changes the card in place: no reset, the same row.
    QSignalSpy resets(page_->routinesModel(), &QAbstractItemModel::modelReset);
    // Both spies must be in place before the write, or a reset caused by it would go uncounted.
    QSignalSpy removed(page_->routinesModel(), &QAbstractItemModel::rowsRemoved);
    page_->setEnabled(QString::fromStdString(retro.id), false);
    ASSERT_TRUE(waitUntil([&] { return card("Retro") && card("Retro")->nextText == QStringLiteral("Paused"); }));
    EXPECT_FALSE(card("Retro")->enabled);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_FALSE(row(retro.id)->enabled);
    // Pausing touches the enabled flag and leaves the record of the last run as it was.
    EXPECT_EQ(row(retro.id)->lastStatus, "fired");

    // The routine is paused at this point, and running it by hand still reaches the office. The
    // exact comparison also shows that pausing left no entry in the list of actions.
    page_->runNow(QString::fromStdString(retro.id));
    ASSERT_TRUE(waitUntil([&] { return office_->actions() == std::vector<std::string>{"run " + retro.id}; }));

    page_->cancelFollowUp(QString::fromStdString(soon.id));
    ASSERT_TRUE(waitUntil([&] { return page_->followUpRows().size() == 1; }));
    // Cancelling a follow-up deletes its row; it is not merely switched off.
    EXPECT_FALSE(row(soon.id));
    EXPECT_EQ(page_->deleteTitle(QString::fromStdString(broken.id)), QStringLiteral("Delete \u201cBroken\u201d?"));
    page_->remove(QString::fromStdString(broken.id));
    ASSERT_TRUE(waitUntil([&] { return page_->cards().size() == 2; }));
    EXPECT_FALSE(row(broken.id));
    // None of the writes above was refused, as a refusal would have left a report.
    EXPECT_TRUE(office_->reports.empty());
}

// A stored schedule that cannot be read (older data) shows as broken with why, paused or
// not; one that reads but never comes due is not broken.
TEST_F(RoutinesPage, ASchedulePastReadingShowsAsBrokenWithWhy) {
    // An empty problem marks a schedule that can be read. The Leap case asks for 30 February,
    // which parses but has no date, so its card shows a dash for the next run instead of an error.
    struct Case {
        std::string name, cron, zone;
        bool paused;
        QString problem;
    } cases[] = {
        {"Bad minute", "75 * * * *", "UTC", false, QString::fromUtf8(invalidCronText.data(), invalidCronText.size())},
        {"Paused bad", "0 9 * *", "UTC", true, QString::fromUtf8(invalidCronText.data(), invalidCronText.size())},
        {"Mars", "0 9 * * *", "Mars/Olympus_Mons", false, QStringLiteral("Unknown time zone \u201cMars/Olympus_Mons\u201d")},
        {"No zone", "@daily", "", false, QStringLiteral("Unknown time zone \u201c\u201d")},
        {"Leap", "0 0 30 2 *", "UTC", false, QString()},
    };
    for (const auto& c : cases) {
        auto r = stored(c.name, c.cron, false, c.zone);
        if (c.paused) office_->write([&](Connection& db) {
            r.enabled = false;
            db.update(r);
        });
    }
    // One more than the cases, for the daily brief. Inserting and pausing "Paused bad" are two
    // separate writes, so a snapshot may show it still enabled; the second condition waits for the
    // later one.
    ASSERT_TRUE(waitUntil([&] { return page_->cards().size() == 1 + std::size(cases) && !card("Paused bad")->enabled; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* k = card(c.name);
        EXPECT_EQ(k->problem, c.problem);
        // The paused case expects "Broken: " as well, so a problem takes precedence over the
        // "Paused" text.
        EXPECT_EQ(k->nextText, c.problem.isEmpty() ? QStringLiteral("Next: \u2014") : QStringLiteral("Broken: ") + c.problem);
    }
}

// Follows one draft through three saves: stopped by its own check, refused by the office, then
// accepted. Nothing is typed again between them beyond what each step changes.
TEST_F(RoutinesPage, TemplateSavedThroughTheEditorAndARefusalKeepsTheSheet) {
    auto* editor = page_->editor();
    page_->startTemplate("retro");
    ASSERT_TRUE(editor->isOpen());
    EXPECT_EQ(editor->title(), QStringLiteral("New routine"));
    EXPECT_EQ(editor->primaryLabel(), QStringLiteral("Create routine"));
    EXPECT_EQ(editor->preset(), QStringLiteral("Weekly"));
    EXPECT_EQ(editor->weekday(), 5);
    EXPECT_EQ(editor->hour(), 16);
    EXPECT_TRUE(editor->createsTask());
    EXPECT_TRUE(editor->valid());
    EXPECT_TRUE(editor->previewValid());
    EXPECT_TRUE(editor->previewNext().startsWith("next ")) << editor->previewNext().toStdString();

    // A schedule that does not parse: the draft is invalid and save writes nothing.
    editor->setPreset("Custom");
    editor->setCustomCron("0 9 * *");
    EXPECT_FALSE(editor->valid());
    EXPECT_FALSE(editor->previewValid());
    editor->save();
    EXPECT_TRUE(editor->isOpen());
    // Going back to Weekly makes the draft valid again, because Friday 16:00 stayed in its fields
    // while the custom text was in use.
    editor->setPreset("Weekly");

    // The employee is let go meanwhile: the office refuses, the sheet stays with the edits.
    editor->setEmployeeId(QString::fromStdString(iris_.id));
    editor->setName("  Friday retro  ");
    // Goes straight to the office, behind the open editor's back, so the draft still names an
    // employee who has left.
    office_->call([&](OfficeService& s) { s.fire(iris_.id, Caller::human()); return 0; });
    editor->save();
    // The refusal comes back after save() has returned. Waiting for the report and for saving to
    // end makes sure that the checks below see the settled sheet.
    ASSERT_TRUE(waitUntil([&] { return !office_->reports.empty() && !editor->saving(); }));
    EXPECT_TRUE(editor->isOpen());
    // The blanks are still there: trimming is done on the record that is stored, not on what the
    // user typed.
    EXPECT_EQ(editor->name(), QStringLiteral("  Friday retro  "));
    EXPECT_EQ(editor->customCron(), QStringLiteral("0 9 * *"));
    // The one routine is the daily brief, so the refused save left no row.
    EXPECT_EQ(office_->read([&](Connection& c) { return Q::companyRoutines(c, company_.id); }).size(), 1u);

    // Someone still here: stored, trimmed, and the sheet closes.
    ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 1; }));
    // The wait above matters here: until the snapshot drops Iris, the first employee could still
    // be her.
    editor->setEmployeeId(QString::fromStdString(app_->snap().employees.front().id));
    editor->save();
    ASSERT_TRUE(waitUntil([&] { return !editor->isOpen(); }));
    auto routines = office_->read([&](Connection& c) { return Q::companyRoutines(c, company_.id); });
    ASSERT_EQ(routines.size(), 2u);
    // Puts the new routine first, so the checks do not depend on the order in which the query
    // returns the two.
    if (routines[0].name == "Daily brief") std::swap(routines[0], routines[1]);
    EXPECT_EQ(routines[0].name, "Friday retro");
    // Built from the weekly fields. The unreadable "0 9 * *" still held as custom text plays no
    // part while the preset is Weekly.
    EXPECT_EQ(routines[0].cron, "0 16 * * 5");
    EXPECT_EQ(routines[0].taskTitleTemplate, "Weekly retro \u2014 {date}");
    // The next run is already worked out when the routine is saved, with no engine running.
    EXPECT_TRUE(routines[0].nextRunAt);
    // The database read above can be ahead of the page, so wait for the card before opening the
    // routine from the page.
    ASSERT_TRUE(waitUntil([&] { return card("Friday retro"); }));
    EXPECT_TRUE(card("Friday retro")->createsTask);

    // Editing opens on the stored routine.
    page_->edit(QString::fromStdString(routines[0].id));
    EXPECT_EQ(editor->title(), QStringLiteral("Edit routine"));
    EXPECT_EQ(editor->primaryLabel(), QStringLiteral("Save"));
    EXPECT_EQ(editor->draftId().toStdString(), routines[0].id);
}

// The order of choice is the routine's employee, then its department if the snapshot still has it,
// then the chief of staff, and with none of these a plain text label. The first case names both an
// employee and a department, and the employee wins.
TEST(RoutineTargetTest, WhomARoutineWakes) {
    CompanySnapshot snap;
    Company c;
    c.chiefOfStaffId = "cos";
    Department d;
    d.id = "d1";
    d.name = "Design";
    d.icon = "paintbrush";
    snap.departments = {d};
    struct Case {
        const char* what;
        std::optional<std::string> employee, department;
        bool chief;
        RoutineTargetView expected;
    };
    const Case cases[] = {
        {"employee", "e1", "d1", true, {"person", "e1", "", ""}},
        {"department", std::nullopt, "d1", true, {"department", "", "Design", "paintbrush"}},
        {"department gone", std::nullopt, "gone", true, {"person", "cos", "", ""}},
        {"nobody", std::nullopt, std::nullopt, true, {"person", "cos", "", ""}},
        {"no chief", std::nullopt, "gone", false, {"text", "", "Chief of Staff", ""}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Routine r;
        r.employeeId = k.employee;
        r.departmentId = k.department;
        // Copied anew for each case, so a chief of staff removed in one does not stay removed in
        // the next.
        snap.company = c;
        if (!k.chief) snap.company->chiefOfStaffId.reset();
        EXPECT_EQ(routineTarget(r, snap), k.expected);
    }
}

// The span is open at both ends and covers past and future alike: 44 seconds either way reads
// "now", 45 does not. Beyond it the text is the same as relativeTime() gives.
TEST(RoutineTargetTest, UpcomingSaysNowWithinFortyFiveSeconds) {
    Timestamp now = fromMillis(1'767'225'600'000);
    for (int s : {-44, -30, 0, 30, 44}) EXPECT_EQ(upcomingText(now + std::chrono::seconds(s), now, "en_US"), "now") << s;
    for (int s : {-45, 45, 3600}) EXPECT_NE(upcomingText(now + std::chrono::seconds(s), now, "en_US"), "now") << s;
    EXPECT_EQ(upcomingText(now + std::chrono::hours(2), now, "en_US"), relativeTime(now + std::chrono::hours(2), now, "en_US"));
}

} // namespace
} // namespace didid::test
