// The memory tab on an offscreen window over the application's model, driven by real
// clicks and keys: teaching a memory, a refused one keeping its text, pinning, editing and
// forgetting a row.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "core/query/Q.h"
#include "ui/app/PageContext.h"
#include "ui/design/TokensQml.h"
#include "ui/employee/MemoryTab.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace didid::test {
namespace {

// Shows MemoryTab for Iris in a real QQuickWindow over the application's model, rebuilt for each
// test. The helpers find items by object name and send clicks and keys; a change goes through the
// model and comes back as rows, so the tests poll with waitUntil instead of checking right after
// an action.
struct MemoryTabWindow : didid::test::WindowTest {
    ModelHarness h;
    Company company;
    Employee iris;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;

    void SetUp() override {
        // Turned off before any QML exists, since the tests compare row positions and visibility
        // soon after a change.
        MotionSingleton::instance().setEnabled(false);
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        // Both employees must be in the snapshot before the loop below, or iris would stay empty
        // and the tab would get an empty employee id.
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2; }));
        for (const auto& e : h->snap().employees)
            if (e.name == "Iris Chen") iris = e;

        engine = std::make_unique<QQmlEngine>();
        // The context goes in before the component is created, so that bindings can already
        // resolve it when they are first evaluated.
        page_context::install(*engine, &h.model());
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { id: win; width: 900; height: 900; visible: true\n"
                          "  required property string employee\n"
                          "  MemoryTab { anchors.fill: parent; employeeId: win.employee }\n}\n",
                          QUrl(QStringLiteral("qrc:/MemoryTabTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The id is passed at creation because a required property left unset makes creation fail.
        // The root pointer owns the window, which therefore outlives the local component.
        root.reset(component.createWithInitialProperties({{"employee", QString::fromStdString(iris.id)}}));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        // An item gets active focus only in an active window, and the focus waits in the tests
        // depend on that.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // Waits for the first load, so that a test doesn't take a list that hasn't arrived for an
        // empty one. The null check covers polls before the model object can be found.
        ASSERT_TRUE(waitUntil([&] { return tab() && tab()->loaded(); }));
    }

    void TearDown() override {
        // gtest runs this even when an ASSERT in SetUp failed, so the engine may be null. The
        // scene has to go before the engine that runs it; after the reset, the window pointer
        // dangles.
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    MemoryTabModel* tab() { return root->findChild<MemoryTabModel*>(); }
    // Items by object name in the item tree below `from` (a repeater's rows are no QObject
    // children of the window).
    static void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
        // Goes depth first and leaves out the starting item itself. Hidden items are collected
        // too, so callers check visibility themselves.
        for (auto* child : from->childItems()) {
            if (child->objectName() == name) out.push_back(child);
            collect(child, name, out);
        }
    }
    // A null start gives null, so in(rowOf(...), ...) can be polled while the row doesn't exist
    // yet. With several matches the first in tree order wins.
    static QQuickItem* in(QQuickItem* from, const char* name) {
        if (!from) return nullptr;
        std::vector<QQuickItem*> found;
        collect(from, QString::fromLatin1(name), found);
        return found.empty() ? nullptr : found.front();
    }
    QQuickItem* item(const char* name) { return in(window->contentItem(), name); }
    std::vector<QQuickItem*> rows() {
        std::vector<QQuickItem*> found;
        collect(window->contentItem(), QStringLiteral("memoryRow"), found);
        return found;
    }
    // The row showing that text, or null.
    QQuickItem* rowOf(const QString& body) {
        // Compares the row's body property, not the text in its editor, so a row being edited is
        // still found by its old text until the save shows.
        for (auto* r : rows())
            if (r->property("body").toString() == body && r->isVisible()) return r;
        return nullptr;
    }
    // The visible rows' bodies, top to bottom.
    std::vector<std::string> shownBodies() {
        // The item tree's order need not be the order on screen, so rows are sorted by their scene
        // y: rows at 120 and 60 come out with the one at 60 first.
        std::vector<std::pair<double, std::string>> found;
        for (auto* r : rows())
            if (r->isVisible())
                found.emplace_back(r->mapToScene({0, 0}).y(), r->property("body").toString().toStdString());
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& f : found) out.push_back(f.second);
        return out;
    }
    void click(QQuickItem* target) { didid::test::click(window, target); }
    void type(const QString& text) {
        // The keys go to whichever item has focus. Only Latin-1 characters work, as toLatin1 gives
        // 0 for others.
        for (QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(window, key, mods); }
    // A failed ASSERT in here ends only this helper; the calling test runs on.
    void focusComposer() {
        click(item("memoryComposerField"));
        ASSERT_TRUE(waitUntil([&] { return item("memoryComposerField")->hasActiveFocus(); }));
    }
    std::vector<std::string> toastBodies() {
        std::vector<std::string> out;
        // Filters by title so that other notices don't count towards the expected refusals.
        for (const auto& t : h->notices().toasts())
            if (t.title == "Couldn't do that") out.push_back(t.title + ": " + t.body);
        return out;
    }
    std::vector<MemoryEntry> storedOwn() {
        // Reads the store directly, past the tab's model, and only Iris's own scope: memories of
        // the company scope aren't counted.
        return h.read([&](Connection& c) { return Q::memories(c, company.id, MemoryScope::employee, iris.id); });
    }
};

// One long scenario in which each step starts from the rows the last one left, so the order of the
// blocks matters.
TEST_F(MemoryTabWindow, TeachPinEditAndForgetByClicksAndKeys) {
    EXPECT_EQ(item("memoryTitle")->property("text").toString(), QStringLiteral("What Iris remembers"));
    ASSERT_TRUE(waitUntil([&] { return item("memoryEmpty")->isVisible(); }));
    EXPECT_EQ(item("memoryEmptyTitle")->property("text").toString(), QStringLiteral("Nothing here yet"));
    EXPECT_FALSE(item("memoryRemember")->isEnabled());

    // "Remember" stores the typed text under "Things to know", added by the CEO today.
    focusComposer();
    type("Deploys go out on Tuesdays");
    ASSERT_TRUE(item("memoryRemember")->isEnabled());
    click(item("memoryRemember"));
    ASSERT_TRUE(waitUntil([&] { return rowOf("Deploys go out on Tuesdays"); }));
    QQuickItem* deploys = rowOf("Deploys go out on Tuesdays");
    // The locale is fixed so that the expected date, such as "Mar 5", doesn't depend on the
    // machine's settings.
    QString today = QLocale(QLocale::English, QLocale::UnitedStates).toString(QDate::currentDate(), "MMM d");
    EXPECT_EQ(in(deploys, "memoryMeta")->property("text").toString(), "Added by you \u00b7 " + today);
    EXPECT_EQ(in(deploys, "memoryGroupTitle")->property("text").toString(), QStringLiteral("Things to know"));
    EXPECT_TRUE(in(deploys, "memoryGroupTitle")->isVisible());
    EXPECT_FALSE(in(deploys, "memoryPinMark")->isVisible());
    EXPECT_FALSE(in(deploys, "memoryTags")->isVisible());
    // The row may show before the store's answer empties the composer.
    EXPECT_TRUE(waitUntil([&] { return item("memoryComposerField")->property("text").toString().isEmpty(); }));
    EXPECT_FALSE(item("memoryEmpty")->isVisible());

    // Over 1000 characters: the toast says why and the text stays in the field.
    QString tooLong(1001, QLatin1Char('m'));
    // Set as a property to spare 1001 key clicks; 1001 is one character over the limit.
    item("memoryComposerField")->setProperty("text", tooLong);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !toastBodies().empty(); }));
    EXPECT_EQ(toastBodies(), std::vector<std::string>{
                                 "Couldn't do that: Keep memories under 1000 characters; split into several entries."});
    // Lets pending work finish first, otherwise the checks below could pass before a late change
    // to the field or the store shows up.
    ASSERT_TRUE(h.drain());
    EXPECT_EQ(item("memoryComposerField")->property("text").toString(), tooLong);
    EXPECT_EQ(storedOwn().size(), 1u);

    // Enter adds, Shift+Enter breaks the line.
    item("memoryComposerField")->setProperty("text", QString());
    focusComposer();
    type("API key");
    press(Qt::Key_Return, Qt::ShiftModifier);
    type("rotates monthly");
    EXPECT_EQ(item("memoryComposerField")->property("text").toString(), QStringLiteral("API key\nrotates monthly"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return rowOf("API key\nrotates monthly"); }));
    // Newest first.
    EXPECT_EQ(shownBodies(), (std::vector<std::string>{"API key\nrotates monthly", "Deploys go out on Tuesdays"}));

    // Pin: the filled pin shows and the row sorts first.
    click(in(rowOf("Deploys go out on Tuesdays"), "memoryPin"));
    ASSERT_TRUE(waitUntil([&] {
        return shownBodies() == std::vector<std::string>{"Deploys go out on Tuesdays", "API key\nrotates monthly"};
    }));
    // Looked up again, because the reordering may have replaced the row's item and left the old
    // pointer stale.
    deploys = rowOf("Deploys go out on Tuesdays");
    EXPECT_TRUE(in(deploys, "memoryPinMark")->isVisible());
    EXPECT_EQ(in(deploys, "memoryPinMark")->property("symbol").toString(), QStringLiteral("pin.fill"));
    EXPECT_EQ(in(deploys, "memoryPin")->property("text").toString(), QStringLiteral("Unpin"));
    EXPECT_FALSE(in(rowOf("API key\nrotates monthly"), "memoryPinMark")->isVisible());

    // Edit by click; Escape keeps what was typed in the open editor and gives the keys back,
    // Cancel drops the edit.
    click(in(rowOf("API key\nrotates monthly"), "memoryEdit"));
    QQuickItem* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Assigned on each poll, so after the wait it points to the editor that met the condition.
        editor = in(rowOf("API key\nrotates monthly"), "memoryEditField");
        return editor && editor->isVisible() && editor->hasActiveFocus();
    }));
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("API key\nrotates monthly"));
    // The expected text below ends in " soon", so this also checks that the editor opens with the
    // caret at the end.
    type(" soon");
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !editor->hasActiveFocus(); }));
    EXPECT_FALSE(tab()->editingId().isEmpty());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("API key\nrotates monthly soon"));
    click(in(rowOf("API key\nrotates monthly"), "memoryCancel"));
    ASSERT_TRUE(waitUntil([&] { return tab()->editingId().isEmpty(); }));
    EXPECT_FALSE(in(rowOf("API key\nrotates monthly"), "memoryEditField")->isVisible());
    // Untouched, Escape ends the edit.
    click(in(rowOf("API key\nrotates monthly"), "memoryEdit"));
    ASSERT_TRUE(waitUntil([&] {
        editor = in(rowOf("API key\nrotates monthly"), "memoryEditField");
        return editor && editor->isVisible() && editor->hasActiveFocus();
    }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return tab()->editingId().isEmpty(); }));

    // Edit again: it starts from the stored text; Enter saves.
    click(in(rowOf("API key\nrotates monthly"), "memoryEdit"));
    ASSERT_TRUE(waitUntil([&] {
        editor = in(rowOf("API key\nrotates monthly"), "memoryEditField");
        return editor && editor->hasActiveFocus();
    }));
    // The " soon" typed earlier is gone, which shows that Cancel really dropped it.
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("API key\nrotates monthly"));
    type(" on the 1st");
    press(Qt::Key_Return);
    // The new row and the closing of the editor may come at different moments, so the wait asks
    // for both.
    ASSERT_TRUE(waitUntil([&] { return rowOf("API key\nrotates monthly on the 1st") && tab()->editingId().isEmpty(); }));

    // "Save" by click.
    click(in(rowOf("API key\nrotates monthly on the 1st"), "memoryEdit"));
    // Focus isn't needed here, as the text is set as a property and no keys are sent.
    ASSERT_TRUE(waitUntil([&] { return tab()->editingId() != QString(); }));
    editor = in(rowOf("API key\nrotates monthly on the 1st"), "memoryEditField");
    editor->setProperty("text", QStringLiteral("The API key rotates monthly"));
    click(in(rowOf("API key\nrotates monthly on the 1st"), "memorySave"));
    ASSERT_TRUE(waitUntil([&] { return rowOf("The API key rotates monthly") && tab()->editingId().isEmpty(); }));

    // Forget by click: the row goes at once.
    click(in(rowOf("Deploys go out on Tuesdays"), "memoryForget"));
    ASSERT_TRUE(waitUntil([&] { return shownBodies() == std::vector<std::string>{"The API key rotates monthly"}; }));
    // The row vanishing proves only the view; this checks the store, and the ASSERT protects the
    // index on the next line.
    ASSERT_EQ(storedOwn().size(), 1u);
    EXPECT_EQ(storedOwn()[0].body, "The API key rotates monthly");
    // Still the single toast from the overlong text: no later step was refused.
    EXPECT_EQ(toastBodies().size(), 1u);
}

TEST_F(MemoryTabWindow, ShelvesSearchAndTheEmptyState) {
    // The memories are added through the service, not the tab, so the wait below also checks that
    // the open tab picks up outside changes. One belongs to the company, with no employee, the
    // other to Iris.
    h.call([&](OfficeService& s) {
        s.remember(Caller::human(), "Release on Fridays", MemoryKind::decision, MemoryScope::company, {"ops"}, 2,
                   company.id, std::nullopt);
        s.remember(Caller::human(), "Iris likes short briefs", MemoryKind::preference, MemoryScope::employee, {}, 2,
                   company.id, iris.id);
        return 0;
    });
    ASSERT_TRUE(waitUntil([&] { return rowOf("Iris likes short briefs"); }));
    EXPECT_EQ(in(rowOf("Iris likes short briefs"), "memoryGroupTitle")->property("text").toString(),
              QStringLiteral("Preferences"));

    click(item("memoryShelf_workspace"));
    // Asks for the new row and the absence of the old one, so a half-switched list doesn't pass.
    ASSERT_TRUE(waitUntil([&] { return rowOf("Release on Fridays") && !rowOf("Iris likes short briefs"); }));
    EXPECT_EQ(in(rowOf("Release on Fridays"), "memoryTags")->property("text").toString(), QStringLiteral("#ops"));
    EXPECT_EQ(item("memoryExplainer")->property("text").toString(),
              QStringLiteral("Everyone in Kestrel reads these: how the team works and what it's for."));

    click(item("memorySearch"));
    type("fri");
    // Waits for the query to reach the model, so that the row check isn't made against the
    // unfiltered list. "fri" finds "Fridays", so case doesn't matter.
    ASSERT_TRUE(waitUntil([&] { return tab()->query() == "fri"; }));
    EXPECT_TRUE(rowOf("Release on Fridays"));
    // Adds to the text already there, making the query "frix", which no memory contains.
    type("x");
    ASSERT_TRUE(waitUntil([&] { return item("memoryEmpty")->isVisible(); }));
    EXPECT_EQ(item("memoryEmptyTitle")->property("text").toString(), QStringLiteral("Nothing matches \u201cfrix\u201d"));
    EXPECT_FALSE(item("memoryEmptyHint")->isVisible());
}

} // namespace
} // namespace didid::test
