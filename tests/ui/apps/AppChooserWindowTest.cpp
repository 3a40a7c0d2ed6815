// The app chooser on an offscreen window over the application's model: chips for the
// workspace's active connections, clicked on and off, a slug of an app that is not
// connected kept through the clicks, and the add button's label.

#include "support/LoopbackService.h"
#include "support/TempDir.h"
#include "ui/FakeDesktop.h"
#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/services/PageServices.h"

#include "agent/office/OfficeService.h"
#include "ui/views/AppLogoStore.h"
#include "ui/services/AppsCenter.h"
#include "ui/app/PageContext.h"
#include "ui/design/TokensQml.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace didid::test {
namespace {

// The QBuffer writes the encoded PNG straight into the byte array, so the store gets a real
// picture to decode and no file is needed.
std::string redSquare() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Members are destroyed in reverse order: the window before its engine, the model before the logo
// store, the store before the service and folder it uses. A new member that uses another belongs
// below it.
struct AppChooserWindow : didid::test::WindowTest {
    FakeDesktop desktop;
    TempDir logos;
    LoopbackService logoService{[](const LoopbackService::Request&) {
        return LoopbackService::Response{200, redSquare(), "image/png"};
    }};
    std::unique_ptr<AppLogoStore> logoStore;
    ModelHarness h;
    Company company;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        logoStore = std::make_unique<AppLogoStore>(QString::fromStdString(logos.path().string()));
        // The fixture keeps ownership of the store. It is shared before the model starts and the
        // scene loads, and TearDown clears the pointer before the store is destroyed.
        AppLogoStore::setShared(logoStore.get());
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        // The scene is built only once the apps centre reports this company, because the test
        // saves its connections under that id.
        ASSERT_TRUE(waitUntil([&] { return h->pages().apps().company() == company.id; }));

        engine = std::make_unique<QQmlEngine>();
        page_context::install(*engine, &h.model());
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        // The window's edits property takes each list the chooser reports, which is how the test
        // reads the result. Nothing writes it back to selection, so after the first click the
        // chooser works from its own running list, begun with the unconnected slug gone.
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { id: w; width: 600; height: 200; visible: true\n"
                          "  property var edits: []\n"
                          "  AppChooser { objectName: 'chooser'; width: 560; selection: ['gone']\n"
                          "    onEdited: (s) => w.edits = s }\n}\n",
                          QUrl(QStringLiteral("qrc:/AppChooserWindowTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // GoogleTest runs this even after a failed assertion in SetUp, hence the check for an engine.
    // The scene goes while its engine still lives, and the shared store is cleared last, when no
    // item is left to ask for it.
    void TearDown() override {
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
        AppLogoStore::setShared(nullptr);
    }
    // Unlike item(), this also finds hidden items, which the test needs to watch an initial
    // disappear. Null means that nothing below the starting item has the name.
    QQuickItem* inside(QQuickItem* from, const char* name) {
        std::vector<QQuickItem*> found;
        collect(from, QString::fromLatin1(name), found);
        return found.empty() ? nullptr : found.front();
    }

    // Walks the visual tree, not the QObject tree, and lists an item before its own children. The
    // starting item itself is not matched.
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
    // Waits until the item is visible and has a width, so that a click can land on it. A timeout
    // is recorded but does not end the test, and the result may then be null.
    QQuickItem* shown(const char* name) {
        QQuickItem* found = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (found = item(QString::fromLatin1(name))) && found->width() > 0; }))
            << name;
        return found;
    }
    QStringList edits() { return root->property("edits").toStringList(); }
};

TEST_F(AppChooserWindow, ChipsToggleAndTheAddLabelFollowsTheConnections) {
    EXPECT_EQ(shown("appChooserAddLabel")->property("text").toString(), QStringLiteral("Connect an app"));
    h.call([&](OfficeService& s) {
        s.saveConnection(AppConnection::make(company.id, "slack", "Slack", logoService.url() + "/slack.png",
                                             std::string("a1"),
                                             AppConnection::Status::active));
        s.saveConnection(AppConnection::make(company.id, "gmail", "<b>Gmail</b>", std::nullopt, std::string("a2"),
                                             AppConnection::Status::active));
        return 0;
    });
    auto* slack = shown("appChip_slack");
    ASSERT_TRUE(slack);
    EXPECT_EQ(shown("appChooserAddLabel")->property("text").toString(), QStringLiteral("Connect another"));
    // A logo replaces the initial once it arrives; an app without one keeps its initial,
    // taken as plain text from an outside name.
    auto* slackInitial = inside(slack, "appLogoInitial");
    ASSERT_TRUE(slackInitial);
    EXPECT_TRUE(waitUntil([&] { return !slackInitial->isVisible(); }));
    auto* gmailInitial = inside(shown("appChip_gmail"), "appLogoInitial");
    ASSERT_TRUE(gmailInitial);
    EXPECT_TRUE(gmailInitial->isVisible());
    // The saved name begins with a markup tag, so its first plain character is the angle bracket
    // and not the G.
    EXPECT_EQ(gmailInitial->property("text").toString(), QStringLiteral("<"));

    // The list goes from gone to gone, slack, then gone, slack, gmail, then gone, gmail: a new
    // slug joins at the end and a removed one leaves the rest in order. Each wait lets one click
    // settle before the next.
    didid::test::click(window, slack);
    ASSERT_TRUE(waitUntil([&] { return edits() == QStringList{"gone", "slack"}; })) << edits().join(",").toStdString();
    didid::test::click(window, shown("appChip_gmail"));
    ASSERT_TRUE(waitUntil([&] { return edits() == QStringList{"gone", "slack", "gmail"}; }));
    didid::test::click(window, shown("appChip_slack"));
    ASSERT_TRUE(waitUntil([&] { return edits() == QStringList{"gone", "gmail"}; }));
}

} // namespace
} // namespace didid::test
