// The workspace wizard's first-project step on its own, headless: a click on the folder
// box asks the desktop for a folder starting at home; a folder chosen there is reported,
// naming the project only while the name is empty; a file is not taken; typing reports
// the name.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/FakeDesktop.h"
#include "support/TempDir.h"
#include "ui/app/PageContext.h"
#include "ui/design/TokensQml.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Shows the step alone in a small QML window and plays its host. The step reports edits through
// two signals, which the spies record, and stores nothing itself, so a test has to write
// projectName and projectPath back before the step acts on them. Folder choices come from the fake
// desktop, which answers requests from a queue and keeps each request for checking.
struct FirstProjectStepWindow : didid::test::WindowTest {
    ModelHarness h;
    TempDir tmp;
    FakeDesktop desktop;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    QObject* step = nullptr;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        h.start();
        engine = std::make_unique<QQmlEngine>();
        // The page context has to be in the engine before show() creates the step from it.
        page_context::install(*engine, &h.model());
        engine->addImportPath(QStringLiteral("qrc:/"));
        std::filesystem::create_directories(tmp / "my-app");
        std::filesystem::create_directories(tmp / "other-app");
        // A plain file beside the two folders, for the case where the chooser returns something
        // that is not a folder.
        writeFile(tmp / "file.txt", "x");
    }
    // The spies watch an object inside the scene and the scene lives in the engine, so they are
    // taken down in that order. The engine is null if SetUp stopped early.
    void TearDown() override {
        nameSpy.reset();
        pathSpy.reset();
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }
    void show(const QString& name, const QString& path) {
        QQmlComponent component(engine.get());
        // The alias lets the test reach the step from the root object, which is the Window itself.
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { width: 600; height: 500; visible: true\n"
                          "  property alias step: s\n"
                          "  FirstProjectStep { id: s; width: 540 } }\n",
                          QUrl(QStringLiteral("qrc:/FirstProjectStepTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        step = root->property("step").value<QObject*>();
        // The starting values are set before the spies exist, so whatever the step does in
        // response is not counted.
        step->setProperty("projectName", name);
        step->setProperty("projectPath", path);
        // The step is known here only as a QObject made from QML, so its signals are named by the
        // string form of SIGNAL.
        nameSpy = std::make_unique<QSignalSpy>(step, SIGNAL(nameEdited(QString)));
        pathSpy = std::make_unique<QSignalSpy>(step, SIGNAL(pathChosen(QString)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // Searches depth first through the visual children and returns the first match, or null.
    static QQuickItem* findIn(QQuickItem* from, const QString& name) {
        for (auto* child : from->childItems()) {
            if (child->objectName() == name) return child;
            if (auto* found = findIn(child, name)) return found;
        }
        return nullptr;
    }
    QQuickItem* item(const char* name) { return findIn(window->contentItem(), QString::fromLatin1(name)); }
    void click(const char* name) {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name;
        didid::test::click(window, target);
    }
    QString dir(const char* name) { return QString::fromStdString((tmp / name).string()); }

    std::unique_ptr<QSignalSpy> nameSpy, pathSpy;
    // Lists the first argument of each recorded signal, oldest first.
    QStringList spied(const std::unique_ptr<QSignalSpy>& spy) {
        QStringList out;
        for (const auto& args : *spy) out << args.at(0).toString();
        return out;
    }
};

TEST_F(FirstProjectStepWindow, AChosenFolderIsReportedAndNamesOnlyAnEmptyName) {
    show("", "");
    EXPECT_EQ(item("firstProjectFolderTitle")->property("text").toString(), "Choose a folder");
    EXPECT_EQ(item("firstProjectName")->property("placeholderText").toString(), "Project name");

    // The answer is queued before the click, so that it is ready when the step asks.
    desktop.answers.push_back({dir("my-app")});
    click("firstProjectFolder");
    ASSERT_EQ(desktop.requests.size(), 1u);
    EXPECT_EQ(desktop.requests[0].title, "Choose your project's folder");
    EXPECT_TRUE(desktop.requests[0].folders);
    EXPECT_EQ(desktop.requests[0].acceptLabel, "Use Folder");
    // With no path stored yet, the chooser starts at the home folder.
    EXPECT_EQ(desktop.requests[0].startFolder, QDir::homePath());
    ASSERT_TRUE(waitUntil([&] { return pathSpy->count() == 1; }));
    EXPECT_EQ(spied(pathSpy), QStringList{dir("my-app")});
    // The name offered is made from the folder's name: "my-app" becomes "My app".
    EXPECT_EQ(spied(nameSpy), QStringList{"My app"});

    // The host stored both; another folder keeps the name, and the chooser opens again at
    // the folder chosen.
    step->setProperty("projectName", "My app");
    step->setProperty("projectPath", dir("my-app"));
    EXPECT_EQ(item("firstProjectFolderTitle")->property("text").toString(), "my-app");
    desktop.answers.push_back({dir("other-app")});
    click("firstProjectFolder");
    EXPECT_EQ(desktop.requests[1].startFolder, dir("my-app"));
    ASSERT_TRUE(waitUntil([&] { return pathSpy->count() == 2; }));
    // The name was no longer empty, so the second folder adds a path report but no second name.
    EXPECT_EQ(spied(nameSpy), QStringList{"My app"});

    // A file is not a folder: nothing is reported.
    desktop.answers.push_back({dir("file.txt")});
    click("firstProjectFolder");
    // Silence after the file cannot be waited for, so a valid choice follows. The path count goes
    // from 2 to 3 and the last path is the folder, which shows that the file added no report.
    desktop.answers.push_back({dir("other-app")});
    click("firstProjectFolder");
    ASSERT_TRUE(waitUntil([&] { return pathSpy->count() == 3; }));
    EXPECT_EQ(spied(pathSpy).back(), dir("other-app"));

    // An emptied name shows the folder's display name as its prompt.
    step->setProperty("projectName", "");
    // The stored path is still my-app, because the test never wrote the later choices back, so the
    // prompt comes from that folder.
    EXPECT_EQ(item("firstProjectName")->property("placeholderText").toString(), "My app");
    item("firstProjectName")->forceActiveFocus();
    // A single key is reported at once, without Return or a loss of focus.
    QTest::keyClick(window, 'X');
    EXPECT_EQ(spied(nameSpy).back(), "X");
}

} // namespace
} // namespace didid::test
