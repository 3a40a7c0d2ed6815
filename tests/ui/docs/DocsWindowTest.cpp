// The docs page in the main window, reached through navigation, over the application's model
// and a real docs folder, driven by clicks and keys: a note created from the name row,
// renames by Return, by the focus moving away and one cancelled with Escape (which the
// window's own Escape never hears and which leaves the file as it was), a search, and a
// move to the trash after the question.

#include "ui/FakeDesktop.h"
#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/services/PageServices.h"

#include "ui/app/Navigation.h"
#include "ui/design/TokensQml.h"
#include "ui/services/DocsLibrary.h"
#include "ui/docs/DocsPage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a real window over a started model and a folder on disk, then works from outside:
// it clicks and types, looks items up by object name, and compares what is drawn with the files
// and with what the fake desktop recorded. Items are created and hidden as the page changes, so
// tests look them up again inside waitUntil rather than trusting one lookup.
struct DocsWindow : didid::test::WindowTest {
    FakeDesktop desktop;
    ModelHarness h{[] {
        ModelHarness::Options o;
        o.env.skipOnboarding = "1";
        return o;
    }()};
    Company company;
    fs::path root;
    std::unique_ptr<MainWindow> win;
    QQuickWindow* window = nullptr;
    // The window's own Escape, counted.
    std::unique_ptr<QSignalSpy> escapes;

    // The order matters. The project must be current before docsDir() is dereferenced, and the
    // files are written before the page opens. The final wait expects two rows because only the
    // top level is listed: Brief.md and the Research folder, with a.md hidden inside it.
    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        ASSERT_TRUE(waitUntil([&] { return h->currentProject() != nullptr; }));
        root = fs::path(*h->docsDir());
        writeFile(root / "Brief.md", "# Brief\n");
        writeFile(root / "Research" / "a.md", "a");

        win = std::make_unique<MainWindow>(h.model());
        ASSERT_TRUE(win->window());
        window = win->window();
        ASSERT_TRUE(win->windowEscape());
        escapes = std::make_unique<QSignalSpy>(win->windowEscape(), SIGNAL(unclaimedEscape()));
        inEvent([&] { h->navigation().navigate(Route::page(Route::Kind::docs)); });
        ASSERT_TRUE(waitUntil([&] { return rows().size() == 2 && page(); }));
    }

    // The spy goes first because it listens to an object taken from the window, and the window
    // goes before the members it was built over, since h and its model are destroyed only after
    // TearDown.
    void TearDown() override {
        escapes.reset();
        win.reset();
    }

    // Walks the visual tree depth first, putting a match before its own descendants. It follows
    // childItems() rather than QObject children, and takes hidden items too, so callers filter by
    // visibility. `from` itself is never tested.
    static void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
        for (auto* child : from->childItems()) {
            if (child->objectName() == name) out.push_back(child);
            collect(child, name, out);
        }
    }
    // Returns the first visible match. Null means either that no such item exists or that each one
    // is hidden, which is why tests use a null result to show that something has closed.
    QQuickItem* item(const char* name) {
        std::vector<QQuickItem*> found;
        collect(window->contentItem(), QString::fromLatin1(name), found);
        for (auto* f : found)
            if (f->isVisible()) return f;
        return nullptr;
    }
    // Limits the search to one subtree. Names such as docRename can occur in more than one row, so
    // a search of the whole window could return another row's button.
    QQuickItem* inside(QQuickItem* from, const char* name) {
        std::vector<QQuickItem*> found;
        collect(from, QString::fromLatin1(name), found);
        for (auto* f : found)
            if (f->isVisible()) return f;
        return nullptr;
    }
    // Rows without height are left out as well as hidden ones, so the size of the result counts
    // what a person would see in the list.
    std::vector<QQuickItem*> rows() {
        std::vector<QQuickItem*> found, shown;
        collect(window->contentItem(), QStringLiteral("docRow"), found);
        for (auto* r : found)
            if (r->isVisible() && r->height() > 0) shown.push_back(r);
        return shown;
    }
    // The match is on the full name, extension included and case respected: "Plan.md", not "Plan".
    QQuickItem* rowNamed(const QString& name) {
        for (auto* r : rows())
            if (r->property("name").toString() == name) return r;
        return nullptr;
    }
    // Null while no page is visible, and also while the visible page has a model of another type,
    // so SetUp can use it to tell that the docs page has arrived.
    DocsPageModel* page() {
        auto* view = item("page");
        return view ? qobject_cast<DocsPageModel*>(view->property("model").value<QObject*>()) : nullptr;
    }
    void click(QQuickItem* target) { didid::test::click(window, target); }
    void hover(QQuickItem* target) {
        QTest::mouseMove(window, target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // Keys go to the window, which hands them to whatever holds the focus, so wait for a field's
    // active focus before calling this. Text must stay within Latin-1, as other characters have no
    // key here.
    void type(const QString& text) {
        for (QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(window, key, mods); }
    QQuickItem* renameField() { return item("docRenameField"); }
    // Hovers the row and presses its Rename button; the field comes focused.
    void startRename(const QString& name) {
        // An ASSERT in a helper returns from the helper alone. Callers therefore wrap this in
        // ASSERT_NO_FATAL_FAILURE, without which a test would go on typing with no rename field
        // open.
        QQuickItem* row = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (row = rowNamed(name)) != nullptr; }));
        hover(row);
        QQuickItem* button = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (button = inside(row, "docRename")) != nullptr; }));
        click(button);
        ASSERT_TRUE(waitUntil([&] { return renameField() && renameField()->hasActiveFocus(); }));
        EXPECT_EQ(renameField()->property("text").toString(), name);
    }
    bool listed(const std::string& relative) {
        for (const auto& i : h->pages().docs().items())
            if (i.relativePath == relative) return true;
        return false;
    }
    // Lists the top level only, folders included. The result is sorted because directory iteration
    // has no set order, so expected lists must be written in sorted order too.
    std::vector<std::string> onDisk() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(root))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Files dragged over the page show the shared drop overlay, inset 10 from the page, saying
// where a drop adds them; the drag leaving takes it away again.
TEST_F(DocsWindow, FilesDraggedOverThePageShowTheDropOverlay) {
    auto* area = item("docsDropArea");
    ASSERT_TRUE(area);
    const QRectF covered = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
    const QPoint at = covered.center().toPoint();
    // The drag events keep a pointer to this data without owning it, so it has to outlive both of
    // them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/notes.md"))});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QQuickItem* overlay = nullptr;
    // Waiting for full opacity, not just for the item, makes sure the overlay has finished
    // appearing before its label and panel are read.
    ASSERT_TRUE(waitUntil([&] { return (overlay = item("fileDropOverlay")) && overlay->opacity() == 1; }));
    EXPECT_EQ(item("fileDropLabel")->property("text").toString(), "Drop to add to Docs");
    auto* panel = item("fileDropPanel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height())), covered.adjusted(10, 10, -10, -10));

    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window, &leave);
    EXPECT_TRUE(waitUntil([&] { return !item("fileDropOverlay"); }));
}

TEST_F(DocsWindow, CreateRenameSearchAndTrashByClicksAndKeys) {
    // ---- A note from the name row: Return creates it and the inspector shows it.
    click(item("docsNewNoteButton"));
    ASSERT_TRUE(waitUntil([&] { return item("docsNameField") && item("docsNameField")->hasActiveFocus(); }));
    type("Plan");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return rowNamed("Plan.md") != nullptr; }));
    EXPECT_FALSE(item("docsNameRow"));
    // The typed name had no extension: "Plan" gives the file Plan.md and a first heading made from
    // the name as typed.
    EXPECT_EQ(readFile(root / "Plan.md"), "# Plan\n\n");
    // The folder's watcher may list the note before the write's own completion opens it.
    ASSERT_TRUE(waitUntil([&] { return h->navigation().inspector().has_value(); }));
    EXPECT_EQ(h->navigation().inspector()->value, (root / "Plan.md").string());
    EXPECT_TRUE(rowNamed("Plan.md")->property("selected").toBool());

    // ---- Escape leaves the file as it was, and the window's Escape never hears it.
    ASSERT_NO_FATAL_FAILURE(startRename("Plan.md"));
    press(Qt::Key_A, Qt::ControlModifier);
    type("Dropped");
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return renameField() == nullptr; }));
    // A file wrongly renamed might show only after a later scan, so a full scan is forced and
    // waited for, and pending events are delivered, before the absence of any change is checked.
    h->pages().docs().refresh();
    ASSERT_TRUE(waitUntil([&] { return !h->pages().docs().scanning(); }));
    qtApp().processEvents();
    EXPECT_EQ(escapes->count(), 0);
    EXPECT_EQ(onDisk(), (std::vector<std::string>{"Brief.md", "Plan.md", "Research"}));

    // ---- Return renames once; the inspector follows.
    ASSERT_NO_FATAL_FAILURE(startRename("Plan.md"));
    // Selecting everything replaces the whole name, extension included. "Roadmap" alone is typed,
    // yet the file is expected as Roadmap.md, so the rename must put the extension back.
    press(Qt::Key_A, Qt::ControlModifier);
    type("Roadmap");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return rowNamed("Roadmap.md") != nullptr; }));
    // Comparing the complete listing also shows that nothing is left under the old name and that
    // no second file was made.
    EXPECT_EQ(onDisk(), (std::vector<std::string>{"Brief.md", "Research", "Roadmap.md"}));
    EXPECT_TRUE(waitUntil([&] {
        const auto& shown = h->navigation().inspector();
        return shown && shown->value == (root / "Roadmap.md").string();
    }));

    // ---- The focus moving away commits as well.
    ASSERT_NO_FATAL_FAILURE(startRename("Brief.md"));
    press(Qt::Key_A, Qt::ControlModifier);
    type("Summary");
    // This click does two jobs: it takes the focus from the rename field, which commits "Summary",
    // and it leaves the search field ready for the typing below.
    click(item("docsSearch"));
    ASSERT_TRUE(waitUntil([&] { return rowNamed("Summary.md") != nullptr; }));
    EXPECT_EQ(onDisk(), (std::vector<std::string>{"Research", "Roadmap.md", "Summary.md"}));

    // ---- A search across folders; a hit in a folder says where it lies.
    type("A.MD");
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 1; }));
    EXPECT_EQ(item("docsStatus")->property("text").toString(), "1 match in all docs");
    EXPECT_TRUE(rows()[0]->property("meta").toString().startsWith(QStringLiteral("Research \u00b7 Markdown")));
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 3; }));

    // ---- Trash after the question, through the desktop's trash.
    auto* row = rowNamed("Summary.md");
    ASSERT_TRUE(row);
    hover(row);
    QQuickItem* del = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (del = inside(row, "docDelete")) != nullptr; }));
    click(del);
    ASSERT_TRUE(waitUntil([&] { return item("docsTrashConfirm") != nullptr; }));
    EXPECT_EQ(item("docsTrashTitle")->property("text").toString(), QStringLiteral("Move \u201cSummary.md\u201d to the Trash?"));
    click(item("docsTrashConfirmButton"));
    ASSERT_TRUE(waitUntil([&] { return rowNamed("Summary.md") == nullptr; }));
    // Comparing with a list of one also rules out a second request for the same file.
    EXPECT_EQ(desktop.trashed, std::vector<QString>{QString::fromStdString((root / "Summary.md").string())});
    EXPECT_FALSE(item("docsTrashConfirm"));
}

// A long name keeps its place when the row is hovered: the buttons come beside where it
// was drawn, never over it, and a click there opens the file rather than pressing a button.
TEST_F(DocsWindow, ALongNamesHoverButtonsLeaveTheNameWhereItWasDrawn) {
    const QString name = QStringLiteral("Quarterly planning notes for the onboarding redesign and the pricing "
                                        "page experiments with every open question.md");
    writeFile(root / name.toStdString(), "# Notes\n");
    h->pages().docs().refresh();
    QQuickItem* row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = rowNamed(name)) != nullptr; }));
    // Parks the pointer away from the row so that the name is first measured without the buttons.
    // Measured while hovered, it would have nothing to be compared with.
    QTest::mouseMove(window, QPoint(2, 2));
    ASSERT_TRUE(waitUntil([&] { return inside(row, "docRowButtons") == nullptr; }));
    ASSERT_TRUE(waitForRest(window));
    QQuickItem* label = inside(row, "docRowName");
    ASSERT_TRUE(label);
    // Uses the painted width because the label item can be wider than its text, and only the drawn
    // text must stay clear of the buttons.
    const QRectF drawn = QRectF(sceneRect(label).topLeft(), QSizeF(label->property("paintedWidth").toDouble(), label->height()));
    ASSERT_GT(drawn.width(), row->width() / 2) << "the name is not long";

    hover(row);
    QQuickItem* buttons = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (buttons = inside(row, "docRowButtons")) != nullptr; }));
    ASSERT_TRUE(waitForRest(window));
    EXPECT_FALSE(sceneRect(buttons).intersects(drawn));
    EXPECT_EQ(QRectF(sceneRect(label).topLeft(), QSizeF(label->property("paintedWidth").toDouble(), label->height())), drawn);

    // Aims three pixels inside the right end of the drawn text, where an overlapping button would
    // be hit first.
    didid::test::click(window, QPointF(drawn.right() - 3, drawn.center().y()));
    ASSERT_TRUE(waitUntil([&] { return h->navigation().inspector().has_value(); }));
    EXPECT_EQ(h->navigation().inspector()->value, (root / name.toStdString()).string());
    EXPECT_FALSE(renameField());
    EXPECT_TRUE(page()->renaming().isEmpty());
    EXPECT_FALSE(item("docsTrashConfirm"));
}

TEST_F(DocsWindow, FoldersOpenIntoTheBreadcrumbAndEscapeClosesTheNameRow) {
    click(rowNamed("Research"));
    ASSERT_TRUE(waitUntil([&] { return item("docsBreadcrumb") != nullptr; }));
    EXPECT_EQ(item("docsCrumbLast")->property("text").toString(), "Research");
    // The list follows the folder in a read of its own, after the breadcrumb.
    EXPECT_TRUE(waitUntil([&] { return rows().size() == 1u; })) << rows().size();

    click(item("docsNewNoteButton"));
    ASSERT_TRUE(waitUntil([&] { return item("docsNameField") && item("docsNameField")->hasActiveFocus(); }));
    type("Draft");
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return item("docsNameRow") == nullptr; }));
    EXPECT_EQ(escapes->count(), 0);
    EXPECT_FALSE(fs::exists(root / "Research" / "Draft.md"));

    // Back at the top there are two rows again, which holds only because the cancelled Draft left
    // no file.
    click(item("docsCrumb"));
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 2; }));
    EXPECT_EQ(item("docsStatus")->property("text").toString(), "Recently modified");
}

TEST_F(DocsWindow, ContextMenusOfARowAndOfTheList) {
    auto* row = rowNamed("Brief.md");
    ASSERT_TRUE(row);
    auto centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
    didid::test::click(window, QPointF(centre), Qt::RightButton);
    QQuickItem* copy = nullptr;
    // The menu entry can exist before it is laid out. A click aims at the item's place, so the
    // wait also asks for a width.
    ASSERT_TRUE(waitUntil([&] { return (copy = item("docMenuCopyPath")) != nullptr && copy->width() > 0; }));
    EXPECT_TRUE(item("docMenuOpenDefault"));
    click(copy);
    EXPECT_EQ(desktop.clipboard, QString::fromStdString((root / "Brief.md").string()));
    // A right click did not open the file.
    EXPECT_FALSE(h->navigation().inspector());

    // Below the rows: the list's own menu.
    auto* list = item("docsList");
    ASSERT_TRUE(list);
    auto below = list->mapToScene(QPointF(list->width() / 2, list->height() - 20)).toPoint();
    // The first menu must be gone before the next right click, or that click could go to the menu
    // instead of the list.
    ASSERT_TRUE(waitUntil([&] { return item("docMenuCopyPath") == nullptr; }));
    didid::test::click(window, QPointF(below), Qt::RightButton);
    QQuickItem* newNote = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (newNote = item("docsListNewNote")) != nullptr && newNote->width() > 0; }));
    click(newNote);
    ASSERT_TRUE(waitUntil([&] { return item("docsNameField") && item("docsNameField")->hasActiveFocus(); }));
}

// Every text item under `from` that shows exactly `text`.
void textsShowing(QQuickItem* from, const QString& text, std::vector<QQuickItem*>& out) {
    for (auto* child : from->childItems()) {
        // Matches by class name, which also accepts types derived from it. Visibility is not
        // checked, so hidden texts with the same content are held to the same rule.
        if (child->inherits("QQuickText") && child->property("text").toString() == text) out.push_back(child);
        textsShowing(child, text, out);
    }
}

TEST_F(DocsWindow, NamesFromTheDiskAndTheWorkspaceAreShownAsPlainText) {
    const QString marked = QStringLiteral("<b>Loud</b>");
    h.call([&](OfficeService& s) {
        ProjectChange change;
        change.name = marked.toStdString();
        s.updateProject(h->currentProject()->id, change);
        return 0;
    });
    // No refresh is asked for here: the wait below relies on the library noticing the new files by
    // itself.
    writeFile(root / "<i>Tilted.md", "t");
    writeFile(root / "<b>Bold" / "inner.md", "i");
    ASSERT_TRUE(waitUntil([&] { return rowNamed("<i>Tilted.md") && rowNamed("<b>Bold"); }));
    ASSERT_TRUE(waitUntil([&] { return item("docsProjectTab")->property("text").toString() == marked; }));

    auto plainEverywhere = [&](const QString& text) {
        std::vector<QQuickItem*> shown;
        textsShowing(window->contentItem(), text, shown);
        // Finding no such text counts as failure; otherwise a misspelt or missing name would pass
        // without anything being checked.
        if (shown.empty()) return false;
        // Format 0 is plain text. Qt's default for a text item is to detect markup, which would
        // draw "<b>Loud</b>" in bold, so a single item left at the default fails the check.
        for (auto* t : shown)
            if (t->property("textFormat").toInt() != 0) return false;
        return true;
    };
    EXPECT_TRUE(plainEverywhere(QStringLiteral("<i>Tilted.md")));
    EXPECT_TRUE(plainEverywhere(marked));
    click(rowNamed("<b>Bold"));
    ASSERT_TRUE(waitUntil([&] { return item("docsBreadcrumb") != nullptr; }));
    EXPECT_TRUE(plainEverywhere(QStringLiteral("<b>Bold")));
    EXPECT_TRUE(item("docsEmptyTitle") == nullptr || plainEverywhere(item("docsEmptyTitle")->property("text").toString()));
}

} // namespace
} // namespace didid::test
