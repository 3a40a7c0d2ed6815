// The shared views rendered headless, light and dark: the Markdown view with chips, the
// chip row, the page header with its controls, and the small views. Writes one PNG per
// appearance (DIDID_VIEWS_GALLERY_DIR, default a temporary folder) for looking at, and
// checks what the views decided.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "support/TempDir.h"
#include "ui/views/MarkdownModel.h"
#include "ui/views/ViewsQml.h"

#include <QDir>
#include <QJSValue>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QPointer>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// Avatars of person chips ask a closed loopback port, never the internet.
[[maybe_unused]] static const bool viewsAvatarsOnLoopback = [] {
    // Runs during static initialisation, before a test body can create a view that might read the
    // variable.
    qputenv("DIDID_AVATAR_SERVICE", "http://127.0.0.1:9");
    return true;
}();

namespace didid {
namespace {

// The dark flag is copied to the theme once, when the page completes, so it has to be set as the
// page is created. Motion is switched off there too, so grabs don't catch a half-run animation.
// The header's actions read density: at 1 the filter shrinks to its icon, at 2 "Resolve all" also
// disappears and "New" becomes an icon.
const char* galleryQml = R"QML(
import QtQuick
import Didid

Rectangle {
    id: page
    property string folder
    property bool dark: false
    width: 860
    height: column.implicitHeight + 40
    color: ThemePalette.isDark ? "#202126" : "#f7f7f9"
    Component.onCompleted: { Motion.enabled = false; ThemePalette.systemDark = page.dark }

    Column {
        id: column
        y: 0
        width: parent.width
        spacing: 18

        PageHeader {
            objectName: "header"
            width: parent.width
            title: "Inbox"
            subtitle: "3 decisions waiting for you"
            actions: Component {
                Row {
                    property int density: 0
                    spacing: 8
                    HeaderSearchField { prompt: "Search inbox"; minWidth: 120; idealWidth: density === 0 ? 220 : 160 }
                    HeaderMenu { symbol: "line.3.horizontal.decrease"; text: "Filter"; active: true; iconOnly: density > 0; square: density > 0 }
                    HeaderButton { symbol: "checkmark"; text: "Resolve all"; visible: density < 2 }
                    HeaderButton { symbol: "plus"; text: "New"; prominent: true; iconOnly: density === 2; square: density === 2 }
                }
            }
            PageTabs {
                PageTab { text: "Open"; count: 3; selected: true }
                PageTab { text: "Resolved"; count: 0 }
                PageTab { text: "All"; count: 12 }
            }
        }

        Column {
            x: 28
            width: parent.width - 56
            spacing: 18

            MarkdownText {
                objectName: "chips"
                width: parent.width
                size: 14
                roots: [page.folder]
                baseDir: page.folder + "/ws"
                text: "## Done\n\nI wrote the report to `" + page.folder + "/ws/attachments/q3-report.pdf` and updated `src/main.cpp`.\n\n1. Read " + page.folder + "/ws/notes.md first\n2. Then the very long " + page.folder + "/ws/an-extremely-long-file-name-for-testing.txt\n\n- plain bullet\n- [site](https://example.com) and **bold** with `code`\n"
            }
            MarkdownText {
                objectName: "plain"
                width: parent.width
                size: 13
                roots: [page.folder]
                text: "# Weekly summary\n\nRevenue grew *12%* and costs ~~rose~~ fell. See https://example.com/reports/q3 for more.\n\n> Keep the launch date; the risk is small.\n\n```cpp\nint main() { return compute_the_answer_with_a_rather_long_function_name(42, \"and some arguments\"); }\n```\n\n| Name | Role | Cost |\n|:--|:--|--:|\n| Ada | Engineer | $12.50 |\n| Bo | Designer | $3.10 |\n| Cy | Writer | $0.40 |\n\n- [x] ship it\n- [ ] tell the team\n  - nested item\n\n<script>alert(1)</script> [bad](javascript:alert(1))\n\n---\n"
            }
            FileChipRow {
                width: 420
                paths: [page.folder + "/ws/attachments/q3-report.pdf", page.folder + "/ws/notes.md",
                        page.folder + "/ws/src/main.cpp", page.folder + "/ws/src/", page.folder + "/ws/gone.png",
                        page.folder + "/ws/clip.mov"]
                onRemove: function(p) {}
            }
            Row {
                spacing: 8
                EmployeeStatusPill { status: "working" }
                EmployeeStatusPill { status: "waitingOnHuman" }
                EmployeeStatusPill { status: "idle" }
                EmployeeStatusPill { status: "error" }
                PersonChip { employeeId: ""; size: 20 }
                PersonChip { employeeId: "no-such-person"; size: 20 }
                RelativeTime { date: new Date(Date.now() - 5 * 60 * 1000); color: ThemePalette.secondary; font.pixelSize: 12 }
            }
            Column {
                width: 320
                HoverRow { width: parent.width; height: 32; selected: true
                    Text { x: 10; anchors.verticalCenter: parent.verticalCenter; text: "Selected row"; color: ThemePalette.primary } }
                HoverRow { width: parent.width; height: 32
                    Text { x: 10; anchors.verticalCenter: parent.verticalCenter; text: "Plain row"; color: ThemePalette.primary } }
            }
        }
    }
}
)QML";

// Fixture for the gallery page: each test gets its own folder of files for the chips to name, and
// render turns the page into a shown window and a saved picture.
class ViewsGalleryTest : public didid::test::WindowTest {
protected:
    // The chip row also names ws/gone.png, which is not written here, so the page includes a chip
    // for a file that does not exist. src/main.cpp in the text is relative and is found through
    // the page's baseDir, the ws folder.
    void SetUp() override {
        test::qtApp();
        test::writeFile(dir / "ws/attachments/q3-report.pdf", "%PDF");
        test::writeFile(dir / "ws/notes.md", "# notes");
        test::writeFile(dir / "ws/src/main.cpp", "int main;");
        test::writeFile(dir / "ws/an-extremely-long-file-name-for-testing.txt", "x");
        test::writeFile(dir / "ws/clip.mov", "x");
    }

    // The gallery in one appearance; the root item, or null when it does not load.
    QQuickItem* render(QQuickView& view, bool dark, const QString& png) {
        // Lets the engine find the Didid module that the QML text imports among the compiled-in
        // resources.
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(view.engine());
        component.setData(galleryQml, QUrl(QStringLiteral("qrc:/gallery/Gallery.qml")));
        // Checked before creating, because errorString then holds the parse or import errors with
        // their positions.
        if (!component.isReady()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // Given as initial properties, not set afterwards, because Component.onCompleted reads
        // page.dark and the chip paths are built from page.folder.
        QVariantMap props{{"folder", QString::fromStdString(dir.path().string())}, {"dark", dark}};
        // The cast gives null both when creation fails and when the root is not a visual item;
        // either way the test is failed here and the caller only has to check for null.
        auto* root = qobject_cast<QQuickItem*>(component.createWithInitialProperties(props, view.engine()->rootContext()));
        if (!root) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // The item was made by hand, so the view gets an empty address and no component, just the
        // finished root to show.
        view.setContent(QUrl(), nullptr, root);
        view.resize(static_cast<int>(root->width()), static_cast<int>(root->height()));
        view.show();
        // The window has to be on screen before its contents are laid out and drawn for the grab
        // further down.
        test::waitUntil([&] { return view.isExposed(); });
        // Layouts, loaders and the chip pictures done, then once more at the size they made.
        (void)test::waitForRest(&view);
        // The page's height follows its column, and the column grows as documents are parsed and
        // loaders finish, so the first size can be too small for the picture.
        view.resize(static_cast<int>(root->width()), static_cast<int>(root->height()));
        (void)test::waitForRest(&view);
        QImage image = view.grabWindow();
        EXPECT_FALSE(image.isNull());
        // The environment variable wins when it is set; otherwise the pictures gather in one fixed
        // folder under the system's temporary folder, so a later run overwrites them.
        QString folder = qEnvironmentVariable("DIDID_VIEWS_GALLERY_DIR", QDir::tempPath() + "/didid-views-gallery");
        QDir().mkpath(folder);
        EXPECT_TRUE(image.save(folder + u'/' + png));
        // Not one flat colour.
        QColor first = image.pixelColor(0, 0);
        // Samples every seventh pixel in both directions against the top left corner and stops at
        // the first difference. A blank window or a failed draw would leave this false.
        bool varied = false;
        for (int y = 0; y < image.height() && !varied; y += 7)
            for (int x = 0; x < image.width() && !varied; x += 7) varied = image.pixelColor(x, y) != first;
        EXPECT_TRUE(varied);
        // The caller deletes the root, and does so while the view and its engine still exist.
        return root;
    }

    // Lives as long as the fixture, so the files are there while the page is shown.
    test::TempDir dir;
};

TEST_F(ViewsGalleryTest, RendersInLightAndDark) {
    // Each appearance gets its own view and engine, since the page applies its dark flag only when
    // it completes.
    for (bool dark : {false, true}) {
        QQuickView view;
        QQuickItem* root = render(view, dark, dark ? QStringLiteral("views-dark.png") : QStringLiteral("views-light.png"));
        ASSERT_TRUE(root);
        // The items are found by the objectName given in galleryQml, so renaming one there breaks
        // this lookup.
        auto* chips = root->findChild<QQuickItem*>(QStringLiteral("chips"));
        auto* plain = root->findChild<QQuickItem*>(QStringLiteral("plain"));
        ASSERT_TRUE(chips && plain);
        // The document is handled as a plain QObject: its state is read through named properties
        // and its methods are called by name, as QML would do it.
        QObject* chipDoc = chips->property("document").value<QObject*>();
        QObject* plainDoc = plain->property("document").value<QObject*>();
        ASSERT_TRUE(chipDoc && plainDoc);
        // Each document is parsed on the pool.
        ASSERT_TRUE(test::waitUntil([&] {
            return !chipDoc->property("pending").toBool() && !plainDoc->property("pending").toBool();
        }));
        // The first text names files that SetUp wrote below the given root. The second holds a web
        // address, code and a table but no such file, so it must come out without chips.
        EXPECT_TRUE(chipDoc->property("hasChips").toBool());
        EXPECT_FALSE(plainDoc->property("hasChips").toBool());
        // Agent text: a web address opens at once; script and foreign schemes open nothing
        // (files are decided on the pool, with an application: PeopleShownWindowTest).
        QSignalSpy opened(chipDoc, SIGNAL(opened(QString, QString)));
        // On the same thread invokeMethod calls straight through, so a signal from these two links
        // would already be counted when the size is checked below.
        for (const char* link : {"javascript:alert(1)", "didid-open:///etc/passwd"})
            QMetaObject::invokeMethod(chipDoc, "activate", Q_ARG(QString, QString::fromLatin1(link)));
        QMetaObject::invokeMethod(chipDoc, "activate", Q_ARG(QString, QStringLiteral("https://example.com")));
        // One signal for three calls means that the script and the foreign scheme sent nothing. It
        // must hold before front() is used.
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.front().value(0).toString(), QStringLiteral("external"));
        auto* header = root->findChild<QQuickItem*>(QStringLiteral("header"));
        ASSERT_TRUE(header);
        // At the gallery's full width of 860 the header has room for its actions in their widest
        // form.
        EXPECT_EQ(header->property("density").toInt(), 0);
        // Removed at the end of each pass, before the view declared in this pass is destroyed with
        // its engine.
        delete root;
    }
}

TEST_F(ViewsGalleryTest, NarrowHeaderStepsDownTheActions) {
    QQuickView view;
    QQuickItem* root = render(view, false, QStringLiteral("views-wide.png"));
    ASSERT_TRUE(root);
    auto* header = root->findChild<QQuickItem*>(QStringLiteral("header"));
    ASSERT_TRUE(header);
    // Collects the density at each width, from widest to narrowest, so the checks after the loop
    // can look at the whole course.
    std::vector<int> seen;
    for (double w : {860.0, 640.0, 480.0, 300.0}) {
        // The item and the window are set to the same width, so that the header lays out for the
        // size that the grab shows.
        root->setWidth(w);
        view.resize(static_cast<int>(w), static_cast<int>(root->height()));
        // The density follows from a layout pass, so reading it before the window has come to rest
        // could give the value of the previous width.
        ASSERT_TRUE(test::waitForRest(&view));
        seen.push_back(header->property("density").toInt());
        // One picture of a middle width is kept for looking at. The folder is there already,
        // because render made it when it saved its own picture.
        if (w == 480.0) {
            QString folder = qEnvironmentVariable("DIDID_VIEWS_GALLERY_DIR", QDir::tempPath() + "/didid-views-gallery");
            EXPECT_TRUE(view.grabWindow().save(folder + QStringLiteral("/views-narrow.png")));
        }
    }
    // Only the two ends and the direction are fixed, not the widths where the steps fall: 0, 0, 1,
    // 2 passes and so does 0, 1, 1, 2.
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 2);
    // Ascending order means that a narrower header does not return to a roomier form; 0, 2, 1, 2
    // would fail here.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    delete root;
}

} // namespace
} // namespace didid

namespace didid {
namespace {

// One component from QML text in a shown window; null when it does not load.
QQuickItem* show(QQuickView& view, const char* qml) {
    test::qtApp();
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(view.engine());
    component.setData(qml, QUrl(QStringLiteral("qrc:/gallery/Piece.qml")));
    // The new item has no owner yet; the caller gets it back and deletes it when done.
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    view.setContent(QUrl(), nullptr, root);
    // The usual size for these small pieces. A test that needs more room resizes the view after
    // this returns.
    view.resize(400, 120);
    view.show();
    // Key events need an active window, so the tests that type depend on this request.
    view.requestActivate();
    test::waitUntil([&] { return view.isExposed(); });
    return root;
}

TEST(ViewsBehaviourTest, SearchFieldClearKeepsFocusEscapeLeaves) {
    test::qtApp();
    QQuickView view;
    QQuickItem* root = show(view, R"QML(
import QtQuick
import Didid
Item {
    width: 400; height: 120
    property alias search: search
    HeaderSearchField { id: search; objectName: "search"; x: 10; y: 10 }
}
)QML");
    ASSERT_TRUE(root);
    auto* search = root->findChild<QQuickItem*>(QStringLiteral("search"));
    ASSERT_TRUE(search);
    // Click into the field, type, then Escape.
    didid::test::click(&view, QPointF(60, 24));
    // The click went to (60, 24), which is 50 to the right and 14 down inside the field placed at
    // (10, 10). Keys sent before the field has focus would be lost, hence the wait.
    ASSERT_TRUE(test::waitUntil([&] { return search->property("focused").toBool(); }, std::chrono::seconds(3)));
    for (char c : {'a', 'b', 'c'}) QTest::keyClick(&view, c);
    EXPECT_EQ(search->property("text").toString(), QStringLiteral("abc"));
    // The clear button empties the field and leaves the focus where it was.
    auto* clear = search->findChild<QQuickItem*>(QStringLiteral("clear"));
    ASSERT_TRUE(clear);
    // The button appears only with text in the field; a click sent while it is hidden would not
    // reach it.
    ASSERT_TRUE(test::waitUntil([&] { return clear->isVisible(); }, std::chrono::seconds(2)));
    didid::test::click(&view, clear);
    EXPECT_EQ(search->property("text").toString(), QString());
    // This is what sets the button apart from Escape: both empty the field, but after the button
    // typing can go on at once, as the next key shows.
    EXPECT_TRUE(search->property("focused").toBool());
    // Escape empties it and leaves it.
    QTest::keyClick(&view, 'x');
    EXPECT_EQ(search->property("text").toString(), QStringLiteral("x"));
    // One press does both things, emptying the field and giving up the focus; no second Escape is
    // needed.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(search->property("text").toString(), QString());
    EXPECT_FALSE(search->property("focused").toBool());
    delete root;
}

// A MarkdownText 380 points wide in a window of its own.
struct MarkdownWindow {
    // Declared first, so it is destroyed last of the members and is still there when the
    // destructor deletes root.
    QQuickView view;
    QQuickItem* root = nullptr;
    // Stays null when the QML did not load, which is why each test asserts it before use.
    QQuickItem* md = nullptr;
    MarkdownWindow() {
        root = show(view, R"QML(
import QtQuick
import Didid
Item {
    width: 400; height: 120
    MarkdownText { objectName: "md"; width: 380 }
}
)QML");
        if (root) md = root->findChild<QQuickItem*>(QStringLiteral("md"));
    }
    // The body runs before the members are destroyed, so the items go while their view and engine
    // exist. Deleting null is harmless when loading failed.
    ~MarkdownWindow() { delete root; }
};

// Walks the visual tree depth first, starting with the given item itself, and collects hidden
// items too. The class name is compared by its start because Qt adds a suffix to the class name of
// an item that QML extends with properties of its own.
std::vector<QQuickItem*> textEdits(QQuickItem* from) {
    std::vector<QQuickItem*> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (QByteArray(item->metaObject()->className()).startsWith("QQuickTextEdit")) out.push_back(item);
        for (auto* child : item->childItems()) walk(child);
    };
    walk(from);
    return out;
}

// Streamed Markdown grows in place: the run of text before a code block keeps its text
// item, the run that grew shows the new text, and a block added below is made.
TEST(ViewsBehaviourTest, GrowingMarkdownKeepsTheParagraphsThatStayed) {
    MarkdownWindow w;
    ASSERT_TRUE(w.md);
    QQuickItem* md = w.md;
    // Ends after a closed code block, so whatever follows is a block of its own and the two above
    // it do not change as the text grows.
    const QString start = QStringLiteral("First paragraph.\n\n```\ncode\n```\n\n");
    md->setProperty("text", start + QStringLiteral("Second"));
    // Sorted by height on screen, because the order of child items need not be the order in which
    // they are read. Index 0 is then the first paragraph, 1 the code and 2 the growing text.
    auto edits = [&] {
        std::vector<QQuickItem*> out = textEdits(md);
        std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        return out;
    };
    auto plain = [](QQuickItem* edit) { return edit->property("text").toString(); };
    ASSERT_TRUE(test::waitUntil([&] { return edits().size() == 3; }));
    // Only the address is kept, to be compared after each change: the same address in the result
    // means that the item was not replaced.
    QQuickItem* first = edits()[0];
    md->setProperty("text", start + QStringLiteral("Second grows"));
    // Parsing happens away from this thread, so both conditions are polled together. The count
    // alone would already be right before the new words arrive.
    ASSERT_TRUE(test::waitUntil([&] { return edits().size() == 3 && plain(edits()[2]).contains("grows"); }));
    EXPECT_EQ(edits()[0], first);
    md->setProperty("text", start + QStringLiteral("Second grows\n\n```\nThird\n```"));
    ASSERT_TRUE(test::waitUntil([&] {
        auto now = edits();
        // Searches all items for the new block instead of trusting a position, since a block just
        // made may not have been placed yet. The fourth item comes from the added code block.
        return now.size() == 4 && std::any_of(now.begin(), now.end(), [&](auto* e) { return plain(e).contains("Third"); });
    }));
    auto now = edits();
    // Looks for the first paragraph anywhere in the list; what counts is that it is still among
    // the items after a block was added.
    EXPECT_NE(std::find(now.begin(), now.end(), first), now.end());
}


// Gives the first visible text item that contains the words, or null, so tests can poll it until
// the text shows up. Visibility includes the parents: text in a hidden block is passed over even
// though textEdits returns it.
QQuickItem* editShowing(QQuickItem* from, const QString& words) {
    for (QQuickItem* e : textEdits(from))
        if (e->property("text").toString().contains(words) && e->isVisible()) return e;
    return nullptr;
}

// A plain paragraph draws as MarkdownText draws the same text, at the chat's size and at the
// base size, light and dark, on one line and wrapped.
TEST(ViewsBehaviourTest, APlainParagraphDrawsAsMarkdownTextDoes) {
    test::qtApp();
    QQuickView view;
    QQuickItem* root = show(view, R"QML(
import QtQuick
import Didid
Rectangle {
    property alias text: md.text
    property real size: 14.5
    property bool dark: false
    width: 700; height: 200
    color: ThemePalette.isDark ? "#202126" : "#f7f7f9"
    onDarkChanged: ThemePalette.systemDark = dark
    MarkdownText { id: md; objectName: "md"; width: 300; size: parent.size }
    PlainParagraph { objectName: "plain"; x: 350; width: 300; size: parent.size; text: md.text }
}
)QML");
    ASSERT_TRUE(root);
    // The two columns take up 0 to 300 and 350 to 650, more than the 400 that show gives the
    // window.
    view.resize(700, 200);
    ASSERT_TRUE(test::waitUntil([&] { return view.width() == 700; }));
    auto* md = root->findChild<QQuickItem*>(QStringLiteral("md"));
    auto* plain = root->findChild<QQuickItem*>(QStringLiteral("plain"));
    ASSERT_TRUE(md && plain);
    struct Case {
        const char* text;
        double size;
        bool dark;
    };
    const Case cases[] = {
        {"Line 12: checked the module and moved on to the next file.", 14.5, false},
        {"A longer line that wraps over several lines of the column, so that the space between its lines "
         "shows whether both ways draw it alike (they should, to the pixel).",
         14.5, false},
        {"A longer line that wraps over several lines of the column, so that the space between its lines "
         "shows whether both ways draw it alike.",
         14.5, true},
        {"Compact text wraps the same way as the roomy text does, over two lines or more of the column.", 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The comparison only makes sense for text that the model itself accepts as a plain
        // paragraph, so a change of that rule shows up here and not as a puzzling pixel
        // difference.
        ASSERT_TRUE(MarkdownModel::isPlainParagraph(QString::fromUtf8(c.text)));
        root->setProperty("size", c.size);
        root->setProperty("dark", c.dark);
        // Only the Markdown view's text is set; the plain paragraph is bound to it and follows, so
        // both sides get the same words.
        root->setProperty("text", QString::fromUtf8(c.text));
        // The last 12 characters, for the first case "e next file.", show that the whole new text
        // has arrived. The cases end differently, so text left from the case before cannot satisfy
        // the wait.
        const QString end = QString::fromUtf8(c.text).right(12);
        ASSERT_TRUE(test::waitUntil([&] { return editShowing(md, end) && editShowing(plain, end); }));
        // The height can settle a little after the words appear, and the crop below is measured
        // from it, so this is waited for as well.
        EXPECT_TRUE(test::waitUntil([&] { return md->implicitHeight() == plain->implicitHeight(); }))
            << md->implicitHeight() << " " << plain->implicitHeight();
        QImage image = view.grabWindow();
        // Item sizes are in logical units and the image is in device pixels. At a ratio of 2 the
        // width 300 becomes 600 and the second column starts at 700. Rounding the height up keeps
        // a partly covered last row in the comparison.
        int h = int(std::ceil(md->implicitHeight() * image.devicePixelRatio()));
        int w = int(300 * image.devicePixelRatio());
        EXPECT_EQ(image.copy(0, 0, w, h), image.copy(int(350 * image.devicePixelRatio()), 0, w, h));
    }
    delete root;
}

// A few kilobytes nesting thousands deep opened in a window: the view shows the words at
// the bottom (it used to run out of stack converting the nested blocks).
TEST(ViewsBehaviourTest, DeeplyNestedMarkdownOpensInAWindow) {
    MarkdownWindow w;
    ASSERT_TRUE(w.md);
    QQuickItem* md = w.md;
    // The pieces nest lists, quotes and both in turn. The last one opens two levels each time, so
    // 700 of them give 1400 levels in 3500 characters.
    for (auto [piece, count] : {std::pair{"- ", 1800}, std::pair{">", 3500}, std::pair{"> 1. ", 700}}) {
        SCOPED_TRACE(piece);
        // The count goes into the closing words, as in "deep1800", so the text of an earlier pass
        // in the same window cannot pass for the new one.
        QString text = QString::fromUtf8(piece).repeated(count) + QStringLiteral(" deep%1").arg(count);
        md->setProperty("text", text);
        EXPECT_TRUE(test::waitUntil([&] { return editShowing(md, QStringLiteral("deep%1").arg(count)) != nullptr; }));
    }
}

// A streamed list or quote whose item grows shows the grown text (the nested blocks follow
// their block as it changes in place).
TEST(ViewsBehaviourTest, GrowingNestedBlocksShowTheirNewText) {
    MarkdownWindow w;
    ASSERT_TRUE(w.md);
    QQuickItem* md = w.md;
    // One start ends in the middle of a list item and the other in the middle of a quote, so the
    // next piece has to change a block nested inside another.
    for (const char* start : {"- first\n- sec", "> quoted wor"}) {
        SCOPED_TRACE(start);
        md->setProperty("text", QString::fromUtf8(start));
        // Waits for the short form first, "sec" or "wor"; without that both texts could arrive as
        // one and nothing would have grown in place.
        ASSERT_TRUE(test::waitUntil([&] { return editShowing(md, QString::fromUtf8(start).right(3)) != nullptr; }));
        // Continues the last word without a break, so the list reads "second grown" in its second
        // item and no new block is added.
        md->setProperty("text", QString::fromUtf8(start) + QStringLiteral("ond grown"));
        EXPECT_TRUE(test::waitUntil([&] { return editShowing(md, QStringLiteral("ond grown")) != nullptr; }));
    }
}

// A word longer than the line wraps inside the view's width.
TEST(ViewsBehaviourTest, UnbrokenWordsWrapInsideTheWidth) {
    MarkdownWindow w;
    ASSERT_TRUE(w.md);
    QQuickItem* md = w.md;
    // The same problem in three places: a paragraph, a heading and a table cell, each laid out by
    // its own kind of block.
    for (QString text : {QString(20000, u'w'), QStringLiteral("# ") + QString(3000, u'h'),
                         QStringLiteral("| a |\n|---|\n| ") + QString(3000, u'c') + QStringLiteral(" |")}) {
        md->setProperty("text", text);
        QQuickItem* edit = nullptr;
        // Forty characters from the middle fall inside the long word in each text; in the table,
        // with 3016 characters, they start at 1508, well past the header rows. The item found is
        // kept for the checks below.
        ASSERT_TRUE(test::waitUntil([&] { return (edit = editShowing(md, text.mid(text.size() / 2, 40))) != nullptr; }));
        // One unit of slack allows for rounding in the text layout.
        EXPECT_LE(edit->property("contentWidth").toDouble(), md->width() + 1);
        // Guards against passing by cutting the word off: its letters must really go on over many
        // lines.
        EXPECT_GT(edit->property("lineCount").toInt(), 10);
    }
}

// A reply past the first part shows that part and a control that shows the whole text as
// plain text, in a list that makes only the parts in sight.
TEST(ViewsBehaviourTest, LongReplyOffersTheWholeTextAsPlainText) {
    MarkdownWindow w;
    ASSERT_TRUE(w.md);
    QQuickItem* md = w.md;
    QString text;
    // Two thousand numbered paragraphs, so a search for one line tells which part of the text is
    // on show. The asterisks mark this as Markdown that the plain list must not need to render.
    for (int i = 0; i < 2000; ++i) text += QStringLiteral("Line %1 of a long *report* in many short lines.\n\n").arg(i);
    // The control and the list are made only when wanted.
    EXPECT_EQ(w.root->findChild<QQuickItem*>(QStringLiteral("showAllAsText")), nullptr);
    EXPECT_EQ(w.root->findChild<QQuickItem*>(QStringLiteral("allText")), nullptr);
    md->setProperty("text", text);
    QQuickItem* button = nullptr;
    QQuickItem* rendered = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        button = w.root->findChild<QQuickItem*>(QStringLiteral("showAllAsText"));
        return button && button->isVisible() && (rendered = editShowing(md, QStringLiteral("Line 10 ")));
    }));
    // The end of the text is not drawn, and the list for it has not been made yet, so up to here
    // only the first part has cost anything.
    EXPECT_EQ(editShowing(md, QStringLiteral("Line 1999 ")), nullptr);
    EXPECT_EQ(w.root->findChild<QQuickItem*>(QStringLiteral("allText")), nullptr);
    // Sends the button's signal directly, so it does not matter whether the button lies within the
    // small window.
    QMetaObject::invokeMethod(button, "clicked");
    QQuickItem* all = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        all = w.root->findChild<QQuickItem*>(QStringLiteral("allText"));
        return all && all->isVisible() && all->property("count").toInt() > 0;
    }));
    // The list must have one entry for each part that plainParts cuts, so no text is dropped on
    // the way.
    EXPECT_EQ(all->property("count").toInt(), MarkdownDocument::plainParts(text).size());
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(rendered->isVisible()); // the rendered part is hidden
    // The list is capped in height and scrolls inside itself; without a limit it would grow to its
    // full content and make each part.
    EXPECT_LE(all->height(), 640);
    // The parts in sight are made, not the whole text.
    size_t made = textEdits(all).size();
    // At least one part must be there, or an empty list would pass the check for fewer items than
    // entries.
    EXPECT_GT(made, 0u);
    EXPECT_LT(made, size_t(all->property("count").toInt()));
    // Scrolling to the end makes the last parts on demand, which shows that the text left out of
    // the rendered view can be reached.
    QMetaObject::invokeMethod(all, "positionViewAtEnd");
    EXPECT_TRUE(test::waitUntil([&] { return editShowing(all, QStringLiteral("Line 1999 ")) != nullptr; }));
}

// A turn's live tail is hidden between two pieces of streamed text and keeps its drawn
// blocks: the next piece changes them in place instead of making them anew.
TEST(ViewsBehaviourTest, TheLiveTailKeepsItsBlocksBetweenPieces) {
    test::qtApp();
    QQuickView view;
    QQuickItem* root = show(view, R"QML(
import QtQuick
import Didid
Item {
    width: 400; height: 120
    LiveTail { objectName: "tail"; width: 380 }
}
)QML");
    ASSERT_TRUE(root);
    auto* tail = root->findChild<QQuickItem*>(QStringLiteral("tail"));
    // The inner text view has a name of its own, because it is this item that is hidden between
    // pieces while the tail stays.
    auto* text = root->findChild<QQuickItem*>(QStringLiteral("liveTailText"));
    ASSERT_TRUE(tail && text);
    tail->setProperty("text", QStringLiteral("Now looking at src/module3/Part3.cpp."));
    QQuickItem* edit = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (edit = editShowing(root, QStringLiteral("Part3.cpp"))) != nullptr; }));
    // Becomes null if the item is deleted. A bare pointer could match a new item that happened to
    // get the same address.
    QPointer<QQuickItem> drawn(edit);
    // Empty text is how the tail is told that a piece has ended; the view is hidden at once and
    // its blocks stay.
    tail->setProperty("text", QString());
    EXPECT_FALSE(text->isVisible());
    for (QString piece : {QStringLiteral("Now "), QStringLiteral("Now looking at src/module4/Part4.cpp.")}) {
        // The second round gives a text much like the first one but with another file, so the kept
        // item has to take on new words.
        tail->setProperty("text", piece);
        ASSERT_TRUE(test::waitUntil([&] { return editShowing(root, piece.trimmed()) != nullptr; })) << piece.toStdString();
        // The item that shows the piece must be the very one drawn before the tail was hidden.
        EXPECT_EQ(editShowing(root, piece.trimmed()), drawn.data());
    }
}

// Without an application nothing is looked at: the chip says nothing of its file (drawn as
// a file that is there, its kind by its name). FileChipsWindowTest has the dimmed one.
TEST(ViewsBehaviourTest, AChipNotLookedAtSaysNothingOfItsFile) {
    test::qtApp();
    QQuickView view;
    QQuickItem* root = show(view, R"QML(
import QtQuick
import Didid
Row {
    FileChip { objectName: "gone"; path: "/no/such/dir/report.pdf" }
    FileChip { objectName: "folder"; path: "/no/such/dir/" }
}
)QML");
    ASSERT_TRUE(root);
    auto* gone = root->findChild<QQuickItem*>(QStringLiteral("gone"));
    auto* folder = root->findChild<QQuickItem*>(QStringLiteral("folder"));
    ASSERT_TRUE(gone && folder);
    EXPECT_DOUBLE_EQ(gone->opacity(), 1.0);
    // A JavaScript object in a property can reach C++ wrapped in a QJSValue or as a plain map;
    // both are brought to a map so that its fields can be read by name.
    auto map = [](QVariant v) {
        if (v.metaType() == QMetaType::fromType<QJSValue>()) v = v.value<QJSValue>().toVariant();
        return v.toMap();
    };
    // A missing entry also reads as false, so this holds whether the facts are empty or say
    // outright that nothing is known.
    EXPECT_FALSE(map(gone->property("facts")).value("known").toBool());
    EXPECT_EQ(map(gone->property("kind")).value("symbol").toString(), QStringLiteral("doc.richtext.fill"));
    // The trailing slash alone makes this a folder; the path does not exist and is not looked up.
    EXPECT_EQ(map(folder->property("kind")).value("symbol").toString(), QStringLiteral("folder.fill"));
    EXPECT_DOUBLE_EQ(gone->implicitHeight(), 24);
    delete root;
}

// A chip stands in every step that names a file: its menu is made when first asked for, and
// is then the chip's own menu with its entries.
TEST(ViewsBehaviourTest, FileChipMakesItsMenuWhenFirstAskedFor) {
    test::qtApp();
    QQuickView view;
    QQuickItem* root = show(view, R"QML(
import QtQuick
import Didid
Row {
    FileChip { objectName: "chip"; path: "/" }
}
)QML");
    ASSERT_TRUE(root);
    // Room for the whole menu, as in the window (the clicks check it reads as drawn).
    view.resize(400, 320);
    auto* chip = root->findChild<QQuickItem*>(QStringLiteral("chip"));
    ASSERT_TRUE(chip);
    // Looks both in the object tree and at the chip's property, so a menu made early but not yet
    // handed to the chip would be noticed too.
    EXPECT_EQ(root->findChild<QObject*>(QStringLiteral("fileChipMenu")), nullptr);
    EXPECT_EQ(chip->property("menu").value<QObject*>(), nullptr);

    // The first round makes the menu and the second must open that same one again.
    for (int round = 0; round < 2; ++round) {
        test::click(&view, chip, Qt::RightButton);
        QObject* menu = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            // The property is read anew on each try, since it stays null until the click has been
            // handled.
            menu = chip->property("menu").value<QObject*>();
            return menu && menu->property("opened").toBool();
        })) << round;
        EXPECT_EQ(menu->objectName(), QStringLiteral("fileChipMenu"));
        QStringList titles;
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            // Items without a text are left out, so the list holds just the labelled entries in
            // their order.
            if (item && !item->property("text").toString().isEmpty()) titles << item->property("text").toString();
        }
        EXPECT_EQ(titles, (QStringList{"Preview", "Open in Default App", "Show in File Manager", "Copy Path"}));
        // Asked for again, the same menu opens.
        QMetaObject::invokeMethod(menu, "close");
        // The next right click must meet a closed menu; otherwise its "opened" check could be met
        // by the opening before it.
        ASSERT_TRUE(test::waitUntil([&] { return !menu->property("visible").toBool(); }));
        // Counted after the second opening, when a chip that made a menu for each request would
        // have two.
        if (round == 1) EXPECT_EQ(root->findChildren<QObject*>(QStringLiteral("fileChipMenu")).size(), 1);
    }
    delete root;
}

} // namespace
} // namespace didid
