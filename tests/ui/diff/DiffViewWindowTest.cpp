// The diff view on an offscreen window, driven by clicks and the wheel: it shows and marks
// the first file, a click shows another, a new list without it falls back to the first;
// lines are plain text and built only for the screen; a long diff scrolls down and a wide
// line sideways, and another file starts at the top left; a binary file and an empty list.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "git/DiffParser.h"
#include "ui/design/PaletteQml.h"
#include "ui/design/TokensQml.h"
#include "ui/diff/DiffDocument.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace didid::test {
namespace {

std::string fileText(const std::string& path, int lines, const std::string& extra = {}) {
    std::string s = "diff --git a/" + path + " b/" + path + "\n--- a/" + path + "\n+++ b/" + path + "\n@@ -1," +
                    std::to_string(lines) + " +1," + std::to_string(lines + 1) + " @@\n";
    // Every third line counted from 0 is a removed one, the others are context. That fixes the
    // counts the tests expect: 3 lines give 1 removed (0), 4 give 2 (0 and 3), 5 also give 2.
    for (int i = 0; i < lines; ++i)
        s += (i % 3 == 0 ? "-" : " ") + std::string("line ") + std::to_string(i) + "\n";
    // Added even when `extra` is empty, so each text file counts exactly one added line.
    s += "+" + extra + "\n";
    return s;
}

// Joins the texts into one patch before parsing, so the parser also has to find where each file
// starts. The order given here is the order in which the tests expect the rows.
std::vector<FileDiff> files(const std::vector<std::string>& texts) {
    std::string all;
    for (const auto& t : texts)
        all += t;
    return DiffParser::parse(all);
}

// Has no hunk and no "---"/"+++" lines, so there is nothing to count and the path stands only in
// the "diff --git" and "Binary files" lines.
std::string binaryText(const std::string& path) {
    return "diff --git a/" + path + " b/" + path + "\nindex 1..2 100644\nBinary files a/" + path + " and b/" + path +
           " differ\n";
}

// Holds one QML scene per test. `window` and `doc` are borrowed from the object tree under `root`
// and are dead once `root` is reset. `engine` is declared before `root` so that even plain member
// destruction takes the scene down before its engine.
struct DiffViewWindow : didid::test::WindowTest {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    DiffDocument* doc = nullptr;

    void SetUp() override {
        qtApp();
        MotionSingleton::instance().setEnabled(false);
        engine = std::make_unique<QQmlEngine>();
        // Has to come before setData, which resolves the imports of the text it is given.
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        // The alias makes the document reachable from C++: the tests put files into it with
        // setFiles and then only look at what the view made of them.
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { width: 900; height: 420; visible: true; color: ThemePalette.windowBackground\n"
                          "  property alias document: d\n"
                          "  DiffDocument { id: d }\n"
                          "  DiffView { objectName: \"view\"; anchors.fill: parent; document: d;\n"
                          "             emptyTitle: \"No changes\"; emptyMessage: \"Nothing to show.\" }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/DiffViewTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The caller owns what create() returns, so `root` takes it over. The component itself may
        // go at the end of SetUp; the created objects don't need it.
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        doc = qvariant_cast<DiffDocument*>(root->property("document"));
        ASSERT_TRUE(doc);
        // Clicks, wheel events and geometry checks need a window that is on its (offscreen)
        // screen, so no test body starts before that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // Runs also when an ASSERT ended SetUp early, so either pointer may still be null. The scene
    // goes inside endScene while the engine is alive, and the engine only after it.
    void TearDown() override {
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    // Walks the visual tree depth first, a parent before its children. A hidden item is skipped
    // with everything below it, so a placeholder that exists but is not shown counts as absent. A
    // match is still searched further down.
    static void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
        for (auto* child : from->childItems()) {
            if (!child->isVisible()) continue;
            if (child->objectName() == name) out.push_back(child);
            collect(child, name, out);
        }
    }
    // The pointers last only as long as the view keeps these items. Call this again after a click,
    // a scroll or setFiles instead of keeping an old result.
    std::vector<QQuickItem*> all(const QString& name) {
        std::vector<QQuickItem*> out;
        collect(window->contentItem(), name, out);
        return out;
    }
    // An item that is missing or hidden gives the same empty string as one with an empty text, so
    // an expected "" means "nothing shown here", not "an empty label exists".
    static QString textIn(QQuickItem* from, const QString& name) {
        std::vector<QQuickItem*> found;
        collect(from, name, found);
        return found.empty() ? QString() : found.front()->property("text").toString();
    }
    QQuickItem* item(const QString& name) {
        auto found = all(name);
        return found.empty() ? nullptr : found.front();
    }
    QString text(const QString& name) {
        auto* i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    // The file rows in list order.
    std::vector<QQuickItem*> fileRows() {
        auto rows = all("diffFileRow");
        // childItems() doesn't promise list order, so the rows are sorted by position. That works
        // because y is relative to the parent and the rows share one.
        std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return rows;
    }
    void click(QQuickItem* i) { didid::test::click(window, i); }
    // Sends one wheel step at the middle of `over`, in scene coordinates; the window then picks
    // the item under that point. The pixel delta stays empty, so the angle alone counts: 120 is
    // one notch, a negative y scrolls down and a negative x to the right.
    void wheel(QQuickItem* over, QPoint angle) {
        QPointF at = over->mapToScene(QPointF(over->width() / 2, over->height() / 2));
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window, &event);
    }
    QQuickItem* lines() { return item("diffLines"); }
    double prop(QQuickItem* i, const char* name) { return i->property(name).toDouble(); }
};

TEST_F(DiffViewWindow, ShowsTheFirstFileThenTheClickedOneAndFallsBackWhenItLeaves) {
    doc->setFiles(files({fileText("a.txt", 3), fileText("b.txt", 4), fileText("c.txt", 5), binaryText("d.png")}));
    ASSERT_TRUE(waitUntil([&] { return fileRows().size() == 4; }));
    auto rows = fileRows();
    // The view writes removed counts with the real minus sign U+2212, so an ASCII "-" would never
    // match.
    const QString minus(QChar(0x2212));
    struct Shown {
        QString letter, path, added, removed;
    };
    std::vector<Shown> want = {{"M", "a.txt", "+1", minus + "1"},
                               {"M", "b.txt", "+1", minus + "2"},
                               {"M", "c.txt", "+1", minus + "2"},
                               {"M", "d.png", "", ""}};
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(textIn(rows[i], "diffFileLetter"), want[i].letter);
        EXPECT_EQ(textIn(rows[i], "diffFilePath"), want[i].path);
        EXPECT_EQ(textIn(rows[i], "diffFileAdded"), want[i].added);
        EXPECT_EQ(textIn(rows[i], "diffFileRemoved"), want[i].removed);
    }
    EXPECT_EQ(textIn(rows[3], "diffFileBinary"), "bin");
    EXPECT_TRUE(rows[0]->property("selected").toBool());
    EXPECT_EQ(text("fileDiffPath"), "a.txt");
    // The list is 220 wide, as the empty list test checks too, and a row is 16 narrower: 204.
    EXPECT_EQ(rows[0]->width(), 220 - 16);

    click(rows[2]);
    ASSERT_TRUE(waitUntil([&] { return text("fileDiffPath") == "c.txt"; }));
    // Fetched anew, since the change of file may have replaced the row items.
    rows = fileRows();
    EXPECT_FALSE(rows[0]->property("selected").toBool());
    EXPECT_TRUE(rows[2]->property("selected").toBool());
    // The header counts both kinds, also a zero; the list only what is there.
    EXPECT_EQ(text("fileDiffAdded"), "+1");
    EXPECT_EQ(text("fileDiffRemoved"), minus + "2");

    // The shown c.txt leaves and the order changes as well. Falling back to b.txt proves that the
    // first file of the new list is taken, not a.txt, which was first before and is still there.
    doc->setFiles(files({fileText("b.txt", 4), fileText("a.txt", 3)}));
    ASSERT_TRUE(waitUntil([&] { return fileRows().size() == 2 && text("fileDiffPath") == "b.txt"; }));
    EXPECT_TRUE(fileRows()[0]->property("selected").toBool());
}

TEST_F(DiffViewWindow, LinesArePlainTextAndReachTheRightEdge) {
    // Tags, an entity and a tab in one line: rich text would swallow the tags and turn "&amp;"
    // into "&".
    doc->setFiles(files({fileText("page.html", 3, "<b>bold</b> &amp;\tend")}));
    ASSERT_TRUE(waitUntil([&] { return !all("diffLineText").empty(); }));
    QQuickItem* bold = nullptr;
    for (auto* t : all("diffLineText"))
        if (t->property("text").toString().startsWith("<b>")) bold = t;
    ASSERT_TRUE(bold);
    // The tab becomes four spaces whatever its column. Here it follows 17 characters, where tab
    // stops every four columns would leave room for only three.
    EXPECT_EQ(bold->property("text").toString(), "<b>bold</b> &amp;    end");
    EXPECT_EQ(bold->property("textFormat").toInt(), 0 /* Text.PlainText */);
    // A short diff's rows are as wide as the area.
    auto* row = bold->parentItem();
    // The row must fill the area although its text is short, or the coloured background would end
    // with the text.
    EXPECT_GE(row->width(), lines()->width());
    EXPECT_EQ(row->height(), 18);
    EXPECT_EQ(textIn(row, "diffOldNumber"), "");
    EXPECT_EQ(textIn(row, "diffNewNumber"), "3");
    EXPECT_EQ(textIn(row, "diffSign"), "+");
    // The added row's tint has an opacity of 0.14; 0.14 * 255 is 35.7, rounded to 36.
    EXPECT_EQ(row->property("color").value<QColor>().alpha(), qRound(0.14 * 255));
    EXPECT_EQ(textIn(lines(), "diffHunkHeader"), "@@ -1,3 +1,4 @@");
}

TEST_F(DiffViewWindow, RowsPickedByDraggingAreCopiedAsPatchText) {
    doc->setFiles(files({fileText("page.html", 3, "<b>bold</b>\tend")}));
    // Three numbered lines and the added one. The hunk header is a row of its own under another
    // name and is not among them.
    ASSERT_TRUE(waitUntil([&] { return all("diffLineText").size() == 4; }));
    // Finds a row by its text as shown, so the line with the tab has to be asked for with four
    // spaces. It returns the text's parent, the row item that carries `picked`.
    auto rowOf = [&](const QString& shown) -> QQuickItem* {
        for (auto* t : all("diffLineText"))
            if (t->property("text").toString() == shown) return t->parentItem();
        return nullptr;
    };
    auto* first = rowOf("line 0");
    auto* last = rowOf("<b>bold</b>    end");
    ASSERT_TRUE(first && last);
    // Window coordinates of a point 200 in from the row's left edge and half way down.
    auto centre = [](QQuickItem* i) { return i->mapToScene(QPointF(200, i->height() / 2)).toPoint(); };
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, centre(first));
    // The pointer passes a row in between, so the pick grows with the drag before it reaches the
    // last row.
    QTest::mouseMove(window, centre(rowOf("line 1")));
    QTest::mouseMove(window, centre(last));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, centre(last));
    EXPECT_TRUE(first->property("picked").toBool());
    EXPECT_TRUE(last->property("picked").toBool());
    // Emptied first, so the text read below can only come from this Ctrl+C.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    // The whole lines with the patch's signs, the tab as it was.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "-line 0\n line 1\n line 2\n+<b>bold</b>\tend");

    // Selecting all takes in the hunk header too, which the drag from line to line left out; the
    // copied text therefore starts with "@@".
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("@@ -1,3 +1,4 @@\n-line 0\n"));

    // Another file drops the pick.
    doc->setFiles(files({fileText("other.txt", 2)}));
    ASSERT_TRUE(waitUntil([&] { return rowOf("line 1") != nullptr && rowOf("line 0") != nullptr; }));
    EXPECT_FALSE(rowOf("line 0")->property("picked").toBool());
}

TEST_F(DiffViewWindow, ALongDiffScrollsBothWaysAndAnotherFileStartsAtTheTopLeft) {
    // The wide line comes last in the file, far below the rows built at first.
    std::string wide(600, 'w');
    doc->setFiles(files({fileText("long.txt", 3000, wide), fileText("short.txt", 2)}));
    ASSERT_TRUE(waitUntil([&] { return lines() && !all("diffLineText").empty() && fileRows().size() == 2; }));
    auto* list = lines();
    // The 3000 numbered lines, the added line and the hunk header.
    EXPECT_EQ(list->property("count").toInt(), 3000 + 1 + 1);
    // Only the rows on (and near) the screen exist.
    EXPECT_LT(all("diffLineText").size(), 100u);
    // The width must come from the whole document: the 600 character line is the last of 3002 rows
    // and has no item yet while the list stands at the top.
    EXPECT_GT(prop(list, "contentWidth"), list->width() + 1000);

    for (int i = 0; i < 20; ++i)
        wheel(list, QPoint(0, -120));
    // At 18 a row, 200 is a little more than 11 rows, enough to tell a real scroll from a nudge.
    ASSERT_TRUE(waitUntil([&] { return prop(list, "contentY") > 200; }));
    for (int i = 0; i < 10; ++i)
        wheel(list, QPoint(-120, 0));
    ASSERT_TRUE(waitUntil([&] { return prop(list, "contentX") > 50; }));
    // Still few after scrolling: rows that left the screen must not pile up.
    EXPECT_LT(all("diffLineText").size(), 100u);

    ASSERT_EQ(fileRows().size(), 2u);
    click(fileRows()[1]);
    ASSERT_TRUE(waitUntil([&] { return text("fileDiffPath") == "short.txt"; }));
    list = lines();
    // Compared with the origin and not with 0, because a ListView may place its first row at
    // another coordinate.
    EXPECT_EQ(prop(list, "contentX"), prop(list, "originX"));
    EXPECT_EQ(prop(list, "contentY"), prop(list, "originY"));

    ASSERT_EQ(fileRows().size(), 2u);
    click(fileRows()[0]);
    ASSERT_TRUE(waitUntil([&] { return text("fileDiffPath") == "long.txt"; }));
    // Coming back to the long file starts at its top again; the earlier scroll position is not
    // kept.
    EXPECT_EQ(prop(lines(), "contentY"), prop(lines(), "originY"));
}

TEST_F(DiffViewWindow, ALongPathIsCutInTheMiddle) {
    // 314 characters: 4 for "src/", 300 for the folder and 10 for "/Final.cpp", too many for a
    // window 900 wide.
    std::string path = "src/" + std::string(300, 'd') + "/Final.cpp";
    doc->setFiles(files({fileText(path, 2)}));
    ASSERT_TRUE(waitUntil([&] { return fileRows().size() == 1 && !text("fileDiffPath").isEmpty(); }));
    auto shown = text("fileDiffPath");
    // The header's text is itself the shortened string, so both ends and the ellipsis (U+2026) can
    // be checked in it.
    EXPECT_TRUE(shown.startsWith("src/ddd")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/Final.cpp")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    auto rowPath = textIn(fileRows()[0], "diffFilePath");
    // The row differs from the header: its text stays the whole path.
    EXPECT_EQ(rowPath, QString::fromStdString(path));
    EXPECT_EQ(fileRows()[0]->property("displayPath").toString(), QString::fromStdString(path));
}

TEST_F(DiffViewWindow, BinaryFileAndEmptyList) {
    doc->setFiles(files({binaryText("logo.png")}));
    ASSERT_TRUE(waitUntil([&] { return item("fileDiffPlaceholder") != nullptr; }));
    EXPECT_EQ(item("fileDiffPlaceholder")->property("title").toString(), "Binary file");
    // A binary file has a placeholder in place of both the counts and the lines; null here means
    // absent or hidden.
    EXPECT_EQ(item("fileDiffCounts"), nullptr);
    EXPECT_EQ(item("diffLines"), nullptr);

    // With no files the file's own pane goes, but the list keeps its 220, so the layout doesn't
    // jump when files come or leave.
    doc->setFiles({});
    ASSERT_TRUE(waitUntil([&] { return fileRows().empty(); }));
    EXPECT_EQ(item("fileDiffView"), nullptr);
    ASSERT_TRUE(item("diffFileList"));
    EXPECT_EQ(item("diffFileList")->width(), 220);
    ASSERT_TRUE(item("diffEmpty"));
    EXPECT_EQ(item("diffEmpty")->property("title").toString(), "No changes");

    // Looked at by a person: the PNG lands in DIDID_TEST_PNG_DIR when set.
    if (const char* dir = std::getenv("DIDID_TEST_PNG_DIR")) {
        doc->setFiles(files({fileText("src/app.cpp", 12, "<b>added</b>"), fileText("docs/NOTES.md", 4),
                             binaryText("logo.png")}));
        ASSERT_TRUE(waitUntil([&] { return !all("diffLineText").empty(); }));
        for (bool dark : {false, true}) {
            PaletteSingleton::instance().setSystemDark(dark);
            // The grab must wait for a frame drawn after the palette change, or the image could
            // still show the former colours.
            ASSERT_TRUE(waitForFrame(window));
            auto name = std::string("diffview-") + (dark ? "dark" : "light") + ".png";
            window->grabWindow().save(QString::fromStdString((std::filesystem::path(dir) / name).string()));
        }
        // The palette is a singleton that outlives this test, so light is put back for the tests
        // after it.
        PaletteSingleton::instance().setSystemDark(false);
    }
}

} // namespace
} // namespace didid::test
