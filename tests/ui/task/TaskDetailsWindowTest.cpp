// The task page's meta line, details and attachments sections on an offscreen window over
// the demo workspace, driven by clicks and keys: the menus write what is chosen and the
// labels show what is stored, the labels field saves on Return and on leaving it and keeps
// the typing when the save fails, a dependency that would close a cycle is refused with a
// toast, and chosen files are attached and removed.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "core/query/Q.h"
#include "ui/app/PageContext.h"
#include "ui/design/TokensQml.h"
#include "ui/task/TaskAttachmentsModel.h"
#include "ui/task/TaskFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

namespace didid::test {
namespace {

// SetUp starts a fresh demo model for each test and enters a workspace with tasks; most tests then
// call host() to show one task. The helpers find items by objectName and send real mouse and key
// events, and the tests compare the label on screen, through text(), with the row in the database,
// through stored(). Writes finish later, so an expected change is awaited with waitUntil, while a
// test that expects no change drains the pending work first and then compares.
struct TaskDetailsWindow : didid::test::WindowTest {
    // Held by pointer so that TearDown can destroy it at a chosen point, after the scene and the
    // engine.
    std::unique_ptr<ModelHarness> h;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    // Borrowed from root, and replaced by each call of host().
    QQuickWindow* window = nullptr;
    // Addresses the page asked to open, recorded in order instead of being opened.
    std::vector<QUrl> opened;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        StartEnvironment env;
        env.seedDemo = "1";
        env.demoSeed = "7";
        env.skipOnboarding = "1";
        h = std::make_unique<ModelHarness>(ModelHarness::Options{.env = env});
        h->start();
        ASSERT_TRUE(waitUntil([&] { return !h->model().companies().empty(); }));
        // Enters the workspaces one after another and stays in the first whose tasks arrive within
        // three seconds. One without tasks costs the full three seconds before the next is tried.
        for (const auto& c : h->model().companies()) {
            h->model().enterWorkspace(c.id);
            if (waitUntil([&] { return !h->model().snap().tasks.empty(); }, std::chrono::seconds(3))) break;
        }
        ASSERT_FALSE(h->model().snap().tasks.empty());
        // The opener captures this fixture, so TearDown has to clear it before the fixture goes
        // away.
        TaskFilesPort::setOpener([this](const QUrl& url) { opened.push_back(url); });
        engine = std::make_unique<QQmlEngine>();
        page_context::install(*engine, &h->model());
        engine->addImportPath(QStringLiteral("qrc:/"));
        // Clears what starting up may have left, so that a toast seen later belongs to the test.
        dismissToasts();
    }

    // The scene goes first, then the engine, then the ports' callbacks, and the model last,
    // because the page is bound to the model for as long as it lives.
    void TearDown() override {
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
        TaskFilesPort::setChooser({});
        TaskFilesPort::setOpener({});
        h.reset();
    }

    AppModel& m() { return h->model(); }
    // The result refers into the current snapshot, which the next delivery replaces, so tests copy
    // it into a value. An unknown title records a failure and returns an empty task, which lets
    // the test run on without a bad reference.
    const WorkTask& byTitle(const std::string& title) {
        for (const auto& t : m().snap().tasks)
            if (t.title == title) return t;
        ADD_FAILURE() << "no task " << title;
        static WorkTask none;
        return none;
    }
    // Reads the database and not the snapshot, so it sees a write before the page does. The id
    // must exist, because the result is dereferenced unchecked.
    WorkTask stored(const std::string& id) {
        return *h->read([id](Connection& c) { return Q::byId<WorkTask>(c, id); });
    }
    void dismissToasts() {
        // Takes the front toast until none is left, which relies on dismissToast removing it
        // before it returns.
        while (!m().notices().toasts().empty())
            m().notices().dismissToast(QString::fromStdString(m().notices().toasts().front().id));
    }
    // Keeps just the toasts with the title of a refused action, so other notices do not disturb
    // the checks.
    std::vector<std::string> refusals() {
        std::vector<std::string> out;
        for (const auto& t : m().notices().toasts())
            if (t.title == "Couldn't do that") out.push_back(t.body);
        return out;
    }

    // The three parts of the overview for one task, in a window 520 wide.
    void host(const std::string& taskId) {
        // Drops the previous window first, so a test can host a second task. Item pointers taken
        // from the earlier window are invalid from here on.
        root.reset();
        QQmlComponent component(engine.get());
        // The "elsewhere" strip fills the bottom 40 of the 720 pixels and gives tests a place to
        // click outside the sections.
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { id: win; width: 520; height: 720; visible: true; color: ThemePalette.current.windowBackground\n"
                          "  property string taskId\n"
                          "  Item { objectName: \"elsewhere\"; width: 520; height: 40; y: 680 }\n"
                          "  Column { x: 10; width: 500; spacing: 16\n"
                          "    TaskMetaLine { taskId: win.taskId }\n"
                          "    TaskAttachmentsSection { width: 500; taskId: win.taskId }\n"
                          "    TaskDetailsSection { width: 500; taskId: win.taskId }\n"
                          "  }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/TaskDetailsTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.createWithInitialProperties({{"taskId", QString::fromStdString(taskId)}}));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        // Key events need an active window, and being visible does not make it active.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Gathers every descendant with the name, parents before children, hidden ones included.
    // Callers that care whether an item can be seen must ask isVisible() themselves. The starting
    // item is not tested.
    static void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
        for (auto* child : from->childItems()) {
            if (child->objectName() == name) out.push_back(child);
            collect(child, name, out);
        }
    }
    std::vector<QQuickItem*> all(const char* name) {
        // From the root, so that open popups (in the overlay) are searched too.
        std::vector<QQuickItem*> found;
        QQuickItem* top = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
        collect(top, QString::fromLatin1(name), found);
        return found;
    }
    QQuickItem* item(const char* name) {
        auto found = all(name);
        return found.empty() ? nullptr : found.front();
    }
    // A missing item yields a marker naming it, which matches no expected label and makes the
    // failure message readable.
    std::string text(const char* name) {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString().toStdString() : std::string("<missing " + std::string(name) + ">");
    }
    // Waits for one drawn frame, so that layout and positions are up to date before they are used.
    // The spy is connected before the update is requested, or a quick frame could be missed.
    void settle() {
        QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
        window->update();
        ASSERT_TRUE(waitUntil([&] { return drawn.count() > 0; }));
    }
    // Scene coordinates are the window's own, which is what the mouse events expect.
    QPoint centreOf(QQuickItem* target) {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    void click(QQuickItem* target) { didid::test::click(window, target); }
    // Does not wait: the item must already be there. A failed assertion returns from this helper,
    // and the test goes on.
    void click(const char* name) {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name;
        click(target);
    }
    // The open menu's entries, top to bottom.
    std::vector<QQuickItem*> menuEntries() {
        std::vector<QQuickItem*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* from) {
            for (auto* child : from->childItems()) {
                // The type is matched by its class name, since Qt keeps the menu item class out of
                // its public headers. Entries that are hidden or collapsed to no height are left
                // out, so the list holds what a person would see.
                if (child->inherits("QQuickMenuItem") && child->isVisible() && child->height() > 0)
                    found.push_back(child);
                walk(child);
            }
        };
        walk(window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem());
        // The item tree need not follow the order on screen, so the entries are sorted by their
        // vertical position.
        std::sort(found.begin(), found.end(),
                  [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y(); });
        return found;
    }
    std::vector<std::string> menuItems() {
        std::vector<std::string> out;
        for (auto* i : menuEntries()) out.push_back(i->property("text").toString().toStdString());
        return out;
    }
    // Opens the menu of the control `control` and picks the entry `entry`.
    void choose(const char* control, const std::string& entry) {
        // Clicks the control itself, so its menu must be closed beforehand; tests that opened it
        // to read the entries press Escape first. The entry's text must match in full, and the
        // search repeats until the menu has opened.
        click(control);
        QQuickItem* found = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (auto* i : menuEntries())
                if (i->property("text").toString().toStdString() == entry) found = i;
            return found != nullptr;
        })) << entry;
        click(found);
    }
    // Sends one key click per character through Latin-1, so the text must stay within that set.
    void type(const QString& text) {
        for (QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    void refuseTaskWrites() {
        // From here on every UPDATE of a task row in this test's database aborts with the given
        // message, while reads and inserts still work. The trigger is not removed, so call this
        // after the writes that must succeed.
        h->write([](Connection& c) {
            c.exec("CREATE TRIGGER refuse_task BEFORE UPDATE ON task BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
        });
    }
};

TEST_F(TaskDetailsWindow, MetaLineMenusWriteTheChoiceAndShowTheStoredValue) {
    const WorkTask task = byTitle("Add crash reporting");
    host(task.id);
    EXPECT_EQ(text("metaKey"), task.key);
    EXPECT_EQ(text("metaStatusText"), "Todo");
    EXPECT_EQ(text("metaPriorityText"), "Normal priority");
    EXPECT_EQ(text("metaDueText"), "No due date");

    click("metaPriority");
    ASSERT_TRUE(waitUntil([&] { return menuItems().size() == 4; }));
    EXPECT_EQ(menuItems(), (std::vector<std::string>{"Urgent", "High", "Normal", "Low"}));
    QTest::keyClick(window, Qt::Key_Escape);
    choose("metaPriority", "Urgent");
    ASSERT_TRUE(waitUntil([&] { return text("metaPriorityText") == "Urgent"; }));
    // "Urgent", the first of the four entries, is stored as 0.
    EXPECT_EQ(stored(task.id).priority, 0);

    choose("metaStatus", "In Review");
    ASSERT_TRUE(waitUntil([&] { return text("metaStatusText") == "In Review"; }));
    EXPECT_EQ(stored(task.id).status, TaskStatus::inReview);

    // The already-current choice writes nothing.
    Timestamp before = stored(task.id).updatedAt;
    choose("metaStatus", "In Review");
    // No label changes here, so there is nothing to wait for. Without the drain the comparison
    // could pass merely because a write had not landed yet.
    ASSERT_TRUE(h->drain());
    EXPECT_EQ(stored(task.id).updatedAt, before);

    click("metaDue");
    ASSERT_TRUE(waitUntil([&] { return !menuItems().empty(); }));
    // "Clear due date" is absent while there is no date; it is chosen further down, once one is
    // set.
    EXPECT_EQ(menuItems(), (std::vector<std::string>{"Today", "Tomorrow", "In a week", "Pick a date…"}));
    QTest::keyClick(window, Qt::Key_Escape);
    choose("metaDue", "Tomorrow");
    ASSERT_TRUE(waitUntil([&] { return text("metaDueText") == "Due tomorrow"; }));
    QDateTime due = QDateTime::fromMSecsSinceEpoch(toMillis(*stored(task.id).dueAt));
    EXPECT_EQ(due.date(), QDate::currentDate().addDays(1));
    EXPECT_EQ(due.time(), QTime(17, 0));
    choose("metaDue", "Clear due date");
    ASSERT_TRUE(waitUntil([&] { return text("metaDueText") == "No due date"; }));
    EXPECT_FALSE(stored(task.id).dueAt);

    // A refused write is a toast, and the line goes on showing the stored value.
    refuseTaskWrites();
    choose("metaPriority", "Low");
    ASSERT_TRUE(waitUntil([&] { return !refusals().empty(); }));
    EXPECT_NE(refusals()[0].find("the disk is full"), std::string::npos) << refusals()[0];
    // The earlier choice, not "Low", is still shown, so the label follows the stored value and not
    // the click.
    EXPECT_EQ(text("metaPriorityText"), "Urgent");
    EXPECT_EQ(stored(task.id).priority, 0);
}

TEST_F(TaskDetailsWindow, PickADateOpensOnTheDraftAndWritesOnlyOnSet) {
    const WorkTask task = byTitle("Add crash reporting");
    // The defaults checked below hold for a task without a date, so the demo task must not have
    // one.
    ASSERT_FALSE(task.dueAt);
    host(task.id);
    const QDate tomorrow = QDate::currentDate().addDays(1);
    // Without a due date the calendar opens on tomorrow.
    choose("metaDue", "Pick a date…");
    ASSERT_TRUE(waitUntil([&] { return item("setDueDate") && item("setDueDate")->isVisible(); }));
    ASSERT_TRUE(item("dueHour") && item("dueMinute") && item("dueMonthGrid"));
    EXPECT_EQ(item("dueHour")->property("value").toInt(), 17);
    EXPECT_EQ(item("dueMinute")->property("value").toInt(), 0);
    // The grid counts months from 0 and QDate from 1, so January is 0 in the grid.
    EXPECT_EQ(item("dueMonthGrid")->property("month").toInt(), tomorrow.month() - 1);

    // The day after tomorrow, from the calendar.
    const QDate later = tomorrow.addDays(1);
    QQuickItem* cell = nullptr;
    std::function<void(QQuickItem*)> find = [&](QQuickItem* from) {
        for (auto* child : from->childItems()) {
            // Day, month and year are all compared because the grid also shows days of the
            // neighbouring months. If today is 30 January, the grid opens on January for the 31st,
            // and the cell wanted is 1 February. Items without these properties give 0, which is
            // not a valid day, so they do not match.
            if (child->property("day").toInt() == later.day() && child->property("month").toInt() == later.month() - 1 &&
                child->property("year").toInt() == later.year())
                cell = child;
            find(child);
        }
    };
    find(item("dueMonthGrid"));
    ASSERT_TRUE(cell);
    click(cell);
    click("setDueDate");
    // Waits on the stored row, because the write comes after the click returns.
    ASSERT_TRUE(waitUntil([&] { return stored(task.id).dueAt.has_value(); }));
    QDateTime due = QDateTime::fromMSecsSinceEpoch(toMillis(*stored(task.id).dueAt));
    EXPECT_EQ(due.date(), later);
    // Choosing another day leaves the proposed time of 17:00 as it was.
    EXPECT_EQ(due.time(), QTime(17, 0));
    // A closed popup may be gone from the item tree or merely hidden, and either counts as closed.
    ASSERT_TRUE(waitUntil([&] { return !item("setDueDate") || !item("setDueDate")->isVisible(); }));

    // Dismissed without "Set due date": nothing is written.
    Timestamp before = stored(task.id).updatedAt;
    choose("metaDue", "Pick a date…");
    ASSERT_TRUE(waitUntil([&] { return item("setDueDate") && item("setDueDate")->isVisible(); }));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !item("setDueDate") || !item("setDueDate")->isVisible(); }));
    // Gives a mistaken write time to land before the timestamps are compared.
    ASSERT_TRUE(h->drain());
    EXPECT_EQ(stored(task.id).updatedAt, before);
}

TEST_F(TaskDetailsWindow, AssigneeMenuListsTheWorkspaceAndUnassigns) {
    const WorkTask task = byTitle("Add crash reporting");
    // Unassigning would prove nothing on a task that had no assignee to begin with.
    ASSERT_TRUE(task.assigneeId);
    // A copy: a snapshot delivered meanwhile replaces the list a pointer would point into.
    ASSERT_TRUE(m().snap().employee(task.assigneeId));
    const std::string assigneeName = m().snap().employee(task.assigneeId)->name;
    host(task.id);
    EXPECT_EQ(text("metaAssigneeText"), assigneeName);
    click("metaAssignee");
    ASSERT_TRUE(waitUntil([&] { return !menuItems().empty(); }));
    auto items = menuItems();
    // One entry for each employee, plus "Unassigned" at the top.
    ASSERT_EQ(items.size(), m().snap().employees.size() + 1);
    EXPECT_EQ(items[0], "Unassigned");
    EXPECT_EQ(items[1], m().snap().employees[0].name + " · " + m().snap().employees[0].title);
    QTest::keyClick(window, Qt::Key_Escape);
    choose("metaAssignee", "Unassigned");
    ASSERT_TRUE(waitUntil([&] { return text("metaAssigneeText") == "Unassigned"; }));
    EXPECT_FALSE(stored(task.id).assigneeId);
}

TEST_F(TaskDetailsWindow, LabelsSaveOnReturnAndOnLeavingAndKeepTheTypingWhenRefused) {
    const WorkTask task = byTitle("Add crash reporting");
    host(task.id);
    QQuickItem* field = item("labelsField");
    ASSERT_TRUE(field);
    // The label the demo gives this task, shown before anything is typed.
    EXPECT_EQ(field->property("text").toString().toStdString(), "infra");

    click(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    // Selects the whole text so that the typing replaces it.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    // The text splits at the commas into " a", " b", "a", " " and "B". Trimming gives a, b, a, an
    // empty one and B; the second a and the empty one are dropped. B stays beside b, since case
    // counts, which leaves a, b, B.
    type(" a, b,a, ,B");
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return stored(task.id).labels == std::vector<std::string>{"a", "b", "B"}; }));
    // Still focused: the field keeps what was typed.
    EXPECT_EQ(field->property("text").toString().toStdString(), " a, b,a, ,B");

    // Leaving the field saves what it holds.
    type(",c");
    click("elsewhere");
    // "elsewhere" is a plain Item that handles no mouse presses, so the click alone need not take
    // the focus away; this makes sure that it goes.
    field->setFocus(false);
    ASSERT_TRUE(waitUntil([&] { return stored(task.id).labels == std::vector<std::string>{"a", "b", "B", "c"}; }));
    // Once the focus is gone, the field shows the stored labels joined by a comma and a space in
    // place of the raw typing.
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString() == QStringLiteral("a, b, B, c"); }));

    // A refused save keeps the typing on screen and the stored labels unchanged.
    refuseTaskWrites();
    click(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    type("urgent, ops");
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !refusals().empty(); }));
    // After a successful save, leaving the field swapped the typing for the stored labels. After a
    // refused one it must not, or the user's text would be lost.
    field->setFocus(false);
    ASSERT_TRUE(h->drain());
    EXPECT_EQ(field->property("text").toString().toStdString(), "urgent, ops");
    EXPECT_EQ(stored(task.id).labels, (std::vector<std::string>{"a", "b", "B", "c"}));
}

TEST_F(TaskDetailsWindow, DependenciesListAddRefuseACycleAndRemove) {
    const WorkTask launch = byTitle("Launch public beta");
    const WorkTask post = byTitle("Beta launch blog post");
    const WorkTask crash = byTitle("Add crash reporting");
    // The post waits for the launch.
    host(post.id);
    ASSERT_TRUE(waitUntil([&] { return all("dependencyRow").size() == 1; }));
    std::vector<QQuickItem*> titles;
    // Searches inside the row, so a title elsewhere on the page cannot be taken for this one.
    collect(item("dependencyRow"), QStringLiteral("linkTitle"), titles);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0]->property("text").toString().toStdString(), launch.title);
    EXPECT_EQ(text("addDependencyText"), "Add another…");

    // This closes the post's window, and the pointers in titles go with it.
    host(launch.id);
    ASSERT_TRUE(waitUntil([&] { return text("addDependencyText") == "Nothing"; }));
    click("addDependency");
    ASSERT_TRUE(waitUntil([&] { return !menuItems().empty(); }));
    auto offered = menuItems();
    // Entries read as the key, two spaces and the title. The task itself is not offered, but the
    // post is, although it already waits for the launch: the menu does not filter out cycles, and
    // the refusal comes when the choice is made.
    EXPECT_EQ(std::count(offered.begin(), offered.end(), launch.key + "  " + launch.title), 0);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), post.key + "  " + post.title), 1);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "No other open tasks"), 0);
    QTest::keyClick(window, Qt::Key_Escape);

    // The launch waiting for its own post would close a cycle.
    choose("addDependency", post.key + "  " + post.title);
    ASSERT_TRUE(waitUntil([&] { return !refusals().empty(); }));
    EXPECT_EQ(refusals()[0], "That would create a dependency cycle.");
    // The refused choice leaves no row behind.
    EXPECT_TRUE(all("dependencyRow").empty());

    choose("addDependency", crash.key + "  " + crash.title);
    ASSERT_TRUE(waitUntil([&] { return all("dependencyRow").size() == 1; }));
    EXPECT_EQ(text("addDependencyText"), "Add another…");

    // "Remove" shows on hover and takes the dependency away without opening the task.
    QQuickItem* row = item("dependencyRow");
    // The row has just appeared, so a frame is drawn before its centre is worked out for the
    // pointer.
    settle();
    QTest::mouseMove(window, centreOf(row));
    QQuickItem* remove = nullptr;
    for (auto* r : all("linkRemove"))
        if (r->isVisible()) remove = r;
    // The hover takes effect some time after the mouse event, so the search is repeated until a
    // visible "Remove" turns up.
    ASSERT_TRUE(waitUntil([&] {
        for (auto* r : all("linkRemove"))
            if (r->isVisible()) remove = r;
        return remove != nullptr;
    }));
    click(remove);
    ASSERT_TRUE(waitUntil([&] { return all("dependencyRow").empty(); }));
    // "Remove" lies within the row, whose own click opens the task. No open task means that the
    // click did not reach the row as well.
    EXPECT_FALSE(m().navigation().openTaskId());
    EXPECT_TRUE(h->read([&](Connection& c) { return Q::dependencies(c, launch.id); }).empty());
}

TEST_F(TaskDetailsWindow, ChosenFilesAreAttachedAndRemoved) {
    const WorkTask task = byTitle("Add crash reporting");
    QString file = QString::fromStdString((h->dir().path() / "notes.txt").string());
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello");
    }
    std::vector<std::pair<QString, bool>> asked;
    // Stands in for the file dialog, records how it was asked and returns one local file and one
    // web link. It captures locals of this test by reference, so it must not be called after the
    // test body ends; TearDown clears it.
    TaskFilesPort::setChooser([&](const QString& message, bool folders) {
        asked.emplace_back(message, folders);
        return QList<QUrl>{QUrl::fromLocalFile(file), QUrl(QStringLiteral("https://example.com/x.txt"))};
    });
    host(task.id);
    EXPECT_TRUE(item("attachmentsEmpty")->isVisible());
    click("attachFiles");
    // Two addresses were chosen and one is stored: the web link is left out.
    ASSERT_TRUE(waitUntil([&] { return stored(task.id).attachments.size() == 1; }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first.toStdString(), "Choose files to attach");
    EXPECT_FALSE(asked[0].second);
    std::string path = stored(task.id).attachments[0];
    EXPECT_NE(path.find("notes.txt"), std::string::npos);
    ASSERT_TRUE(waitUntil([&] { return text("attachmentCount") == "1"; }));
    EXPECT_FALSE(item("attachmentsEmpty")->isVisible());

    // Only web links chosen: nothing is attached and nothing is said.
    TaskFilesPort::setChooser([](const QString&, bool) { return QList<QUrl>{QUrl("https://example.com/a")}; });
    // Nothing is expected to change, so the test drains before it compares. The count stays at 1,
    // the file attached earlier.
    click("attachFolder");
    ASSERT_TRUE(h->drain());
    EXPECT_EQ(stored(task.id).attachments.size(), 1u);
    EXPECT_TRUE(refusals().empty());

    QObject* section = nullptr;
    // The section has no name to search for, so it is reached as the parent of its chips.
    for (auto* i : all("attachmentChips")) section = i->parentItem();
    ASSERT_TRUE(section);
    QObject* attachments = section->property("attachments").value<QObject*>();
    ASSERT_TRUE(attachments);
    // The model is known here just as a QObject, so the method is called by name. A call that
    // fails goes unreported at this point and shows up as a timeout below. The file is identified
    // by its stored path.
    QMetaObject::invokeMethod(attachments, "remove", Q_ARG(QString, QString::fromStdString(path)));
    ASSERT_TRUE(waitUntil([&] { return stored(task.id).attachments.empty(); }));
    ASSERT_TRUE(waitUntil([&] { return item("attachmentsEmpty")->isVisible(); }));
}

// Files chosen while an earlier choice is still being copied are attached after it.
TEST_F(TaskDetailsWindow, FilesChosenWhileACopyRunsAreAttachedAfterIt) {
    const WorkTask task = byTitle("Add crash reporting");
    auto file = [&](const char* name) {
        auto path = h->dir().path() / name;
        // Each file contains its own name, and a list with its address is returned, ready for
        // attach().
        writeFile(path, name);
        return QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(path.string()))};
    };
    // The model is used directly, without a page, so the test decides exactly when each choice is
    // made.
    TaskAttachmentsModel attachments(&m(), m().office());
    attachments.setTaskId(QString::fromStdString(task.id));
    {
        // The database's writer is held until the test lets go.
        HeldWriter writer(m().db());
        EXPECT_TRUE(attachments.attach(file("first.txt")));
        EXPECT_TRUE(attachments.busy());
        EXPECT_TRUE(attachments.attach(file("second.txt")));
        EXPECT_TRUE(attachments.attach(file("third.txt")));
        // With no local file among the addresses there is nothing to attach, and the call returns
        // false even while others are pending.
        EXPECT_FALSE(attachments.attach({QUrl("https://example.com/x.txt")}));
    }
    // Both are needed: the third file may be stored a moment before the model reports that it is
    // idle.
    ASSERT_TRUE(waitUntil([&] { return stored(task.id).attachments.size() == 3 && !attachments.busy(); }));
    auto names = stored(task.id).attachments;
    // Just the file names are compared, since the folder of the stored files does not matter here.
    for (auto& n : names) n = std::filesystem::path(n).filename().string();
    EXPECT_EQ(names, (std::vector<std::string>{"first.txt", "second.txt", "third.txt"}));
    EXPECT_TRUE(refusals().empty());
}

TEST_F(TaskDetailsWindow, RepositoryMenuIsOffWhileAWorktreeIsThereAndTheLinkOpensOnlyTheWeb) {
    const WorkTask task = byTitle("Add crash reporting");
    // The state is written straight into the row, so no real worktree is made; the path is a plain
    // value.
    h->write([&](Connection& c) {
        auto row = *Q::byId<WorkTask>(c, task.id);
        row.worktreePath = "/tmp/trees/crash";
        row.prURL = "javascript:alert(1)";
        c.update(row);
    });
    // The page shows the snapshot, so it is opened after the change has arrived there.
    ASSERT_TRUE(waitUntil([&] { return m().snap().task(task.id)->worktreePath.has_value(); }));
    host(task.id);
    EXPECT_FALSE(item("repoMenu")->isEnabled());
    EXPECT_EQ(item("repoMenu")->property("help").toString().toStdString(),
              "Remove the worktree before changing repositories");
    EXPECT_EQ(text("repoText"), "None");
    // The label shows the last part of the worktree's path.
    EXPECT_EQ(text("branchText"), "crash");
    // The label drops the scheme and shows the rest, "alert(1)", as text.
    EXPECT_EQ(text("prLink"), "alert(1)");
    click("prLink");
    click("branchText");
    ASSERT_TRUE(h->drain());
    // Two clicks give one opened address. The link was clicked first, so had it been opened, it
    // would be the first entry instead of the folder.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile("/tmp/trees/crash"));

    h->write([&](Connection& c) {
        auto row = *Q::byId<WorkTask>(c, task.id);
        row.prURL = "https://example.com/acme/app/pull/7";
        c.update(row);
    });
    ASSERT_TRUE(waitUntil([&] { return text("prLink") == "acme/app/pull/7"; }));
    click("prLink");
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened[1].toString().toStdString(), "https://example.com/acme/app/pull/7");
}

TEST_F(TaskDetailsWindow, RepositoryMenuSetsAndClearsTheTasksRepository) {
    const WorkTask task = byTitle("Add crash reporting");
    auto folder = h->dir().path() / "acme-app";
    std::filesystem::create_directories(folder);
    Repo repo = h->call([&](OfficeService& s) {
        return s.ensureRepo(task.companyId, std::nullopt, folder.string(), std::string("main"), std::nullopt);
    });
    // The menu lists the repositories of the snapshot, so the new one has to arrive there first.
    ASSERT_TRUE(waitUntil([&] { return !m().snap().repos.empty(); }));
    host(task.id);
    EXPECT_EQ(text("repoText"), "None");
    EXPECT_TRUE(item("repoMenu")->isEnabled());
    EXPECT_EQ(item("repoMenu")->property("help").toString().toStdString(), "Repository for coding work");
    click("repoMenu");
    ASSERT_TRUE(waitUntil([&] { return !menuItems().empty(); }));
    EXPECT_EQ(menuItems(), (std::vector<std::string>{"None", repo.name}));
    QTest::keyClick(window, Qt::Key_Escape);

    choose("repoMenu", repo.name);
    ASSERT_TRUE(waitUntil([&] { return text("repoText") == repo.name; }));
    // The menu shows the repository's name, but the task stores its id.
    EXPECT_EQ(stored(task.id).repoId, repo.id);
    choose("repoMenu", "None");
    ASSERT_TRUE(waitUntil([&] { return text("repoText") == "None"; }));
    EXPECT_FALSE(stored(task.id).repoId);
}

TEST_F(TaskDetailsWindow, LinkRowsByFormAndStatus) {
    // This test shows a single row in a window of its own instead of the sections that host()
    // shows.
    root.reset();
    QQmlComponent component(engine.get());
    component.setData("import QtQuick\nimport Didid\n"
                      "Window { id: win; width: 400; height: 200; visible: true\n"
                      "  property var link: ({})\n"
                      "  property bool compact\n"
                      "  property bool removable\n"
                      "  property int opened: 0\n"
                      "  property int removed: 0\n"
                      "  TaskLinkRow { objectName: \"row\"; width: 400; link: win.link; compact: win.compact\n"
                      "    removable: win.removable; onClicked: win.opened++; onRemoveClicked: win.removed++ }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/TaskLinkRowTest.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    root.reset(component.create());
    window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
    const Employee someone = m().snap().employees.front();
    QVariantMap avatar{{"hue", 0.3}};
    // One row per case: a full row is 30 high and a compact one 22. The avatar needs both the full
    // form and an assignee, and the title is struck through for a cancelled task but not for a
    // done one.
    struct Case {
        const char* name;
        QString status;
        QString assignee;
        bool compact;
        double height;
        bool avatarShown;
        bool struck;
    } cases[] = {
        {"full, assigned", "todo", QString::fromStdString(someone.name), false, 30, true, false},
        {"full, unassigned", "inProgress", "", false, 30, false, false},
        {"compact, assigned", "todo", QString::fromStdString(someone.name), true, 22, false, false},
        {"cancelled", "cancelled", "", true, 22, false, true},
        {"done", "done", "", true, 22, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root->setProperty("compact", c.compact);
        // The whole map is assigned anew, because a change inside a `var` property would not
        // notify the bindings.
        root->setProperty("link", QVariantMap{{"taskId", "t1"}, {"taskKey", "KQ-3"}, {"title", "<b>Ship</b>"},
                                              {"status", c.status}, {"statusLabel", c.status},
                                              {"assigneeName", c.assignee}, {"assigneeAvatar", avatar}});
        settle();
        EXPECT_EQ(item("row")->height(), c.height);
        EXPECT_EQ(item("linkAvatar")->isVisible(), c.avatarShown);
        QQuickItem* title = item("linkTitle");
        EXPECT_EQ(title->property("font").value<QFont>().strikeOut(), c.struck);
        // The tags stay in the text and the format is plain, so a title with markup appears as it
        // was typed and is not rendered.
        EXPECT_EQ(title->property("text").toString().toStdString(), "<b>Ship</b>");
        EXPECT_EQ(title->property("textFormat").toInt(), int(Qt::PlainText));
    }

    // "Remove" only with a remove action and while the pointer is over the row; it does not
    // open the task.
    root->setProperty("removable", false);
    settle();
    QTest::mouseMove(window, centreOf(item("row")));
    settle();
    EXPECT_FALSE(item("linkRemove")->isVisible());
    // The pointer is still over the row, so turning the action on is enough to show "Remove".
    root->setProperty("removable", true);
    ASSERT_TRUE(waitUntil([&] { return item("linkRemove")->isVisible(); }));
    click(item("linkRemove"));
    EXPECT_EQ(root->property("removed").toInt(), 1);
    EXPECT_EQ(root->property("opened").toInt(), 0);
    click(item("linkTitle"));
    EXPECT_EQ(root->property("opened").toInt(), 1);
    // The window is 200 high and the row sits at its top, so y 190 is well clear of it.
    QTest::mouseMove(window, QPoint(200, 190));
    ASSERT_TRUE(waitUntil([&] { return !item("linkRemove")->isVisible(); }));
}

// Reads of the employee rows of ids starting "gone-", on every connection opened while the
// fixture lives (the model's readers open after it starts).
std::atomic<int> goneReads{0};

// Runs as a statement starts, on the thread that uses the connection, hence the atomic counter.
// The ids are bound parameters and do not appear in the statement's own text, so the expanded form
// with the values filled in is searched. That string can be null when memory runs out and belongs
// to the caller, so it is checked and then freed; freeing null is harmless.
int countGoneRead(unsigned, void*, void* statement, void*) {
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql && std::strstr(sql, "FROM \"employee\"") && std::strstr(sql, "'gone-")) ++goneReads;
    sqlite3_free(sql);
    return 0;
}

// SQLite calls this for each connection as it opens, and any result other than SQLITE_OK would
// make the opening fail.
int traceGoneReads(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countGoneRead, nullptr);
    return SQLITE_OK;
}

struct TaskDetailsReads : TaskDetailsWindow {
    void SetUp() override {
        goneReads = 0;
        // Registered before the base SetUp, because it reaches just the connections opened
        // afterwards, and the model opens its own in there. The cast is the form SQLite's
        // interface asks for.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceGoneReads));
        TaskDetailsWindow::SetUp();
    }
    void TearDown() override {
        TaskDetailsWindow::TearDown();
        // The registration holds for the whole process, so leaving it would trace the connections
        // of later tests too. It is cancelled with the same function pointer, by which SQLite
        // finds the entry.
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(traceGoneReads));
    }
};

// A task whose creator and delegator have no record any more names them "Former
// employee", and the page asks the database for them once, not again on every change.
TEST_F(TaskDetailsReads, ACreatorWithoutARecordIsAFormerEmployeeReadOnce) {
    const std::string id = m().snap().tasks.front().id;
    const std::string other = m().snap().tasks.back().id;
    // One task is shown and the other renamed, so they must differ.
    ASSERT_NE(id, other);
    h->write([&](Connection& c) {
        // Neither id has an employee row, and each starts with the "gone-" that the counter looks
        // for.
        c.execute("UPDATE task SET creatorKind = 'employee', creatorId = ?, delegatedById = ? WHERE id = ?",
                  dbArgs(std::string("gone-creator"), std::string("gone-delegator"), id));
    });
    ASSERT_TRUE(waitUntil([&] { return m().snap().task(id)->creatorId == std::optional<std::string>("gone-creator"); }));
    host(id);
    // The label is awaited because the two people are looked up after the page has opened.
    ASSERT_TRUE(waitUntil([&] { return text("delegatedText") == "Former employee"; })) << text("delegatedText");
    EXPECT_TRUE(text("createdText").starts_with("Former employee \u00b7 ")) << text("createdText");
    EXPECT_TRUE(item("delegatedText")->isVisible());

    // The page draws again on every change of the workspace; the names are not read again.
    for (int i = 0; i < 3; ++i) {
        const std::string title = "Renamed " + std::to_string(i);
        // Renames a task that is not on the page, so the shown task's own data stays the same
        // while a new snapshot is delivered.
        h->write([&](Connection& c) { c.execute("UPDATE task SET title = ? WHERE id = ?", dbArgs(title, other)); });
        ASSERT_TRUE(waitUntil([&] { return m().snap().task(other)->title == title; }));
    }
    settle();
    EXPECT_EQ(text("delegatedText"), "Former employee");
    // One read for each of the two ids at most (and the count does see them).
    EXPECT_GE(goneReads.load(), 1);
    // A statement that asks for both ids together counts as 1, and two separate ones as 2. Reading
    // them again after the three renames would exceed the limit.
    EXPECT_LE(goneReads.load(), 2);
}

} // namespace
} // namespace didid::test
