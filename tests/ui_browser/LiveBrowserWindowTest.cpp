// The live view over the real web engine, in a program of its own: the engine wants
// shared OpenGL contexts from before the application object, which the other window tests
// are measured without. A loopback page is watched in the inspector, taken over, clicked
// and handed back; an HTML preview shows a page without running its scripts, on white
// where the page sets no background.

#include "browser/PageServer.h"
#include "browser/WebEngine.h"
#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "ui/app/AppModel.h"
#include "ui/app/Navigation.h"
#include "ui/model/FloatingBrowsers.h"
#include "ui/inspector/WebViewHost.h"
#include "ui/preview/PreviewWebHost.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace didid::test {
namespace {

// Before any test makes the application object: headless, no sandbox, no GPU.
const bool enginePrepared = [] {
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    prepareWebEngine();
    return true;
}();

QString textOf(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

// An HTML preview draws the page as written: its scripts (which could loop or grow without
// end) do not run, on the first load nor on a reload. First in the program: the live test
// leaves its agent browser's answers arriving after its runtime has gone.
TEST(PreviewWebHostTest, APreviewedPageRunsNoScript) {
    TempDir dir;
    auto page = dir.path() / "page.html";
    auto write = [&](const std::string& title) {
        writeFile(page, "<html><head><title>" + title + "</title></head><body><p>Plain</p>"
                        "<script>document.title = 'Scripted'; document.body.textContent = 'Changed';</script>"
                        "</body></html>");
    };
    qtApp();
    PreviewWebHost::setProfileMaker([](const QUrl& url) -> QObject* { return webEngine().makePreviewProfile(url); });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Didid\nWindow { width: 400; height: 300; visible: true\n"
                      "  property alias url: host.url\n  property alias version: host.version\n"
                      "  PreviewWebHost { id: host; objectName: \"host\"; anchors.fill: parent } }\n",
                      QUrl(QStringLiteral("qrc:/PreviewWebHostTest.qml")));
    std::unique_ptr<QObject> window(component.create());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->setProperty("url", QUrl::fromLocalFile(QString::fromStdString(page.string())));
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        // Each version of the file has its own title: the wait below is for this one's load.
        const std::string title = "As written " + std::to_string(version);
        write(title);
        window->setProperty("version", version);
        auto* host = window->findChild<PreviewWebHost*>();
        ASSERT_TRUE(host);
        ASSERT_TRUE(host->available());
        QQuickItem* view = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                view = host->childItems().isEmpty() ? nullptr : host->childItems().front();
                if (!view || view->property("loading").toBool()) return false;
                auto shown = view->property("title").toString().toStdString();
                return shown == title || shown == "Scripted";
            },
            std::chrono::seconds(60)));
        EXPECT_EQ(view->property("title").toString().toStdString(), title);
    }
    window.reset();
    PreviewWebHost::setProfileMaker({});
}

// A page that sets no background is drawn on white, as a browser draws it, over a dark
// panel: its default black text is not laid on the dark beneath. A page's own background
// stays its own.
TEST(PreviewWebHostTest, APageWithoutABackgroundIsDrawnOnWhite) {
    struct Case {
        const char* file;
        const char* body;
        bool light;
    };
    qtApp();
    PreviewWebHost::setProfileMaker([](const QUrl& url) -> QObject* { return webEngine().makePreviewProfile(url); });
    TempDir dir;
    for (const Case& c : {Case{"plain.html", "<body>", true}, Case{"dark.html", "<body style='background:#303030'>", false}}) {
        SCOPED_TRACE(c.file);
        auto page = dir.path() / c.file;
        writeFile(page, std::string("<html><head><title>Shown</title></head>") + c.body +
                            "<p>Black text</p></body></html>");
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Didid\nWindow { width: 400; height: 300; visible: true; color: \"#1c1c1e\"\n"
                          "  property alias url: host.url\n"
                          "  PreviewWebHost { id: host; anchors.fill: parent; version: 1 } }\n",
                          QUrl(QStringLiteral("qrc:/PreviewWebHostBackgroundTest.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setProperty("url", QUrl::fromLocalFile(QString::fromStdString(page.string())));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        auto* host = root->findChild<PreviewWebHost*>();
        ASSERT_TRUE(host && host->available());
        QQuickItem* view = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                view = host->childItems().isEmpty() ? nullptr : host->childItems().front();
                return view && !view->property("loading").toBool() && view->property("title").toString() == "Shown";
            },
            std::chrono::seconds(60)));
        // The page's lower half holds no text: its colour is the page's background, once drawn.
        QColor shown;
        EXPECT_TRUE(waitUntil([&] {
            QImage image = window->grabWindow();
            shown = average(image, QRectF(20, 180, 360, 100), image.devicePixelRatio());
            return c.light ? shown.lightnessF() > 0.9 : std::abs(shown.lightnessF() - 0x30 / 255.0) < 0.05;
        })) << shown.name().toStdString();
    }
    PreviewWebHost::setProfileMaker({});
}

// The real web engine: a loopback page watched in the inspector, taken over, clicked and
// handed back.
TEST(LiveBrowserWindowTest, WatchesTakesOverAndHandsBackARealPage) {
    PageServer server;
    // One button over the whole page; each click counts in the title.
    server.page("/", "<html><head><title>Acme pricing</title></head><body style='margin:0'>"
                     "<button style='position:absolute;left:0;top:0;width:1280px;height:800px' "
                     "onclick='window.n=(window.n||0)+1;document.title=\"clicks:\"+window.n'>Go</button>"
                     "</body></html>");
    StartEnvironment env;
    env.seedDemo = "1";
    env.demoSeed = "7";
    env.skipOnboarding = "1";
    ModelHarness h({.agentToolFound = true, .env = env, .agentBrowsers = true});
    h.start();
    ASSERT_TRUE(waitUntil([&] { return h->companies().size() == 3; }));
    MainWindow w(h.model());
    ASSERT_TRUE(w.window());
    QTest::keyClick(w.window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return w.layer() == "workspace" && !h->snap().employees.empty(); }));
    auto& nav = h->navigation();
    const auto& employee = h->snap().employees.front();
    std::string id = employee.id;
    auto* port = nav.floating().port();
    ASSERT_TRUE(port);
    port->openPage(id, employee.name, server.url("/"));
    QObject* session = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            session = nav.floating().session(id);
            return session && session->property("title").toString() == "Acme pricing";
        },
        std::chrono::seconds(60)));

    // The toast that the browser opened would cover the pane's header.
    while (!h->notices().toasts().empty())
        h->notices().dismissToast(QString::fromStdString(h->notices().toasts().front().id));
    inEvent([&] { nav.openBrowser(id); });
    ASSERT_TRUE(waitUntil([&] { return w.find("browserPane") != nullptr; }));
    auto* host = qobject_cast<WebViewHost*>(w.find("browserHost"));
    ASSERT_TRUE(host);
    auto* page = qobject_cast<QQuickItem*>(session->property("webView").value<QObject*>());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->parentItem(), host->stage());
    EXPECT_EQ(textOf(w.find("inspectorSubtitle")), "Acme pricing");
    EXPECT_EQ(textOf(w.find("browserAddressHost")), "127.0.0.1");

    // Watching: a click on the page does not reach it.
    w.settle();
    click(w.window(), host);
    // Taken over: the next click does, and it is the first the page counts.
    w.click("browserControl");
    EXPECT_TRUE(session->property("userInControl").toBool());
    click(w.window(), host);
    ASSERT_TRUE(waitUntil([&] { return session->property("title").toString().startsWith("clicks:"); },
                          std::chrono::seconds(30)));
    EXPECT_EQ(session->property("title").toString(), "clicks:1");

    // Handed back, then a file in the inspector: the page goes back to its parking window.
    w.click("browserControl");
    EXPECT_FALSE(session->property("userInControl").toBool());
    w.click("browserControl");
    inEvent([&] { nav.openFile("/tmp/notes.md"); });
    EXPECT_FALSE(session->property("userInControl").toBool());
    ASSERT_TRUE(waitUntil([&] { return page->window() != w.window(); }));
    // By now a click that slipped through while watching would have been counted too.
    EXPECT_EQ(session->property("title").toString(), "clicks:1");
}

} // namespace
} // namespace didid::test
