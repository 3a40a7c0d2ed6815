// The file preview alone in an offscreen window, shown over fixtures of every kind and
// driven by clicks: text with its gutter, Markdown with its source, HTML (no web engine
// here: the quiet state offers the default application), a PDF written by the test, a
// picture, an unknown document, and a folder whose entries open in its place.

#include "support/TempDir.h"
#include "ui/FakeDesktop.h"
#include "ui/UiTestSupport.h"
#include "ui/app/PageContext.h"
#include "ui/design/TokensQml.h"
#include "ui/preview/FileViewerModel.h"
#include "ui/preview/PreviewCodeView.h"
#include "ui/preview/PreviewPdf.h"
#include "ui/shell/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>
#include <memory>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

QString windowPath(const fs::path& p) { return QString::fromStdString(p.string()); }
// A folder as the viewer names it: below the home folder (a test folder may be, wherever
// TMPDIR points) it starts with "~".
QString shownFolder(const fs::path& p) {
    auto path = windowPath(p);
    auto home = QDir::homePath();
    if (home != QLatin1String("/") && path.startsWith(home + QLatin1Char('/'))) return QLatin1Char('~') + path.mid(home.size());
    return path;
}

struct FilePreviewWindow : didid::test::WindowTest {
    ModelHarness h;
    FakeDesktop desktop;
    TempDir dir;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        engine = std::make_unique<QQmlEngine>();
        page_context::install(*engine, &h.model());
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        // The host shows what the preview asks to open, as the inspector does.
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { id: w; width: 460; height: 640; visible: true\n"
                          "  property string path\n  property int closes: 0\n"
                          "  FilePreview { objectName: \"preview\"; anchors.fill: parent; path: w.path\n"
                          "    onOpenPath: function(p) { w.path = p }\n"
                          "    onCloseRequested: w.closes++ }\n}\n",
                          QUrl(QStringLiteral("qrc:/FilePreviewWindowTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    void TearDown() override {
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    static void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
        for (auto* child : from->childItems()) {
            if (child->objectName() == name) out.push_back(child);
            collect(child, name, out);
        }
    }
    QQuickItem* item(const QString& name) {
        std::vector<QQuickItem*> found;
        collect(window->contentItem(), name, found);
        for (auto* f : found)
            if (f->isVisible()) return f;
        return nullptr;
    }
    FileViewerModel* viewer() { return root->findChild<FileViewerModel*>(); }
    QString text(const QString& name) {
        auto* i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    // Shows the path and waits for its first load.
    void open(const fs::path& path) {
        root->setProperty("path", windowPath(path));
        ASSERT_TRUE(waitUntil([&] { return viewer()->path() == windowPath(path) && viewer()->version() > 0 &&
                                           viewer()->state() != QLatin1String("loading"); }));
    }
    bool shows(const QString& name) {
        return waitUntil([&] { return item(name) != nullptr; });
    }
    void click(QQuickItem* target) { didid::test::click(window, target); }
};

TEST_F(FilePreviewWindow, TextShowsLinesAndFacts) {
    writeFile(dir / "src" / "config.yaml", "a: 1\nb: 'two'\n# three\n");
    open(dir / "src" / "config.yaml");
    ASSERT_TRUE(shows("previewCode"));
    auto* code = qobject_cast<PreviewCodeView*>(item("previewCode"));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->lineCount(), 3);
    EXPECT_EQ(text("previewTitle"), "config.yaml");
    EXPECT_EQ(text("previewSubtitle"), shownFolder(dir / "src"));
    EXPECT_TRUE(text("previewFooter").startsWith("YAML · 3 lines · ")) << text("previewFooter").toStdString();
    EXPECT_FALSE(item("previewModeToggle"));
    // Drawn: only the lines in sight, with their numbers.
    auto image = window->grabWindow();
    EXPECT_GT(code->lastLaidOut(), 0);
    EXPECT_LE(code->lastLaidOut(), 3);
    EXPECT_GT(distinctColours(image, QRectF(0, 60, 460, 80), image.devicePixelRatio()), 2);

    // A drag from the first line's start to past the second line's end selects both lines;
    // Ctrl+C copies them, Ctrl+A then Ctrl+C the whole text.
    auto rowY = [&](int row) { return 12 + row * code->lineHeight() + code->lineHeight() / 2; };
    auto at = [&](double x, double y) { return code->mapToScene(QPointF(x, y)).toPoint(); };
    QTest::mousePress(window, Qt::LeftButton, {}, at(code->gutter() + 5, rowY(0)));
    QTest::mouseMove(window, at(200, rowY(0)));
    QTest::mouseMove(window, at(400, rowY(1)));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(400, rowY(1)));
    EXPECT_EQ(code->selectedText(), "a: 1\nb: 'two'");
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(desktop.clipboard, "a: 1\nb: 'two'");
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(desktop.clipboard, "a: 1\nb: 'two'\n# three\n");

    // Ctrl+F finds without regard to case, Return goes on and wraps around, Escape closes.
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return item("previewFindField") && item("previewFindField")->hasActiveFocus(); }));
    QTest::keyClick(window, 'T');
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(code->selectionStart(), 9); // the "t" of 'two'
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(code->selectedText(), "t");
    EXPECT_EQ(code->selectionStart(), 16); // the "t" of three
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(code->selectionStart(), 9);
    QTest::keyClick(window, 'x');
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(item("previewFindNone"));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !item("previewFindBar"); }));

    // The folder in the header opens the parent in its place; the close button asks the host.
    click(item("previewSubtitle"));
    ASSERT_TRUE(waitUntil([&] { return root->property("path").toString() == windowPath(dir / "src"); }));
    click(item("previewCloseButton"));
    EXPECT_EQ(root->property("closes").toInt(), 1);
}

TEST_F(FilePreviewWindow, MarkdownAndHtmlSwitchToSource) {
    writeFile(dir / "notes.md", "# Plan\n\nShip <b>it</b>.\n");
    open(dir / "notes.md");
    ASSERT_TRUE(shows("previewMarkdown"));
    ASSERT_TRUE(item("previewModeToggle"));
    click(item("previewSegment-Source"));
    ASSERT_TRUE(shows("previewCode"));
    EXPECT_FALSE(item("previewMarkdown"));
    EXPECT_EQ(viewer()->language(), "md");

    writeFile(dir / "page.html", "<html><body><script>fetch('https://example.com')</script>Hi</body></html>\n");
    open(dir / "page.html");
    ASSERT_TRUE(shows("previewWeb"));
    // No engine in tests: the page is not shown and the default application is offered.
    ASSERT_TRUE(shows("previewOpenDefault"));
    click(item("previewOpenDefault"));
    ASSERT_TRUE(waitUntil([&] { return !desktop.opened.empty(); }));
    EXPECT_EQ(desktop.opened, (std::vector<QString>{windowPath(dir / "page.html")}));
    click(item("previewSegment-Source"));
    ASSERT_TRUE(shows("previewCode"));
    EXPECT_EQ(viewer()->language(), "html");
}

TEST_F(FilePreviewWindow, PdfReportsItsPages) {
    auto path = dir / "doc.pdf";
    {
        QPdfWriter writer(windowPath(path));
        QPainter painter(&writer);
        painter.drawText(QPointF(200, 200), QStringLiteral("one"));
        writer.newPage();
        painter.drawText(QPointF(200, 200), QStringLiteral("two"));
    }
    open(path);
    ASSERT_TRUE(shows("previewPdf"));
    ASSERT_TRUE(waitUntil([&] { return viewer()->pdfPages() == 2; }));
    EXPECT_TRUE(text("previewFooter").startsWith("2 pages · ")) << text("previewFooter").toStdString();
    ASSERT_TRUE(waitUntil([&] {
        auto* page = item("previewPdfPage");
        return page && page->property("rendered").toBool();
    }));
}

// A few hundred bytes whose page tree claims `claimed` pages; one real page of 612 × 792.
void writeClaimingPdf(const fs::path& path, int claimed) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count " + std::to_string(claimed) + " >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (auto at : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    writeFile(path, out);
}

// A PDF claiming a million pages is measured and listed only up to the shown pages' cap;
// the footer says what it claims and its first page is drawn.
TEST_F(FilePreviewWindow, PdfClaimingAMillionPagesShowsOnlyTheFirstOnes) {
    auto path = dir / "claims.pdf";
    writeClaimingPdf(path, 1000000);
    ASSERT_LT(fs::file_size(path), 400u);
    open(path);
    ASSERT_TRUE(shows("previewPdf"));
    ASSERT_TRUE(waitUntil([&] { return viewer()->pdfPages() > 0; }));
    EXPECT_EQ(item("previewPdf")->property("count").toInt(), PdfPages::shownPages);
    ASSERT_TRUE(waitUntil([&] {
        auto* page = item("previewPdfPage");
        return page && page->property("rendered").toBool();
    }));
    auto* first = item("previewPdfPage");
    EXPECT_NEAR(first->height() / first->width(), 792.0 / 612.0, 0.01);

    auto facts = PdfPages::read(windowPath(path));
    ASSERT_TRUE(facts.pages);
    EXPECT_EQ(facts.sizes.size(), size_t(PdfPages::shownPages));
    EXPECT_EQ(facts.sizes.front(), QSizeF(612, 792));
}

TEST_F(FilePreviewWindow, PictureIsFittedNeverEnlarged) {
    QImage big(2000, 1000, QImage::Format_ARGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(windowPath(dir / "big.png")));
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    ASSERT_TRUE(icon.save(windowPath(dir / "icon.png")));
    struct Case {
        const char* name;
        QSizeF drawn;
        const char* footer;
    } cases[] = {
        // The area is 460 × (640 − 52 − 1 − 28): 420 points of room across.
        {"big.png", {420, 210}, "2000 × 1000 · "},
        {"icon.png", {16, 16}, "16 × 16 · "},
    };
    for (const auto& c : cases) {
        open(dir / c.name);
        ASSERT_TRUE(shows("previewImageFrame")) << c.name;
        auto* frame = item("previewImageFrame");
        EXPECT_EQ(QSizeF(frame->width(), frame->height()), c.drawn) << c.name;
        EXPECT_TRUE(text("previewFooter").startsWith(c.footer)) << text("previewFooter").toStdString();
    }
}

TEST_F(FilePreviewWindow, UnknownDocumentOffersTheDefaultApp) {
    writeFile(dir / "report.docx", "PK\x03\x04");
    open(dir / "report.docx");
    ASSERT_TRUE(shows("previewCalm"));
    EXPECT_EQ(text("previewCalmTitle"), "No preview for this file");
    EXPECT_EQ(text("previewCalmMessage"), "DOCX · 4 bytes");
    click(item("previewOpenDefault"));
    ASSERT_TRUE(waitUntil([&] { return !desktop.opened.empty(); }));
    EXPECT_EQ(desktop.opened, (std::vector<QString>{windowPath(dir / "report.docx")}));
    // "Copy Path" from the header's menu.
    click(item("previewMoreButton"));
    ASSERT_TRUE(waitUntil([&] { return item("previewCopyPath") && item("previewCopyPath")->width() > 0; }));
    click(item("previewCopyPath"));
    EXPECT_EQ(desktop.clipboard, windowPath(dir / "report.docx"));
}

TEST_F(FilePreviewWindow, FolderEntriesOpenInPlace) {
    writeFile(dir / "proj" / "file2.txt", "two");
    writeFile(dir / "proj" / "file10.txt", "ten");
    fs::create_directories(dir / "proj" / "sub");
    // A name that looks like markup stays text.
    writeFile(dir / "proj" / "<b>bold<b>.txt", "x");
    open(dir / "proj");
    ASSERT_TRUE(shows("previewFolder"));
    EXPECT_EQ(text("previewFooter"), "4 items");
    auto* marked = item("previewFolderRow-<b>bold<b>.txt");
    ASSERT_TRUE(marked);
    EXPECT_EQ(text("previewTitle"), "proj");
    // A row's menu copies its full path.
    didid::test::click(window, marked->mapToScene(QPointF(20, 14)), Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return item("previewRowCopyPath") && item("previewRowCopyPath")->width() > 0; }));
    click(item("previewRowCopyPath"));
    EXPECT_EQ(desktop.clipboard, windowPath(dir / "proj" / "<b>bold<b>.txt"));

    click(item("previewFolderRow-sub"));
    ASSERT_TRUE(waitUntil([&] { return root->property("path").toString() == windowPath(dir / "proj" / "sub"); }));
    ASSERT_TRUE(waitUntil([&] { return viewer()->version() > 0 && viewer()->show() == "calm"; }));
    EXPECT_EQ(text("previewCalmTitle"), "Empty folder");
    EXPECT_FALSE(item("previewOpenDefault"));

    click(item("previewSubtitle"));
    ASSERT_TRUE(waitUntil([&] { return item("previewFolderRow-file2.txt") != nullptr; }));
    click(item("previewFolderRow-file2.txt"));
    ASSERT_TRUE(waitUntil([&] { return root->property("path").toString() == windowPath(dir / "proj" / "file2.txt"); }));
    ASSERT_TRUE(shows("previewCode"));
}

// Every text from a file or its name is drawn as plain text.
TEST_F(FilePreviewWindow, OutsideTextIsPlain) {
    writeFile(dir / "<i>x<i>.bin", std::string("\0\0", 2));
    open(dir / "<i>x<i>.bin");
    ASSERT_TRUE(shows("previewCalm"));
    for (auto name : {"previewTitle", "previewSubtitle", "previewFooter", "previewCalmTitle", "previewCalmMessage"}) {
        auto* t = item(QString::fromLatin1(name));
        ASSERT_TRUE(t) << name;
        EXPECT_EQ(t->property("textFormat").toInt(), 0) << name; // Text.PlainText
    }
    EXPECT_EQ(text("previewTitle"), "<i>x<i>.bin");
}

} // namespace
} // namespace didid::test

namespace didid::test {
namespace {

// The preview drawn in both appearances: the code's tint and numbers, a folder's rows
// and a quiet state all leave marks (saved for a person to look at).
TEST(FilePreviewPictures, DrawnInLightAndDark) {
    ModelHarness h;
    TempDir dir;
    writeFile(dir / "main.py", "# Entry point\nimport os\n\ndef main():\n    return \"ready\" + str(42)\n");
    writeFile(dir / "proj" / "README.md", "# Hi\n");
    writeFile(dir / "proj" / "file2.txt", "x");
    std::filesystem::create_directories(dir / "proj" / "src");
    writeFile(dir / "blob.bin", std::string("\0\0\0", 3));
    struct Case {
        const char* name;
        std::filesystem::path path;
    } cases[] = {{"code", dir / "main.py"}, {"folder", dir / "proj"}, {"calm", dir / "blob.bin"}};
    for (const auto& c : cases) {
        for (bool dark : {false, true}) {
            auto qml = QStringLiteral("FilePreview { path: \"%1\" }").arg(QString::fromStdString(c.path.string()));
            auto image = renderSnippet(h.model(), qml, 460, 360, dark,
                                       std::string("preview-") + c.name + (dark ? "-dark.png" : "-light.png"));
            EXPECT_GT(distinctColours(image, QRectF(0, 54, 460, 200), image.devicePixelRatio()), 2) << c.name;
        }
    }
}

} // namespace
} // namespace didid::test

namespace didid::test {
namespace {

void writePdf(const std::filesystem::path& path, int pages) {
    QPdfWriter writer(QString::fromStdString(path.string()));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0) writer.newPage();
        painter.drawText(QPointF(200, 200), QString::number(i + 1));
    }
}

// Reading the same PDF again keeps the page on view, or the last one when it got shorter;
// a file that is no PDF has no page count.
TEST(PreviewPdfDocument, ReopensOnTheSamePage) {
    qtApp();
    TempDir dir;
    auto path = dir / "doc.pdf";
    writePdf(path, 10);
    PreviewPdfDocument doc;
    std::vector<int> opened;
    QObject::connect(&doc, &PreviewPdfDocument::opened, [&](int page) { opened.push_back(page); });
    doc.setPath(QString::fromStdString(path.string()));
    doc.setVersion(1);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(doc.pageCount(), 10);
    EXPECT_EQ(opened.back(), 0);
    doc.setCurrentPage(6);

    struct Case {
        int pages;
        int page;
        int count;
    } cases[] = {{10, 6, 10}, {3, 2, 3}, {-1, 0, -1}};
    int version = 1;
    for (const auto& c : cases) {
        if (c.pages < 0)
            writeFile(path, "not a pdf");
        else
            writePdf(path, c.pages);
        doc.setVersion(++version);
        ASSERT_TRUE(waitUntil([&] { return opened.size() == size_t(version); })) << c.pages;
        EXPECT_EQ(opened.back(), c.page) << c.pages;
        EXPECT_EQ(doc.pageCount(), c.count) << c.pages;
    }
}

// QtPdf comes from a module; without it a PDF reads as a file that is no PDF and no page is
// drawn, which the preview shows as a file it couldn't read.
TEST(PdfPages, MissingModuleReadsAsNoPdf) {
    qtApp();
    TempDir dir;
    auto path = dir / "doc.pdf";
    writePdf(path, 2);
    auto file = QString::fromStdString(path.string());
    ASSERT_EQ(PdfPages::read(file).pages, 2);
    ASSERT_FALSE(PdfPages::render(file, 1, 100).isNull());

    auto missing = QString::fromStdString((dir / "libdidid_pdf.so").string());
    // The second time from the entry looked up the first.
    for (int time = 0; time < 2; ++time) {
        auto facts = PdfPages::read(file, missing);
        EXPECT_FALSE(facts.pages) << time;
        EXPECT_TRUE(facts.sizes.empty()) << time;
        EXPECT_TRUE(PdfPages::render(file, 0, 100, missing).isNull()) << time;
    }
    EXPECT_EQ(PdfPages::read(file).pages, 2);
}

} // namespace
} // namespace didid::test
