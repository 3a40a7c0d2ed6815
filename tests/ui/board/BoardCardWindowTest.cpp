// The board's two cards on an offscreen window over the application's model: the quick-add
// card driven by real keys and clicks (a title and Return create a task, a refused one keeps
// the text, Esc closes: at once while empty, after a warning with a title), and the task card showing what it should for a table of tasks.

#include "ui/UiTestSupport.h"

#include "core/query/Q.h"
#include "core/query/QInterface.h"
#include "ui/board/QuickAdd.h"
#include "ui/app/PageContext.h"
#include "ui/design/TokensQml.h"
#include "ui/shell/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace didid::test {
namespace {

// Fixture for the card tests. SetUp brings up the model, a company and a QML engine; a test then
// calls host() with a QML snippet, and the lookups, clicks and keys below act on the window host()
// made, so they need host() to have run first.
struct BoardCardWindow : didid::test::WindowTest {
    ModelHarness h;
    Company company;
    // Found by name in SetUp, because ids are made when the company is stored.
    std::string iris;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    // Points into root, which owns the window. A new host() call replaces both, so item pointers
    // from an earlier scene must not be kept.
    QQuickWindow* window = nullptr;

    void SetUp() override {
        // The switch sits on a singleton, so it applies to the whole process; it is set before any
        // QML of the test is loaded.
        MotionSingleton::instance().setEnabled(false);
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        // The snapshot arrives after enterWorkspace() returns. Both conditions matter: the loop
        // below looks for Iris among the employees, and a test reads currentProject()->id.
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2 && h->currentProject(); }));
        for (const auto& e : h->snap().employees)
            if (e.name == "Iris Chen") iris = e.id;
        engine = std::make_unique<QQmlEngine>();
        // Goes in before host() creates anything from this engine, so the cards find the model
        // when they are built.
        page_context::install(*engine, &h.model());
        engine->addImportPath(QStringLiteral("qrc:/"));
    }

    void TearDown() override {
        // The scene must go while its engine still lives, so root is reset first and the engine
        // after it. GoogleTest runs TearDown even when an assertion in SetUp failed, hence the
        // check for an engine that was not made yet.
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    // A window 320 wide holding `body` (QML below the window, with `win` as its id).
    void host(const QString& body, const QVariantMap& properties = {}) {
        // Drops the previous scene before building the next, so a test may call host() in a loop
        // and have one window at a time.
        root.reset();
        QQmlComponent component(engine.get());
        // The source is the string built here. The URL serves as its base address and shows up in
        // error messages.
        component.setData(("import QtQuick\nimport Didid\n"
                           "Window { id: win; width: 320; height: 400; visible: true\n" +
                           body + "\n}\n")
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/BoardCardTest.qml")));
        // The ASSERT macros return without a value, which is why host() is void; the component's
        // own error text is added so that a typo in a snippet is readable in the test output.
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Initial properties are set before the component completes, so a Component.onCompleted
        // handler inside the body can already read them from `win`.
        root.reset(component.createWithInitialProperties(properties));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        // An item has active focus only in an active window, and the keyboard tests wait for
        // exactly that.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Walks depth first and adds a parent before its descendants, hidden items included. `from`
    // itself is not compared, only what lies below it.
    static void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
        for (auto* child : from->childItems()) {
            if (child->objectName() == name) out.push_back(child);
            collect(child, name, out);
        }
    }
    std::vector<QQuickItem*> all(const char* name) {
        std::vector<QQuickItem*> found;
        collect(window->contentItem(), QString::fromLatin1(name), found);
        return found;
    }
    // The first match in tree order, or null when there is none; where a name repeats, such as the
    // label pills, use all().
    QQuickItem* item(const char* name) {
        auto found = all(name);
        return found.empty() ? nullptr : found.front();
    }
    // Shown on screen: visible itself and through every parent.
    bool shown(const char* name) {
        // isVisible() already takes hidden parents into account, but the opacity is the item's
        // own. An item that does not exist counts as not shown, just like a hidden one.
        QQuickItem* i = item(name);
        return i && i->isVisible() && i->opacity() > 0;
    }
    // A missing item gives an empty string, so comparing with "" holds for an absent text as well
    // as a blank one.
    QString text(const char* name) {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    // Clicks where the item is once the window has laid out and drawn what changed.
    void click(QQuickItem* target) { didid::test::click(window, target); }
    // Sends one key click per character to the window, which passes it to whatever has focus. The
    // conversion limits the text to Latin-1.
    void type(const QString& text) {
        for (QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    // The open menu's entries, top to bottom.
    std::vector<QQuickItem*> menuEntries() {
        std::vector<QQuickItem*> found;
        // A std::function rather than a plain lambda, because the walk calls itself by name.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* from) {
            for (auto* child : from->childItems()) {
                // The match is by class name as a string, so the control's private header is not
                // needed. Dividers are another class and are left out; the visibility check leaves
                // out entries of a closed menu.
                if (child->inherits("QQuickMenuItem") && child->isVisible()) found.push_back(child);
                walk(child);
            }
        };
        // Starts one level above the content item when there is one, so that a popup placed beside
        // the content is found too.
        walk(window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem());
        // Tree order need not be screen order, so the entries are sorted by their height in the
        // scene.
        std::sort(found.begin(), found.end(),
                  [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y(); });
        return found;
    }
    std::vector<std::string> menuItems() {
        std::vector<std::string> out;
        for (auto* i : menuEntries()) out.push_back(i->property("text").toString().toStdString());
        return out;
    }
    // Compares the whole text and returns null while no such entry is visible, so it can serve as
    // the condition of a wait for the menu to open.
    QQuickItem* menuItem(const char* text) {
        for (auto* i : menuEntries())
            if (i->property("text").toString() == QString::fromUtf8(text)) return i;
        return nullptr;
    }
    // Reads the database and not the model, so a test sees what was really stored, whether or not
    // the snapshot has caught up.
    std::vector<WorkTask> stored() {
        return h.read([&](Connection& c) { return Q::companyTasks(c, company.id); });
    }
    // The toasts of failed actions (the engine may tell of its own background failures).
    std::vector<std::string> refusals() {
        std::vector<std::string> out;
        for (const auto& t : h->notices().toasts())
            if (t.title == "Couldn't do that") out.push_back(t.body);
        return out;
    }
};

// One scene runs through the whole test and the steps build on each other: the title left behind
// by the refused create is the draft that Esc then warns about.
TEST_F(BoardCardWindow, QuickAddTypesATitleAndReturnCreatesThenEscCloses) {
    // The handlers bring the card's signals up to the window: the created ids gather in `made`,
    // and closedSeen gives the C++ side a signal on root that it can spy on by name.
    host("signal closedSeen()\n"
         "property var made: []\n"
         "QuickAddCard { width: 248; status: \"backlog\"\n"
         "  onCreated: (taskId) => win.made = win.made.concat([taskId])\n"
         "  onClosed: win.closedSeen() }");
    QQuickItem* field = item("quickAddTitle");
    ASSERT_TRUE(field);
    // The title field has the keys as soon as the card shows.
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    EXPECT_FALSE(item("quickAddCreate")->isEnabled());
    EXPECT_EQ(text("quickAddAssigneeName").toStdString(), "Unassigned");

    // Blank: Return does nothing and the text stays.
    type("   ");
    QTest::keyClick(window, Qt::Key_Return);
    // Lets outstanding work finish first; otherwise a create wrongly started by Return might reach
    // the database only after the check for an empty list.
    ASSERT_TRUE(h.drain());
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(field->property("text").toString().toStdString(), "   ");

    // The three blanks are still in the field, so it now holds "   Write tests ". The stored title
    // is "Write tests", which shows that both ends are trimmed.
    type("Write tests ");
    EXPECT_TRUE(item("quickAddCreate")->isEnabled());
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return root->property("made").toList().size() == 1; }));
    auto tasks = stored();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].title, "Write tests");
    EXPECT_EQ(tasks[0].status, TaskStatus::backlog);
    EXPECT_EQ(tasks[0].projectId, h->currentProject()->id);
    // The id the card reports must be that of the stored row, as a listener would use it to find
    // the new task.
    EXPECT_EQ(root->property("made").toList().at(0).toString().toStdString(), tasks[0].id);
    // Empty, with the keys, ready for the next one; Return added no line.
    EXPECT_TRUE(field->property("text").toString().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));

    // A refused create keeps what was typed in the field.
    h.write([](Connection& c) {
        // The trigger makes the insert fail inside the database, so the error takes the same route
        // as a real storage failure. ABORT undoes the statement, which is why one task remains
        // stored afterwards.
        c.exec("CREATE TRIGGER refuse_task BEFORE INSERT ON task BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    });
    type("Plan the launch");
    click(item("quickAddCreate"));
    ASSERT_TRUE(waitUntil([&] { return !refusals().empty(); }));
    EXPECT_NE(refusals()[0].find("the disk is full"), std::string::npos) << refusals()[0];
    // The click went to the button, yet the keys must end up back in the field so that the user
    // can correct the title and try again.
    EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    EXPECT_EQ(field->property("text").toString().toStdString(), "Plan the launch");
    EXPECT_EQ(stored().size(), 1u);

    // A typed title asks for a second Esc before it goes.
    QSignalSpy closed(root.get(), SIGNAL(closedSeen()));
    QTest::keyClick(window, Qt::Key_Escape);
    // Checked without waiting: the key click is handled before keyClick returns, so a close on the
    // first Esc would already have been counted.
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(waitUntil([&] { return shown("draftEscapeWarning"); }));
    EXPECT_EQ(field->property("text").toString().toStdString(), "Plan the launch");
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(BoardCardWindow, QuickAddListsDroppedFilesAndTheChosenAssignee) {
    host("QuickAddCard { width: 248 }");
    // The card's model is found by type among the children of root; no object name is needed.
    auto* model = root->findChild<QuickAddModel*>();
    ASSERT_TRUE(model);
    auto path = h.dir().path() / "a-rather-long-name-for-a-spec-file.md";
    // One usable address is enough for a true result: the local path is taken, the web link is
    // passed over, and a single file row appears. The path is only a name here; the test writes no
    // such file.
    ASSERT_TRUE(model->addUrls({QUrl::fromLocalFile(QString::fromStdString(path.string())), QUrl("https://x.org/a")}));
    ASSERT_TRUE(waitUntil([&] { return all("quickAddFile").size() == 1; }));
    EXPECT_EQ(text("quickAddFileName").toStdString(), "a-rather-long-name-for-a-spec-file.md");
    click(item("quickAddRemoveFile"));
    EXPECT_TRUE(waitUntil([&] { return model->files().isEmpty() && !shown("quickAddFiles"); }));

    // The menu: "Unassigned", a divider, then the employees in the workspace's order.
    EXPECT_GT(item("quickAddAssigneeName")->width(), 0);
    click(item("quickAddAssignee"));
    // Three entries and not four, because menuItems() leaves the divider out.
    ASSERT_TRUE(waitUntil([&] { return menuItems().size() == 3; }));
    EXPECT_EQ(menuItems(), (std::vector<std::string>{"Unassigned", "Nora", "Iris Chen"}));
    click(menuItem("Iris Chen"));
    ASSERT_TRUE(waitUntil([&] { return text("quickAddAssigneeName") == "Iris Chen"; }));
    EXPECT_EQ(model->assigneeId().toStdString(), iris);
    // Measured before and after the choice, so neither name is squeezed to nothing in a card 248
    // wide.
    EXPECT_GT(item("quickAddAssigneeName")->width(), 0);
    click(item("quickAddAssignee"));
    ASSERT_TRUE(waitUntil([&] { return menuItem("Unassigned"); }));
    click(menuItem("Unassigned"));
    ASSERT_TRUE(waitUntil([&] { return text("quickAddAssigneeName") == "Unassigned"; }));
    // An empty id is how the model says that nobody is assigned.
    EXPECT_TRUE(model->assigneeId().isEmpty());
}

// A drag from another program that enters the card, hovers and drops there; whether the
// drop was taken. `hovering` sees the card while the drag is over it.
bool dropOnto(QQuickWindow* window, QQuickItem* target, const QList<QUrl>& urls,
              const std::function<void()>& hovering = {}) {
    // The centre of the target in scene coordinates, which are also the window's, since the events
    // go to the window and not to the item.
    QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent handles the event before it returns, so the events and the mime data can live on
    // the stack. The enter must come first: the window uses it to find the item that takes the
    // later move and drop.
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    // Runs between the move and the drop, the only moment at which the hover state can be seen.
    if (hovering) hovering();
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    // Qt creates a drop event as ignored, so it counts as accepted only if something under the
    // pointer took it.
    return drop.isAccepted();
}

TEST_F(BoardCardWindow, QuickAddTitleGrowsFromOneToFourLines) {
    host("QuickAddCard { width: 248 }");
    auto* model = root->findChild<QuickAddModel*>();
    QQuickItem* field = item("quickAddTitle");
    ASSERT_TRUE(model && field);
    // The height of the empty field is the unit for the rest, so the test does not depend on the
    // font: four lines should measure four times this.
    const double one = field->height();
    ASSERT_GT(one, 0);
    struct Case {
        // Six lines must measure the same as four, which pins the upper limit. That case comes
        // last and leaves the field at full height for the card check after the loop.
        const char* title;
        int lines;
    } cases[] = {{"", 1}, {"One line", 1}, {"a\nb", 2}, {"a\nb\nc\nd", 4}, {"a\nb\nc\nd\ne\nf", 4}};
    for (const auto& c : cases) {
        model->setTitle(QString::fromUtf8(c.title));
        // The new height comes with a later layout pass, so it is waited for; a difference below
        // two pixels is put down to rounding.
        EXPECT_TRUE(waitUntil([&] { return std::abs(field->height() - one * c.lines) < 2; }))
            << c.title << ": " << field->height() << " for lines of " << one;
    }
    // The card grows with it.
    EXPECT_GT(item("quickAddCard")->implicitHeight(), one * 4);
}

TEST_F(BoardCardWindow, QuickAddTakesDroppedLocalFilesOnly) {
    host("QuickAddCard { width: 248 }");
    auto* model = root->findChild<QuickAddModel*>();
    auto* card = item("quickAddCard");
    ASSERT_TRUE(model && card);
    QUrl spec = QUrl::fromLocalFile(QString::fromStdString((h.dir().path() / "spec.md").string()));
    QUrl folder = QUrl::fromLocalFile(QString::fromStdString(h.dir().path().string()));

    // A web link is refused and adds nothing.
    EXPECT_FALSE(dropOnto(window, card, {QUrl("https://example.com/spec.md")}));
    EXPECT_TRUE(model->files().isEmpty());

    // Files and folders are taken, and the card lights up while they hover.
    bool lit = false;
    // Of the three addresses two are local, so the drop is accepted and two entries are added; the
    // web link among them does not spoil the rest.
    EXPECT_TRUE(dropOnto(window, card, {spec, QUrl("https://example.com"), folder},
                         [&] { lit = card->property("droppingFiles").toBool(); }));
    EXPECT_TRUE(lit);
    EXPECT_FALSE(card->property("droppingFiles").toBool());
    EXPECT_EQ(model->files().size(), 2);
    // Nothing new: refused.
    EXPECT_FALSE(dropOnto(window, card, {spec}));
    EXPECT_EQ(model->files().size(), 2);
}

// One row of the table: the properties given to the card and what should then be on screen.
struct CardCase {
    const char* name;
    QVariantMap properties;
    // What shows: the signs, the labels, the texts of the foot row.
    bool needsYou, coding, priorityGlyph;
    // The number of visible pills. Three is the limit in the table: five labels give three pills
    // and "+2" in `more`.
    int pills;
    const char* more;
    bool unassigned;
    const char* progress; // "" hidden
    const char* due;      // "" hidden
    bool dueRed;
};

TEST_F(BoardCardWindow, TaskCardShowsWhatItsTaskHas) {
    const QVariantMap base{{"taskKey", "KS-4"}, {"title", "Add crash reporting"}, {"status", "todo"}};
    // Copies `base` and lays the extra values over it, so a case names only what differs and
    // `base` itself stays unchanged.
    auto with = [&](QVariantMap extra) {
        QVariantMap m = base;
        for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
        return m;
    };
    // The rows tell values that look alike apart: priorities 0 and 1 show the glyph while 3 and no
    // priority do not, a pull request alone shows no coding sign, and a subtask total of zero
    // hides the progress instead of showing "0/0".
    const CardCase cases[] = {
        {"plain", base, false, false, false, 0, "", true, "", "", false},
        {"urgent, needs you, with a pull request",
         with({{"priority", 0}, {"needsYou", true}, {"coding", true}, {"hasPr", true}}), true, true, true, 0, "", true, "",
         "", false},
        {"a pull request without a repository, low priority", with({{"priority", 3}, {"hasPr", true}}), false, false,
         false, 0, "", true, "", "", false},
        {"three labels", with({{"labels", QStringList{"a", "b", "c"}}}), false, false, false, 3, "", true, "", "", false},
        {"five labels, high priority", with({{"labels", QStringList{"a", "b", "c", "d", "e"}}, {"priority", 1}}), false,
         false, true, 3, "+2", true, "", "", false},
        {"assigned, subtasks, due", with({{"assigneeName", "Iris Chen"},
                                          {"progressDone", 1}, {"progressTotal", 4}, {"dueText", "Jun 5"}}),
         false, false, false, 0, "", false, "1/4", "Jun 5", false},
        {"no subtasks, overdue", with({{"progressDone", 0}, {"progressTotal", 0}, {"dueText", "Jun 5"}, {"overdue", true}}),
         false, false, false, 0, "", true, "", "Jun 5", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a new window for each case, so no value is left over from the one before. The
        // values travel as a map and are assigned by name on completion, which spares writing them
        // as QML text.
        host("property var props\nTaskCard { id: tc; width: 248; Component.onCompleted: { for (var k in win.props) tc[k] = win.props[k] } }",
             {{"props", c.properties}});
        ASSERT_TRUE(item("taskCard"));
        EXPECT_EQ(text("taskCardKey").toStdString(), "KS-4");
        EXPECT_EQ(text("taskCardTitle").toStdString(), "Add crash reporting");
        EXPECT_EQ(shown("taskCardNeedsYou"), c.needsYou);
        EXPECT_EQ(shown("taskCardCoding"), c.coding);
        EXPECT_EQ(shown("taskPriorityGlyph"), c.priorityGlyph);
        int pills = 0;
        // Counts visible pills only, since hidden ones may exist in the tree.
        for (auto* p : all("taskCardLabel")) pills += p->isVisible() ? 1 : 0;
        EXPECT_EQ(pills, c.pills);
        EXPECT_EQ(shown("taskCardLabels"), c.pills > 0);
        // An empty string starts with its end mark, so comparing the first character with 0 asks
        // whether a text is expected at all.
        EXPECT_EQ(shown("taskCardMoreLabels"), *c.more != 0);
        EXPECT_EQ(text("taskCardMoreLabels").toStdString(), c.more);
        EXPECT_EQ(shown("taskCardUnassigned"), c.unassigned);
        EXPECT_EQ(shown("taskCardAvatar"), !c.unassigned);
        EXPECT_EQ(shown("taskCardProgress"), *c.progress != 0);
        if (*c.progress) EXPECT_EQ(text("taskCardProgressText").toStdString(), c.progress);
        EXPECT_EQ(shown("taskCardDue"), *c.due != 0);
        if (*c.due) {
            EXPECT_EQ(text("taskCardDueText").toStdString(), c.due);
            QColor colour = item("taskCardDueText")->property("color").value<QColor>();
            // Tests for a clearly red tone and not one exact colour, so a change of shade in the
            // design does not break it.
            EXPECT_EQ(colour.red() > 200 && colour.green() < 100, c.dueRed) << colour.name().toStdString();
        }
    }
}

TEST_F(BoardCardWindow, TaskCardCutsLongTitlesAndDimsOnlyItsCancelledBody) {
    QString longTitle;
    // Thirty words are far more than three lines can hold at this width. They contain no quotes,
    // so the title can be pasted straight into the QML string.
    for (int i = 0; i < 30; ++i) longTitle += QStringLiteral("word%1 ").arg(i);
    host("TaskCard { width: 248; taskKey: \"KS-9\"; status: \"cancelled\"; dropBefore: true; title: \"" + longTitle +
         "\" }");
    QQuickItem* title = item("taskCardTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("lineCount").toInt(), 3);
    EXPECT_TRUE(title->property("truncated").toBool());
    // The fading belongs to the body alone; the drop marker lies outside it and must keep full
    // strength to remain readable on a cancelled card.
    EXPECT_DOUBLE_EQ(item("taskCardBody")->opacity(), 0.6);
    ASSERT_TRUE(shown("dropIndicator"));
    EXPECT_DOUBLE_EQ(item("dropIndicator")->opacity(), 1.0);
    // The marker sits above the card's body, 3 high with 6 below.
    EXPECT_DOUBLE_EQ(item("taskCardBody")->y() - item("dropIndicator")->y(), 9.0);

    // Hovering lifts the card: a stronger fill and a shadow; leaving drops them again.
    auto fillAlpha = [&] { return item("taskCardFill")->property("color").value<QColor>().alphaF(); };
    // `away` is inside the 320 by 400 window but right of the 248 wide card; `over` is a point
    // well within the card's body.
    QPoint away(300, 390), over = item("taskCardBody")->mapToScene({40, 20}).toPoint();
    QTest::mouseMove(window, away);
    // Starts from a known state with the pointer off the card. The resting alpha of 0.05 and the
    // hover alpha of 0.08 are 0.03 apart, so a tolerance of 0.01 cannot confuse them.
    ASSERT_TRUE(waitUntil([&] { return std::abs(fillAlpha() - 0.05) < 0.01; })) << fillAlpha();
    EXPECT_DOUBLE_EQ(item("taskCardShadow")->opacity(), 0.0);
    QTest::mouseMove(window, over);
    ASSERT_TRUE(waitUntil([&] { return std::abs(fillAlpha() - 0.08) < 0.01; })) << fillAlpha();
    EXPECT_TRUE(waitUntil([&] { return std::abs(item("taskCardShadow")->opacity() - 0.1) < 0.001; }));
    QTest::mouseMove(window, away);
    EXPECT_TRUE(waitUntil([&] { return std::abs(fillAlpha() - 0.05) < 0.01; })) << fillAlpha();
}

TEST_F(BoardCardWindow, CardsDrawInLightAndDark) {
    // The column is 248 wide with 16 on either side, which makes the 280 used as the image width
    // below.
    const QString qml = QStringLiteral(
        "Column { x: 16; y: 16; width: 248; spacing: 8\n"
        "  QuickAddCard { width: 248; status: \"todo\" }\n"
        "  TaskCard { width: 248; taskKey: \"KS-12\"; title: \"Q4 growth plan with a title that runs to a second line\";"
        "    priority: 0; needsYou: true; coding: true; hasPr: true; labels: [\"growth\", \"q4\", \"plan\", \"okr\"];"
        "    assigneeName: \"Iris Chen\"; progressDone: 1; progressTotal: 4; dueText: \"Jun 5\";"
        "    overdue: true; status: \"inProgress\" }\n"
        "  TaskCard { width: 248; taskKey: \"KS-3\"; title: \"Add crash reporting\"; priority: 1; status: \"todo\";"
        "    dropBefore: true; coding: true }\n"
        "  TaskCard { width: 248; taskKey: \"KS-1\"; title: \"Old idea\"; status: \"cancelled\" }\n"
        "}");
    for (bool dark : {false, true}) {
        auto image = renderSnippet(h.model(), qml, 280, 420, dark, dark ? "board-cards-dark.png" : "board-cards-light.png");
        ASSERT_FALSE(image.isNull());
        // The picture may have more pixels than the 280 units asked for: 560 pixels would give a
        // scale of 2. The areas below stay in layout units and are converted with it.
        double scale = image.width() / 280.0;
        // The quick-add card and the first task card carry text and signs, not a flat fill.
        EXPECT_GT(distinctColours(image, QRectF(16, 16, 248, 60), scale), 3) << dark;
        EXPECT_GT(distinctColours(image, QRectF(16, 100, 248, 100), scale), 5) << dark;
    }
}

} // namespace
} // namespace didid::test
