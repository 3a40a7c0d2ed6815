// The profile of an HTML preview in the real engine: the page itself loads and its script
// runs, but a picture beside it on disk and a request to a web server are refused, and
// nothing reaches the server.

#include "browser/PageServer.h"
#include "browser/WebEngine.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace didid;
using namespace didid::test;

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST(PreviewProfileTest, APageLoadsOnlyItself) {
    PageServer server;
    server.page("/collect", "<p>ok</p>");
    TempDir dir;
    writeFile(dir / "site" / "beside.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
    // Each load ends in "load" or "error"; the title carries the outcome once both ended.
    writeFile(dir / "site" / "index.html",
              "<html><body><script>\n"
              "var out = {};\n"
              "function probe(name, src) {\n"
              "  var img = new Image();\n"
              "  img.onload = function() { out[name] = 'load'; done(); };\n"
              "  img.onerror = function() { out[name] = 'error'; done(); };\n"
              "  img.src = src;\n"
              "}\n"
              "function done() { if (out.beside && out.web) document.title = out.beside + ',' + out.web; }\n"
              "probe('beside', 'beside.svg');\n"
              "probe('web', '" + server.url("/collect") + "');\n"
              "</script></body></html>\n");
    auto page = QUrl::fromLocalFile(QString::fromStdString((dir / "site" / "index.html").string()));

    QObject* profile = webEngine().makePreviewProfile(page);
    ASSERT_TRUE(profile);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtWebEngine\nWebEngineView { width: 400; height: 300 }\n",
                      QUrl(QStringLiteral("qrc:/PreviewProfileTest.qml")));
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{QStringLiteral("profile"), QVariant::fromValue(profile)}}));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(400, 300);
    qobject_cast<QQuickItem*>(view.get())->setParentItem(window.contentItem());
    window.show();
    view->setProperty("url", page);

    ASSERT_TRUE(waitFor([&] { return view->property("title").toString().contains(QLatin1Char(',')); }))
        << view->property("title").toString().toStdString();
    EXPECT_EQ(view->property("title").toString(), QStringLiteral("error,error"));
    EXPECT_TRUE(server.requests("/collect").empty());
    view.reset();
    delete profile;
}
