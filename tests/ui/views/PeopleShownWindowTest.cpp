// Every place the main window shows a person through the views' helper, on the demo
// workspace: memory authors, routine owners, task cards, the inbox's sender, the task's
// activity rows (person chips among them) show a live employee's name and avatar; a fired
// one keeps the name without the avatar; a file chip's click shows its file.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/query/QCompanion.h"
#include "ui/app/AppModel.h"
#include "ui/app/Navigation.h"

#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace didid::test {
namespace {

// The shown items made from the QML type `type` below `from`.
void collectOfType(QQuickItem* from, const char* type, std::vector<QQuickItem*>& out) {
    for (auto* child : from->childItems()) {
        // A hidden item's whole subtree is passed over, so a match below a hidden parent is not
        // counted.
        if (!child->isVisible()) continue;
        // The QML engine names such a class after its type with a suffix, as in
        // `InboxDetail_QMLTYPE_12`. Matching up to `_QML` keeps a type with a longer name, say
        // `InboxDetailHeader_QMLTYPE_3`, from passing as `InboxDetail`.
        if (QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String(type) + "_QML"))
            out.push_back(child);
        // Goes below a match as well, so nested items of the type are found; an outer one comes
        // before those inside it.
        collectOfType(child, type, out);
    }
}

// Script objects reach C++ wrapped in a QJSValue and are unwrapped first. A missing property ends
// as an empty map, whose values read as empty strings, zero or false.
QVariantMap asMap(QVariant v) {
    if (v.metaType() == QMetaType::fromType<QJSValue>()) v = v.value<QJSValue>().toVariant();
    return v.toMap();
}

// What an avatar draws: the name its initials come from and its picture.
struct Drawn {
    QString name;
    QVariantMap avatar;
};

// The item must not be null; callers assert that before they come here.
Drawn drawn(QQuickItem* avatarView) {
    return {avatarView->property("name").toString(), asMap(avatarView->property("avatar"))};
}

class PeopleShownWindowTest : public DemoWindowTest {
protected:
    void SetUp() override {
        // The tests read employees and tasks straight from the snapshot, so both must be there
        // before any of them starts.
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return !m().snap().employees.empty() && !m().snap().tasks.empty(); }));
        dismissToasts();
    }

    // Searches the whole window each time. The pointers hold only while the page keeps its items,
    // so the tests ask again after navigating instead of keeping a list.
    std::vector<QQuickItem*> ofType(const char* type) {
        std::vector<QQuickItem*> out;
        collectOfType(w().window()->contentItem(), type, out);
        return out;
    }
    // The first avatar in tree order, or null when the item shows none; further avatars in the
    // same item are not looked at.
    QQuickItem* avatarIn(QQuickItem* item) {
        std::vector<QQuickItem*> found;
        collectOfType(item, "AvatarView", found);
        return found.empty() ? nullptr : found.front();
    }
    // Null for an empty or unknown id and for someone who was fired, which the fired employee's
    // test waits for.
    const Employee* live(const QString& id) { return m().snap().employee(id.toStdString()); }

    // The avatar draws the employee: the name, and the employee's own picture.
    void expectDrawn(QQuickItem* avatarView, const Employee& e) {
        // Ends only this helper: the caller's loop goes on to its next item, with the failure
        // recorded.
        ASSERT_TRUE(avatarView);
        auto d = drawn(avatarView);
        EXPECT_EQ(d.name.toStdString(), e.name);
        // An unset optional is compared as an empty string, and a key missing from the map reads
        // as one too. An employee with an emoji and no symbol therefore has to show that emoji and
        // an empty symbol.
        EXPECT_EQ(d.avatar.value("glyphSeed").toString().toStdString(), e.avatar.glyphSeed.value_or(""));
        EXPECT_EQ(d.avatar.value("emoji").toString().toStdString(), e.avatar.emoji.value_or(""));
        EXPECT_EQ(d.avatar.value("symbol").toString().toStdString(), e.avatar.symbol.value_or(""));
        EXPECT_DOUBLE_EQ(d.avatar.value("hue").toDouble(), e.avatar.hue);
    }
    // Each person chip names a live employee as the snapshot does; how many did.
    int checkChips() {
        // Chips whose employee is not live are skipped without a failure, so a page with none to
        // check would pass silently. The count lets a caller demand that at least one was checked.
        int named = 0;
        for (auto* chip : ofType("PersonChip")) {
            const Employee* e = live(chip->property("employeeId").toString());
            if (!e) continue;
            SCOPED_TRACE(e->name);
            expectDrawn(avatarIn(chip), *e);
            QStringList texts;
            // Only direct children are read, which keeps any text drawn inside the avatar out of
            // the list.
            for (auto* child : chip->childItems())
                if (child->isVisible() && child->property("textFormat").isValid())
                    texts << child->property("text").toString();
            // Comparing the whole list asks for exactly one visible text, the name; a second label
            // beside it fails as well.
            EXPECT_EQ(texts, QStringList{QString::fromStdString(e->name)});
            ++named;
        }
        return named;
    }
    void open(Route::Kind kind) {
        inEvent([&] { m().navigation().navigate(Route::page(kind)); });
        w().settle();
    }
};

TEST_F(PeopleShownWindowTest, MemoryAuthorsAndRoutineOwnersShowTheirEmployee) {
    open(Route::Kind::memory);
    ASSERT_TRUE(waitUntil([&] { return !ofType("PersonChip").empty(); })) << "no memory author on the page";
    w().settle();
    EXPECT_GT(checkChips(), 0) << "no memory author is a live employee";

    open(Route::Kind::routines);
    // Waits for a routine's own item and not for a person chip, because the memory page left just
    // before has person chips too.
    ASSERT_TRUE(waitUntil([&] { return !ofType("RoutineTarget").empty(); })) << "no routine on the page";
    w().settle();
    EXPECT_GT(checkChips(), 0) << "no routine wakes a live employee";
}

TEST_F(PeopleShownWindowTest, TaskCardsActivityRowsAndTheInboxSenderShowTheirEmployee) {
    open(Route::Kind::board);
    ASSERT_TRUE(waitUntil([&] { return !ofType("BoardCardSlot").empty(); }));
    w().settle();
    int cards = 0;
    for (auto* card : ofType("BoardCardSlot")) {
        const WorkTask* task = m().snap().task(card->property("taskId").toString().toStdString());
        // Null when the task is not in the snapshot, has no assignee, or is assigned to someone no
        // longer live. Such cards are passed over, and the count after the loop makes sure some
        // were not.
        const Employee* e = task && task->assigneeId ? live(QString::fromStdString(*task->assigneeId)) : nullptr;
        if (!e) continue;
        SCOPED_TRACE(e->name);
        QQuickItem* avatar = avatarIn(card);
        ASSERT_TRUE(avatar);
        // For cards only the picture is compared, not the name the avatar was given.
        auto d = drawn(avatar);
        EXPECT_EQ(d.avatar.value("glyphSeed").toString().toStdString(), e->avatar.glyphSeed.value_or(""));
        EXPECT_EQ(d.avatar.value("emoji").toString().toStdString(), e->avatar.emoji.value_or(""));
        EXPECT_DOUBLE_EQ(d.avatar.value("hue").toDouble(), e->avatar.hue);
        ++cards;
    }
    EXPECT_GT(cards, 0) << "no card assigned to a live employee";

    // The activity of a task an employee acted on.
    std::string acted;
    // Stops at the first task with a row whose actor is an employee still live. Rows by other
    // kinds of actor, or by someone fired, would give the page nothing to compare with the
    // snapshot.
    for (const auto& t : m().snap().tasks) {
        auto rows = h_->read([id = t.id](Connection& c) { return Q::taskActivityOldestFirst(c, id); });
        for (const auto& a : rows)
            if (a.actorKind == ActorKind::employee && a.actorId && live(QString::fromStdString(*a.actorId))) acted = t.id;
        if (!acted.empty()) break;
    }
    ASSERT_FALSE(acted.empty()) << "no task an employee acted on";
    inEvent([&] { m().navigation().navigate(Route::task(acted)); });
    // Waits for an employee's row in particular: other actors' rows use the same item type and may
    // be all there is at first.
    ASSERT_TRUE(waitUntil([&] {
        for (auto* a : ofType("TaskActivityAvatar"))
            if (a->property("kind") == "employee") return true;
        return false;
    }));
    w().settle();
    int rows = 0;
    for (auto* a : ofType("TaskActivityAvatar")) {
        if (a->property("kind") != "employee") continue;
        const Employee* e = live(a->property("actorId").toString());
        if (!e) continue;
        SCOPED_TRACE(e->name);
        expectDrawn(avatarIn(a), *e);
        ++rows;
    }
    EXPECT_GT(rows, 0);

    // The inbox's reading pane shows the selected item's sender.
    open(Route::Kind::inbox);
    ASSERT_TRUE(waitUntil([&] { return !ofType("InboxDetail").empty(); }));
    w().settle();
    int senders = 0;
    for (auto* detail : ofType("InboxDetail")) {
        // With no model there is no sender to look up; the pane is skipped and the count below
        // reports it.
        auto* model = detail->property("model").value<QObject*>();
        const Employee* e = model ? live(model->property("senderId").toString()) : nullptr;
        if (!e) continue;
        SCOPED_TRACE(e->name);
        QQuickItem* avatar = avatarIn(detail);
        ASSERT_TRUE(avatar);
        auto d = drawn(avatar);
        EXPECT_EQ(d.avatar.value("glyphSeed").toString().toStdString(), e->avatar.glyphSeed.value_or(""));
        // Here the name is read from the avatar's own map, and the `employee` flag beside it tells
        // a live person from a bare name.
        EXPECT_EQ(d.avatar.value("name").toString().toStdString(), e->name);
        EXPECT_TRUE(d.avatar.value("employee").toBool());
        ++senders;
    }
    EXPECT_GT(senders, 0) << "the selected inbox item is from no live employee";
}

TEST_F(PeopleShownWindowTest, AFiredEmployeeKeepsTheNameWithoutTheAvatar) {
    // An employee who wrote a memory and is not the chief of staff, who cannot be fired.
    open(Route::Kind::memory);
    ASSERT_TRUE(waitUntil([&] { return !ofType("PersonChip").empty(); }));
    w().settle();
    std::string firedId;
    // The loop does not stop at a match, so the last fitting author on the page is the one fired.
    for (auto* chip : ofType("PersonChip"))
        if (const Employee* e = live(chip->property("employeeId").toString()); e && e->kind != EmployeeKind::chiefOfStaff)
            firedId = e->id;
    ASSERT_FALSE(firedId.empty());
    // Copied before the firing, since live() finds no one under this id afterwards.
    const std::string name = live(QString::fromStdString(firedId))->name;
    h_->call([&](OfficeService& s) {
        s.fire(firedId, Caller::human());
        return 0;
    });
    // The snapshot has to drop the employee first; until then the chip may rightly draw them as
    // live.
    ASSERT_TRUE(waitUntil([&] { return !live(QString::fromStdString(firedId)); }));

    // Finds the chip by id, which it keeps after the firing, and looks again on each call because
    // the page may remake its items.
    auto chipOf = [&]() -> QQuickItem* {
        for (auto* chip : ofType("PersonChip"))
            if (chip->property("employeeId").toString().toStdString() == firedId) return chip;
        return nullptr;
    };
    // The stored name comes from a read off the GUI thread.
    ASSERT_TRUE(waitUntil([&] {
        auto* chip = chipOf();
        return chip && asMap(chip->property("person")).value("shown").toString().toStdString() == name;
    })) << "the fired employee's name never showed";
    auto person = asMap(chipOf()->property("person"));
    // The name reads the same before and after the firing, so this flag is what shows that the
    // chip no longer draws a live employee.
    EXPECT_FALSE(person.value("employee").toBool());
    // The CEO's picture in place of theirs.
    EXPECT_EQ(drawn(avatarIn(chipOf())).avatar.value("glyphSeed").toString(), "ceo");
    // Every other author is still the employee they are.
    checkChips();
}

TEST_F(PeopleShownWindowTest, AFileChipsClickShowsItsFile) {
    const WorkTask& task = m().snap().tasks.front();
    auto file = h_->dir() / "notes.md";
    std::ofstream(file) << "# Notes\n";
    auto stored = h_->call([&](OfficeService& s) {
        return s.attachFiles(Caller::human(), task.id, {file}, std::nullopt);
    });
    ASSERT_EQ(stored.size(), 1u);
    inEvent([&] { m().navigation().navigate(Route::task(task.id)); });
    // The chip appears some time after the navigation, so it is waited for before it is looked up
    // and used.
    ASSERT_TRUE(waitUntil([&] { return w().find("fileChip") != nullptr; }));
    w().settle();
    QQuickItem* chip = w().find("fileChip");
    const QString path = chip->property("path").toString();
    // An empty path would make the last comparison pass for an inspector with an empty value.
    ASSERT_FALSE(path.isEmpty());
    w().click(chip);
    // The click need not open the inspector before it returns, so the result is waited for.
    ASSERT_TRUE(waitUntil([&] { return m().navigation().inspector().has_value(); })) << "the chip opened nothing";
    EXPECT_EQ(m().navigation().inspector()->kind, InspectorItem::Kind::file);
    EXPECT_EQ(m().navigation().inspector()->value, path.toStdString());
}

} // namespace
} // namespace didid::test
