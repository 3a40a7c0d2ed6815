// The board's quick-add card model over the fake office (a real database file): a created
// task carries the card's column, assignee, files and the project in view and empties the
// title and the files; a refused one keeps all of it; a second Return while the first task
// is stored creates nothing; only new local files are added, in their order.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "core/query/QInterface.h"
#include "ui/app/AppModel.h"
#include "ui/board/QuickAdd.h"
#include "ui/model/AppSettings.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace didid::test {
namespace {

// Kestrel with Nora and Iris, its project "App" in view, and a card in the Backlog column.
class QuickAddModelTest : public ::testing::Test {
protected:
    // The company and its ids come from the office first. The app model then enters that
    // workspace, and the card is built only once both employees and a current project are visible
    // in it.
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([](OfficeService& s) { return makeKestrel(s); });
        project_ = office_->read([&](Connection& c) { return Q::defaultProject(c, company_.id)->id; });
        auto people = office_->read([&](Connection& c) { return Q::employees(c, company_.id, false); });
        // Whoever is not Iris Chen is taken for Nora, which works only because the company has
        // exactly two employees.
        for (const auto& e : people) (e.name == "Iris Chen" ? iris_ : nora_) = e.id;
        // The settings live in the test's own directory, so runs share nothing with each other or
        // with the user's settings.
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        services.timers = std::make_shared<ManualUiTimers>();
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 2 && app_->currentProject(); }));
        card_ = std::make_unique<QuickAddModel>(app_.get());
        card_->setStatus("backlog");
    }

    // Writes a real file with its own name as content and returns the full path. The QFile closes
    // at the end of the scope, so the content is on disk before the path is used by a caller.
    QString file(const char* name) {
        auto path = dir_.path() / name;
        QFile f(QString::fromStdString(path.string()));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
        return QString::fromStdString(path.string());
    }
    // Reads the database rather than the app's snapshot, so the result does not depend on when the
    // snapshot catches up.
    std::vector<WorkTask> stored() {
        return office_->read([&](Connection& c) { return Q::companyTasks(c, company_.id); });
    }
    // Takes one field from each row and keeps the row order. A row without the field gives an
    // empty string, so a misspelt field shows up as a mismatch.
    static std::vector<std::string> names(const QVariantList& rows, const char* field) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.toMap().value(field).toString().toStdString());
        return out;
    }

    // Members are destroyed in reverse order: the card before the app model it points to, that
    // before the settings it was given, and the directory last.
    TempDir dir_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    std::string project_, iris_, nora_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
    std::unique_ptr<QuickAddModel> card_;
};

TEST_F(QuickAddModelTest, ReturnCreatesInTheColumnAndEmptiesTitleAndFilesButKeepsTheAssignee) {
    EXPECT_EQ(card_->assigneeName().toStdString(), "Unassigned");
    EXPECT_EQ(names(card_->employees(), "id"), (std::vector<std::string>{nora_, iris_}));

    // Blank titles create nothing and keep their text.
    for (const char* blank : {"", "   ", " \t \n ", "\u3000\n"}) {
        // U+3000 is the ideographic space. It is outside ASCII, so a check for ASCII blanks alone
        // would let that title through.
        card_->setTitle(QString::fromUtf8(blank));
        EXPECT_FALSE(card_->canCreate()) << blank;
        card_->create();
        // A blank title must not even start a create; otherwise creating() would be true here.
        EXPECT_FALSE(card_->creating()) << blank;
        EXPECT_EQ(card_->title().toStdString(), blank);
    }

    card_->setAssigneeId(QString::fromStdString(iris_));
    EXPECT_EQ(card_->assigneeName().toStdString(), "Iris Chen");
    ASSERT_TRUE(card_->addUrls({QUrl::fromLocalFile(file("spec.md")), QUrl::fromLocalFile(file("logo.png"))}));
    // The outer blanks and the last line break are trimmed, while the inner line break stays: the
    // stored title is "Write tests", a line break, "for the board".
    card_->setTitle("  Write tests\nfor the board \n");
    QSignalSpy created(card_.get(), &QuickAddModel::created);
    QSignalSpy attempted(card_.get(), &QuickAddModel::attempted);
    card_->create();
    // Waits for both conditions because a create() is ignored while creating() is still true, and
    // another one follows below.
    ASSERT_TRUE(waitUntil([&] { return created.count() == 1 && !card_->creating(); }));
    EXPECT_EQ(attempted.count(), 1);
    auto tasks = stored();
    ASSERT_EQ(tasks.size(), 1u);
    const WorkTask& first = tasks[0];
    // The signal's first argument is the id of the stored task.
    EXPECT_EQ(created.at(0).at(0).toString().toStdString(), first.id);
    EXPECT_EQ(first.title, "Write tests\nfor the board");
    EXPECT_EQ(first.status, TaskStatus::backlog);
    // Nothing was set on the card for this value or for the description, labels, due date and
    // parent below; these are what a quick add leaves in them.
    EXPECT_EQ(first.priority, 2);
    EXPECT_EQ(first.assigneeId, iris_);
    EXPECT_EQ(first.projectId, project_);
    EXPECT_TRUE(first.descriptionMD.empty());
    EXPECT_TRUE(first.labels.empty());
    EXPECT_FALSE(first.dueAt);
    EXPECT_FALSE(first.parentTaskId);
    ASSERT_EQ(first.attachments.size(), 2u);
    // Only the file name is searched for, so the test does not fix the folder or form of the
    // stored path. The indexes do fix the order in which the files were added.
    EXPECT_NE(first.attachments[0].find("spec.md"), std::string::npos);
    EXPECT_NE(first.attachments[1].find("logo.png"), std::string::npos);
    EXPECT_TRUE(card_->title().isEmpty());
    EXPECT_TRUE(card_->files().isEmpty());
    EXPECT_EQ(card_->assigneeId().toStdString(), iris_);
    EXPECT_TRUE(office_->reports.empty());

    // The next one goes to the same assignee, without the first one's files.
    card_->setTitle("Review the board");
    card_->create();
    ASSERT_TRUE(waitUntil([&] { return created.count() == 2 && !card_->creating(); }));
    tasks = stored();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[1].title, "Review the board");
    EXPECT_EQ(tasks[1].assigneeId, iris_);
    EXPECT_EQ(tasks[1].status, TaskStatus::backlog);
    EXPECT_TRUE(tasks[1].attachments.empty());
    // The later task gets the greater sort key, so sorting by it keeps the order of creation.
    EXPECT_GT(tasks[1].sortKey, tasks[0].sortKey);
}

TEST_F(QuickAddModelTest, ARefusedCreateKeepsTitleAssigneeAndFilesAndTellsTheCeo) {
    card_->setAssigneeId(QString::fromStdString(iris_));
    ASSERT_TRUE(card_->addUrls({QUrl::fromLocalFile(file("notes.txt"))}));
    card_->setTitle("Ship the beta");
    // Iris leaves meanwhile: the label falls back while the choice stays.
    office_->call([&](OfficeService& s) {
        s.fire(iris_, Caller::human());
        return 0;
    });
    // The card hears of the departure only when the app model has caught up, so the fallen-back
    // label can be checked only after this wait.
    ASSERT_TRUE(waitUntil([&] { return !card_->assigneeKnown(); }));
    EXPECT_EQ(card_->assigneeName().toStdString(), "Unassigned");
    EXPECT_EQ(card_->assigneeId().toStdString(), iris_);

    QSignalSpy created(card_.get(), &QuickAddModel::created);
    QSignalSpy attempted(card_.get(), &QuickAddModel::attempted);
    card_->create();
    // attempted() is emitted for a refused create as well as for a successful one, so it marks the
    // end here, where created() never comes.
    ASSERT_TRUE(waitUntil([&] { return attempted.count() == 1; }));
    EXPECT_EQ(created.count(), 0);
    // The whole list is compared: exactly one report, naming the id that was refused.
    EXPECT_EQ(office_->reports, std::vector<std::string>{"No active employee " + iris_ + "."});
    EXPECT_EQ(card_->title().toStdString(), "Ship the beta");
    EXPECT_EQ(card_->assigneeId().toStdString(), iris_);
    ASSERT_EQ(card_->files().size(), 1);
    // The refusal must also end the creating state, or the retry below would be blocked.
    EXPECT_TRUE(card_->canCreate());
    EXPECT_TRUE(stored().empty());

    // Unassigned, the same content goes through.
    card_->setAssigneeId("");
    card_->create();
    ASSERT_TRUE(waitUntil([&] { return created.count() == 1; }));
    ASSERT_EQ(stored().size(), 1u);
    // Expects an optional without a value, not one that holds an empty id.
    EXPECT_FALSE(stored()[0].assigneeId);
}

TEST_F(QuickAddModelTest, ASecondReturnWhileTheFirstTaskIsStoredCreatesNothing) {
    // The database's writer is held until the test lets go.
    HeldWriter writer(office_->database());

    QSignalSpy created(card_.get(), &QuickAddModel::created);
    card_->setTitle("Write release notes");
    card_->create();
    EXPECT_TRUE(card_->creating());
    EXPECT_FALSE(card_->canCreate());
    // With the writer held, the first create cannot finish, so both of these calls are certain to
    // come while it is under way.
    card_->create();
    card_->create();
    // Typed while the first one is stored: kept for the next one.
    card_->setTitle("Plan the launch");
    writer.release();
    ASSERT_TRUE(waitUntil([&] { return created.count() == 1 && !card_->creating(); }));
    // The extra calls were dropped, not queued: one task is stored even after creating() has gone
    // back to false.
    EXPECT_EQ(stored().size(), 1u);
    // Unlike in the first test, success does not empty the title, because it was changed while the
    // task was being stored.
    EXPECT_EQ(card_->title().toStdString(), "Plan the launch");
}

TEST_F(QuickAddModelTest, OnlyNewLocalFilesAreAddedInTheirOrder) {
    QString a = file("a.txt"), b = file("b.txt"), c = file("c.txt");
    QString folder = QString::fromStdString(dir_.path().string());
    QUrl web("https://example.com/a.txt");
    struct Case {
        const char* name;
        QList<QUrl> urls;
        // True when at least one URL was added, even if others in the same drop were refused.
        bool accepted;
        // The whole list after the case, not just what it added, because the cases share one card
        // and build on each other.
        QStringList after;
    } cases[] = {
        {"a web link", {web}, false, {}},
        {"nothing", {}, false, {}},
        {"one file", {QUrl::fromLocalFile(a)}, true, {a}},
        {"the same file again", {QUrl::fromLocalFile(a)}, false, {a}},
        {"a mix", {web, QUrl::fromLocalFile(c), QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}, true, {a, c, b}},
        {"twice in one drop", {QUrl::fromLocalFile(folder + "/"), QUrl::fromLocalFile(folder)}, true, {a, c, b, folder}},
    };
    // The order of the cases matters. The mix starts from a: the web link is refused, a is already
    // there, and c and b are appended, giving a, c, b. In the last case the folder with and
    // without its final slash counts as one entry, kept without the slash.
    for (const auto& k : cases) {
        EXPECT_EQ(card_->addUrls(k.urls), k.accepted) << k.name;
        EXPECT_EQ(card_->files(), k.after) << k.name;
    }
    // A row shows only the last part of the path, for the folder as well as for the files.
    EXPECT_EQ(names(card_->fileRows(), "name"),
              (std::vector<std::string>{"a.txt", "c.txt", "b.txt", dir_.path().filename().string()}));
    card_->removeFile(c);
    EXPECT_EQ(card_->files(), (QStringList{a, b, folder}));
    // Removing a path that is no longer in the list changes nothing.
    card_->removeFile(c);
    EXPECT_EQ(card_->files(), (QStringList{a, b, folder}));
}

} // namespace
} // namespace didid::test
