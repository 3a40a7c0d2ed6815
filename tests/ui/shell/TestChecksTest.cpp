// The checks every interface test runs under, each shown failing on a planted fault: a layout
// that never settles, a menu drawn text on its own colour, a file read on the GUI thread, an
// engine gone with objects still being made.

#include "core/runtime/OffGuiThread.h"
#include "ui/GuiFileCalls.h"
#include "ui/app/AppModel.h"
#include "ui/app/Navigation.h"
#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQmlIncubator>
#include <QQuickItem>
#include <QQuickWindow>
#include <QQuickView>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace didid::test {
namespace {

// The failures `body` reports, kept from the running test.
std::vector<std::string> failuresOf(const std::function<void()>& body) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        body();
    }
    std::vector<std::string> out;
    for (int i = 0; i < results.size(); ++i)
        if (results.GetTestPartResult(i).failed()) out.push_back(results.GetTestPartResult(i).message());
    return out;
}

std::string failureText(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// A piece of QML shown in a view of its own, as the window tests show their pages.
QQuickItem* showPiece(QQuickView& view, const QByteArray& qml, const QString& name) {
    qtApp();
    QQmlComponent component(view.engine());
    component.setData(qml, QUrl(QStringLiteral("qrc:/checks/") + name));
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    view.setContent(QUrl(), nullptr, root);
    root->setSize(QSizeF(320, 220));
    view.resize(320, 220);
    view.show();
    (void)waitForFrame(&view);
    return root;
}

// A polish loop never leaves its frame: the program ends at once, naming the QML.
TEST(TestChecksDeathTest, ALayoutThatNeverSettlesEndsTheProgramNamingItsQml) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            QQuickView view;
            // A width bound to the implicit width of the row it widens.
            std::unique_ptr<QQuickItem> root(showPiece(view, R"QML(import QtQuick
Item {
    Row {
        id: row
        Rectangle { width: row.implicitWidth + 1; height: 10 }
    }
}
)QML",
                                                       QStringLiteral("Loop.qml")));
            (void)waitForRest(&view);
        },
        "a layout that never settles: qrc:/checks/Loop.qml:3:");
}

// A binding loop: the test fails naming the QML, and every later wait ends at once.
TEST(TestChecks, ABindingLoopFailsTheTestNamingItsQml) {
    QQuickView view;
    std::unique_ptr<QQuickItem> root;
    const auto failures = failuresOf([&] {
        root.reset(showPiece(view, R"QML(import QtQuick
Item {
    property real a: b + 1
    property real b: a + 1
}
)QML",
                             QStringLiteral("Binding.qml")));
    });
    ASSERT_FALSE(failures.empty());
    EXPECT_NE(failures.front().find("qrc:/checks/Binding.qml:"), std::string::npos) << failureText(failures);
    EXPECT_TRUE(layoutLoopInThisTest());
    EXPECT_FALSE(waitUntil([] { return false; }, std::chrono::hours(1))) << "every later wait ends at once";
}

TEST(TestChecks, AMenuAClickOpensIsReadAsDrawn) {
    // The text's colour against the menu's own, and the menu with readable text.
    struct Case {
        const char* name;
        const char* ink;
        bool fails;
    };
    for (const auto& c : {Case{"text on its own colour", "#2a6fdb", true}, Case{"white text", "#ffffff", false}}) {
        SCOPED_TRACE(c.name);
        QQuickView view;
        const QByteArray qml = QByteArray(R"QML(import QtQuick
import QtQuick.Controls.Basic
Item {
    MouseArea {
        objectName: "area"
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: (mouse) => menu.popup(mouse.x, mouse.y)
    }
    Menu {
        id: menu
        objectName: "plantedMenu"
        enter: null
        exit: null
        background: Rectangle { implicitWidth: 160; implicitHeight: 30; color: "#2a6fdb" }
        MenuItem {
            text: "Stage file"
            background: null
            contentItem: Text { text: "Stage file"; color: ")QML") + c.ink + R"QML("; font.pixelSize: 14 }
        }
    }
}
)QML";
        std::unique_ptr<QQuickItem> root(showPiece(view, qml, QStringLiteral("Menu.qml")));
        ASSERT_TRUE(root);
        auto* area = root->findChild<QQuickItem*>(QStringLiteral("area"));
        ASSERT_TRUE(area);
        const auto failures = failuresOf([&] { click(&view, QPointF(40, 40), Qt::RightButton); });
        auto* menu = root->findChild<QObject*>(QStringLiteral("plantedMenu"));
        ASSERT_TRUE(menu && menu->property("opened").toBool());
        if (c.fails) {
            ASSERT_FALSE(failures.empty());
            EXPECT_NE(failureText(failures).find("Stage file"), std::string::npos) << failureText(failures);
        } else {
            EXPECT_TRUE(failures.empty()) << failureText(failures);
        }
    }
}

TEST(TestChecks, AFileTheGuiThreadTouchesThroughQtOrTheLibraryIsBlockingWork) {
    TempDir dir;
    const auto file = dir / "notes.md";
    writeFile(file, "# notes\n");
    const QString path = QString::fromStdString(file.string());
    const std::string folder = dir.path().string();
    struct Case {
        const char* name;
        std::function<void()> touch;
        std::string seen;
    };
    const std::vector<Case> cases = {
        {"a QFile read",
         [&] {
             QFile f(path);
             (void)f.open(QIODevice::ReadOnly);
         },
         "file open " + file.string()},
        {"a stream of the library",
         [&] {
             std::ifstream in(file);
             (void)in.good();
         },
         "file open " + file.string()},
        {"a file's existence", [&] { (void)QFileInfo::exists(path); }, "file status " + file.string()},
        {"a folder listed", [&] { (void)QDir(QString::fromStdString(folder)).entryList(); }, "folder listing " + folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuiBlockingLog blocking;
        WatchGuiFileCalls watch;
        // The test's own set-up and the pool are no one's concern.
        c.touch();
        offGuiThread([&] {
            c.touch();
            return 0;
        });
        EXPECT_TRUE(blocking.seen().empty()) << blocking.seen().front();
        inEvent(c.touch);
        const auto seen = blocking.seen();
        EXPECT_NE(std::find(seen.begin(), seen.end(), c.seen), seen.end()) << failureText(seen);
    }
}

// The GUI thread's known disk work passes the file check within its scope, and only there;
// a database access is caught within one all the same.
TEST(TestChecks, KnownGuiDiskWorkPassesOnlyWithinItsScopeAndNeverForTheDatabase) {
    TempDir dir;
    const auto file = dir.path() / "known.md";
    std::ofstream(file) << "known";
    const auto path = QString::fromStdString(file.string());
    struct Case {
        const char* name;
        bool scoped;
        std::function<void()> work;
        std::vector<std::string> seen;
    };
    const std::vector<Case> cases = {
        {"a file's existence, known", true, [&] { (void)QFileInfo::exists(path); }, {}},
        {"a file's existence, outside", false, [&] { (void)QFileInfo::exists(path); }, {"file status " + file.string()}},
        {"the database, known", true, [] { checkMayBlock("database access"); }, {"database access"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuiBlockingLog blocking;
        WatchGuiFileCalls watch;
        inEvent([&] {
            if (!c.scoped) return c.work();
            KnownGuiDiskWorkScope known(KnownGuiDiskWork::chooserFolder);
            c.work();
        });
        EXPECT_EQ(blocking.seen(), c.seen);
    }
}

// An item of the window that reads a file as it is first laid out, as a page that reads its
// first lines as it opens.
class ReadingProbe final : public QQuickItem {
public:
    explicit ReadingProbe(std::function<void()> read) : read_(std::move(read)) {}
    bool done() const { return done_; }

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override {
        if (change == ItemSceneChange && data.window) polish();
        QQuickItem::itemChange(change, data);
    }
    void updatePolish() override {
        if (done_) return;
        read_();
        done_ = true;
    }

private:
    std::function<void()> read_;
    bool done_ = false;
};

class GuiFileCheckWindowTest : public WindowTest {
protected:
    void SetUp() override {
        h_ = std::make_unique<ModelHarness>();
        h_->start();
        win_ = std::make_unique<MainWindow>(h_->model());
        ASSERT_TRUE(win_->window());
        ASSERT_TRUE(waitForFrame(win_->window()));
    }
    void TearDown() override {
        win_.reset();
        h_.reset();
    }
    std::unique_ptr<ModelHarness> h_;
    std::unique_ptr<MainWindow> win_;
};

// Every window test watches the GUI thread's file calls: a read there as the window lays an
// item out fails the test, naming the call and the file.
TEST_F(GuiFileCheckWindowTest, AnItemReadingAFileAsItOpensFailsTheWindowTest) {
    using Read = std::function<void(const std::filesystem::path&)>;
    struct Case {
        const char* name;
        Read read;
    };
    const std::vector<Case> cases = {
        {"through Qt",
         [](const std::filesystem::path& file) {
             QFile f(QString::fromStdString(file.string()));
             if (f.open(QIODevice::ReadOnly)) (void)f.readLine();
         }},
        {"through the library",
         [](const std::filesystem::path& file) {
             std::ifstream in(file);
             std::string line;
             std::getline(in, line);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = h_->dir().path() / (std::string(c.name) + ".md");
        std::ofstream(file) << "# Plan\n";
        // Read by the test itself, outside the window's events, it is no one's concern.
        EXPECT_TRUE(failuresOf([&] { c.read(file); }).empty());
        ReadingProbe probe([&] { c.read(file); });
        const auto failures = failuresOf([&] {
            probe.setParentItem(win_->window()->contentItem());
            ASSERT_TRUE(waitUntil([&] { return probe.done(); }));
        });
        probe.setParentItem(nullptr);
        const std::string expected = "the GUI thread did blocking work as it handled an event: file open " + file.string();
        ASSERT_EQ(failures.size(), 1u) << failureText(failures);
        EXPECT_NE(failures.front().find(expected), std::string::npos) << failureText(failures);
    }
}

// A page opens in the window tests as a click opens it, inside an event, where the file
// check watches: a route, the inspector or a tab asked of the navigation by a direct call
// fails the test, once, and the same asked inside an event passes.
TEST_F(GuiFileCheckWindowTest, APageOpenedByADirectCallFailsTheWindowTest) {
    // One window at a time, each telling once.
    win_.reset();
    auto& nav = h_->model().navigation();
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* what;
    };
    const std::vector<Case> cases = {
        {"a route", [&] { nav.navigate(Route::page(Route::Kind::docs)); }, "route"},
        {"the inspector", [&] { nav.openFile(h_->dir().path().string()); }, "inspector"},
        {"an employee's tab", [&] { nav.requestEmployeeTab(std::string("Memory")); }, "employee tab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow window(h_->model());
        ASSERT_TRUE(window.window());
        const auto direct = failuresOf([&] {
            c.open();
            c.open();
        });
        ASSERT_EQ(direct.size(), 1u) << failureText(direct);
        EXPECT_NE(direct.front().find(std::string("changed the navigation's ") + c.what + " by a direct call"),
                  std::string::npos)
            << failureText(direct);
        inEvent([&] { nav.navigate(Route::page(Route::Kind::floor)); });
        EXPECT_TRUE(failuresOf([&] { inEvent(c.open); }).empty());
        inEvent([&] {
            nav.closeInspector();
            nav.requestEmployeeTab(std::nullopt);
        });
    }
}

// A menu made asynchronously and cleared half made stays counted by its engine as being
// made: the engine going so fails the test that owned it; ended by endScene, what was being
// made finishes first and nothing is left.
TEST(TestChecks, AnEngineGoingWithObjectsBeingMadeFailsTheTestThatOwnedIt) {
    qtApp();
    struct Case {
        const char* name;
        bool endedInOrder;
    };
    for (const auto& c : {Case{"cleared half made", false}, Case{"ended by endScene", true}}) {
        SCOPED_TRACE(c.name);
        const auto failures = failuresOf([&] {
            // Driven by hand: the incubation stops after the objects are made, before they
            // are completed, as the window's controller stops it between two frames.
            QQmlIncubationController controller;
            auto engine = std::make_unique<QQmlEngine>();
            engine->setIncubationController(&controller);
            QQmlComponent component(engine.get());
            component.setData(R"QML(import QtQuick
import QtQuick.Controls.Basic
Item {
    Menu { MenuItem { text: "Copy Path" } }
}
)QML",
                              QUrl(QStringLiteral("qrc:/checks/RowMenu.qml")));
            QQmlIncubator incubator(QQmlIncubator::Asynchronous);
            component.create(incubator);
            std::atomic<bool> go{false};
            controller.incubateWhile(&go);
            ASSERT_TRUE(incubator.isLoading()) << "the incubation did not stop half made";
            if (c.endedInOrder) {
                endScene(*engine, [&] { delete incubator.object(); });
            } else {
                incubator.clear();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            engine.reset();
        });
        if (c.endedInOrder) {
            EXPECT_TRUE(failures.empty()) << failureText(failures);
        } else {
            ASSERT_EQ(failures.size(), 1u) << failureText(failures);
            EXPECT_NE(failures.front().find("TestChecks.AnEngineGoingWithObjectsBeingMadeFailsTheTestThatOwnedIt left "
                                            "objects of its QML being made"),
                      std::string::npos)
                << failures.front();
        }
    }
}

} // namespace
} // namespace didid::test
