// The wake line on an offscreen window: its title, a click opening the rows, and texts shown
// as written even when they look like markup.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/design/TokensQml.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

namespace didid {
namespace {

// Drives the wake line in a real QML window, from prompt text to what is shown. The fixture sets
// up an engine, and open() builds a small window around a WakeLine, hands it the text and waits
// until the window is exposed. The tests then find items by object name, read their properties and
// click at scene positions.
class WakeLineQml : public didid::test::WindowTest {
protected:
    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        // Lets the engine look for the Didid module among the compiled-in resources.
        engine.addImportPath(QStringLiteral("qrc:/"));
    }

    // Returns void because the ASSERT macros leave a function with a plain return. The text is set
    // after creation, through the root's alias, so the line has to react to a changed property.
    void open(const QString& text) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { width: 480; height: 200; visible: true\n"
                          "  property alias text: line.text\n"
                          "  WakeLine { id: line; objectName: \"line\"; width: 440 }\n}\n",
                          QUrl(QStringLiteral("qrc:/WakeLineTest.qml")));
        // create() passes ownership to the caller, so root keeps the whole window alive.
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setProperty("text", text);
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        ASSERT_TRUE(test::waitUntil([&] { return window->isExposed(); }));
    }

    QQuickItem* item(const char* name) { return root->findChild<QQuickItem*>(QString::fromLatin1(name)); }
    void settle() { (void)test::waitForRest(window); }
    void click(QPointF p) { test::click(window, p); }

    // Members are built in the order they are declared, so the application is set up by the time
    // the engine's constructor runs.
    struct App {
        App() { test::qtApp(); }
    } app; // before the engine
    QQmlEngine engine;
    // Declared after the engine so that it is destroyed first, while the engine its objects belong
    // to still exists.
    std::unique_ptr<QObject> root;
    // Borrowed from root, never deleted through this pointer.
    QQuickWindow* window = nullptr;
};

TEST_F(WakeLineQml, TitleOpensIntoPlainRows) {
    open(QStringLiteral("<didid-wake>\n## New messages (2)\n"
                        "[msg 1] DONE from Ops Lead (Operations) \u00b7 re OPS-5\n"
                        "Subject: Done: <b>OPS-5</b> Rotate the backups\n"
                        "[msg 2] REQUEST from Didid (office system)\nSubject: Routine: Daily brief\n"));
    auto* title = item("wakeLineTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Ops Lead: Done: <b>OPS-5</b> Rotate the backups  +1"));
    EXPECT_EQ(title->property("textFormat").toInt(), int(Qt::PlainText));
    auto* rows = item("wakeLineRows");
    ASSERT_TRUE(rows);
    EXPECT_FALSE(rows->isVisible());

    auto* header = item("wakeLineHeader");
    ASSERT_TRUE(header);
    // Clicks take scene coordinates, so the header's own centre is mapped first. The same point is
    // used again to close the rows.
    QPointF centre = header->mapToScene(QPointF(header->width() / 2, header->height() / 2));
    click(centre);
    ASSERT_TRUE(test::waitUntil([&] { return rows->isVisible(); }));
    QStringList shown;
    // Walks the visual tree depth first, which also reaches items whose QObject parent lies
    // elsewhere. It is a std::function because the lambda has to call itself.
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* at) {
        for (auto* child : at->childItems()) {
            // The selectByMouse property picks out selectable text items; a plain Text lacks it
            // and is passed over.
            if (child->metaObject()->indexOfProperty("selectByMouse") >= 0) {
                EXPECT_EQ(child->property("textFormat").toInt(), int(Qt::PlainText));
                shown << child->property("text").toString();
            }
            collect(child);
        }
    };
    collect(rows);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Ops Lead \u2014 Done: <b>OPS-5</b> Rotate the backups"),
                                  QStringLiteral("Didid \u2014 Routine: Daily brief")}));

    click(centre);
    ASSERT_TRUE(test::waitUntil([&] { return !rows->isVisible(); }));
}

TEST_F(WakeLineQml, HiddenWithoutMessagesOrAnswers) {
    // CEO words alone give neither a message nor an answer, so the item exists but stays
    // invisible.
    open(QStringLiteral("The CEO says:\nJust a note"));
    auto* line = item("line");
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->isVisible());
}

} // namespace
} // namespace didid
