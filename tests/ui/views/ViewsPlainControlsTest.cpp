// The interface's own controls (label, button, menu entry, fields, pop-up choice, tooltip and
// the attached PlainTip) show a name holding markup and a picture as its characters and
// fetch nothing; the stock ones render it and fetch the picture from wherever it points.

#include "ui/UiTestSupport.h"
#include "ui/PictureTrap.h"
#include "ui/design/PlainTip.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqml.h>

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

namespace didid::test {
namespace {

// Every item below `item`, popups' items included once the caller passes the window's root.
void collectItems(QQuickItem* item, QList<QQuickItem*>& out) {
    out << item;
    for (auto* child : item->childItems()) collectItems(child, out);
}

struct PlainControlCase {
    const char* name;
    // %1: the hostile text as a QML string.
    const char* qml;
    // Run once the window is shown (over `control`), and what then holds once it shows.
    const char* open;
    const char* shown;
};

const PlainControlCase plainControlCases[] = {
    {"label", "PlainLabel { id: control; text: %1 }", "", "true"},
    {"button", "PlainButton { id: control; text: %1 }", "", "true"},
    {"menu entry", "PlainMenuItem { id: control; width: 300; text: %1 }", "", "true"},
    {"field's placeholder", "PlainTextField { id: control; width: 300; placeholderText: %1 }", "", "true"},
    {"area's placeholder", "PlainTextArea { id: control; width: 300; placeholderText: %1 }", "", "true"},
    {"area's text", "PlainTextArea { id: control; width: 300; text: %1 }", "", "true"},
    {"pop-up choice", "PlainComboBox { id: control; width: 300; model: [%1, 'Ada'] }", "control.popup.open()",
     "control.popup.opened"},
    {"tooltip", "Item { width: 100; height: 30; PlainToolTip { id: control; text: %1 } }", "control.open()",
     "control.opened"},
    {"dialog's title", "Dialog { id: control; width: 300; height: 150; title: %1; header: DialogTitle { text: control.title } }",
     "control.open()", "control.opened"},
    {"attached tip", "Item { id: control; width: 100; height: 30; PlainTip.text: %1 }", "control.PlainTip.visible = true",
     "control.PlainTip.visible"},
};

class ViewsPlainControls : public ::testing::TestWithParam<PlainControlCase> {
protected:
    // The server's socket needs the application (and its event dispatcher) first.
    struct App {
        App() { qtApp(); }
    } app_;
    PictureTrap requests_;
};

TEST_P(ViewsPlainControls, ShowMarkupAsItsCharactersAndFetchNothing) {
    const PlainControlCase& c = GetParam();
    const QString hostile = QStringLiteral("<img src=\"%1\"><b>Ada</b>").arg(requests_.url(QStringLiteral("/name.png")));
    // A stock Text made once the control is shown: its picture's request proves the window
    // fetches what rich text names, and comes after any the control would have made.
    const QString qml = QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Didid\n"
                                       "Item {\n"
                                       "  width: 400; height: 300\n"
                                       "  property bool go: false\n"
                                       "  onGoChanged: { %4 }\n"
                                       "  property bool shown: go && %2\n"
                                       "  property alias probing: probe.active\n"
                                       "  Column { y: 60; x: 20; %1 }\n"
                                       "  Loader { id: probe; y: 250; active: false; sourceComponent: Text { text: '<img src=\"%3\">' } }\n"
                                       "}\n")
                            .arg(QString::fromLatin1(c.qml).arg(QStringLiteral("'%1'").arg(hostile)),
                                 QString::fromLatin1(c.shown), requests_.url(QStringLiteral("/probe.png")),
                                 QString::fromLatin1(c.open));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/PlainControlsTest.qml")));
    QQuickWindow window;
    window.resize(400, 300);
    std::unique_ptr<QObject> root(component.create());
    auto* item = qobject_cast<QQuickItem*>(root.get());
    ASSERT_TRUE(item) << c.name << ": " << component.errorString().toStdString();
    item->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    item->setProperty("go", true);
    ASSERT_TRUE(waitUntil([&] { return item->property("shown").toBool(); })) << c.name;
    ASSERT_TRUE(waitUntil([&] { return !window.grabWindow().isNull(); }));

    QList<QQuickItem*> items;
    collectItems(window.contentItem(), items);
    int showing = 0;
    for (auto* part : items) {
        if (part->property("text").toString() != hostile) continue;
        ++showing;
        const QVariant format = part->property("textFormat");
        if (format.isValid()) EXPECT_EQ(format.toInt(), int(Qt::PlainText)) << c.name << ": " << part->metaObject()->className();
    }
    EXPECT_GE(showing, 1) << c.name << ": nothing shows the text";

    item->setProperty("probing", true);
    ASSERT_TRUE(waitUntil([&] { return requests_.paths().contains(QStringLiteral("/probe.png")); })) << c.name;
    EXPECT_EQ(requests_.paths(), QStringList{QStringLiteral("/probe.png")}) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Controls, ViewsPlainControls, ::testing::ValuesIn(plainControlCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// The attached tip follows its item as the stock one does: one tooltip for every item,
// shown over the item that asks last, its text kept current while shown, hidden by the item
// that shows it only.
TEST(ViewsPlainTip, OneSharedTooltipFollowsTheItemsThatShowIt) {
    qtApp();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Didid\n"
                      "Item {\n"
                      "  width: 300; height: 200\n"
                      "  property alias first: first\n"
                      "  property alias second: second\n"
                      "  Item { id: first; y: 50; width: 100; height: 30; PlainTip.text: 'First' }\n"
                      "  Item { id: second; y: 120; width: 100; height: 30; PlainTip.text: 'Second' }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/PlainTipTest.qml")));
    QQuickWindow window;
    window.resize(300, 200);
    std::unique_ptr<QObject> root(component.create());
    auto* item = qobject_cast<QQuickItem*>(root.get());
    ASSERT_TRUE(item) << component.errorString().toStdString();
    item->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto* first = item->property("first").value<QQuickItem*>();
    auto* second = item->property("second").value<QQuickItem*>();
    QObject* firstTip = qmlAttachedPropertiesObject<PlainTip>(first);
    QObject* secondTip = qmlAttachedPropertiesObject<PlainTip>(second);
    ASSERT_TRUE(firstTip && secondTip);
    QObject* shared = firstTip->property("toolTip").value<QObject*>();
    ASSERT_TRUE(shared);
    EXPECT_EQ(secondTip->property("toolTip").value<QObject*>(), shared);

    firstTip->setProperty("visible", true);
    ASSERT_TRUE(waitUntil([&] { return shared->property("opened").toBool(); }));
    EXPECT_EQ(shared->property("parent").value<QQuickItem*>(), first);
    EXPECT_TRUE(firstTip->property("visible").toBool());
    firstTip->setProperty("text", QStringLiteral("First, changed"));
    EXPECT_EQ(shared->property("text").toString(), QStringLiteral("First, changed"));

    secondTip->setProperty("visible", true);
    ASSERT_TRUE(waitUntil([&] { return shared->property("parent").value<QQuickItem*>() == second; }));
    EXPECT_EQ(shared->property("text").toString(), QStringLiteral("Second"));
    EXPECT_FALSE(firstTip->property("visible").toBool());
    // The first item hiding its tip leaves the second's shown.
    firstTip->setProperty("visible", false);
    EXPECT_TRUE(shared->property("visible").toBool());
    secondTip->setProperty("visible", false);
    ASSERT_TRUE(waitUntil([&] { return !shared->property("visible").toBool(); }));
    EXPECT_FALSE(secondTip->property("visible").toBool());
}

} // namespace
} // namespace didid::test
