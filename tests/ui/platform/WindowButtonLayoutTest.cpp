// Where the window's buttons go: the desktop's "button-layout" value as GNOME and KDE write
// it, and reading it from a stand-in settings portal on a private bus; the palette's
// following of the desktop's colour scheme through the same portal.

// moc reads this file for the stand-in portal below; it needs none of the project's
// headers and cannot parse the C++20 library headers they bring in.
#ifndef Q_MOC_RUN
#include "ui/PrivateBus.h"
#include "ui/UiTestSupport.h"

#include "ui/design/PaletteQml.h"
#include "ui/platform/WindowButtonLayout.h"
#endif

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace didid::test {

// The settings portal's side: Read answers the value wrapped twice, as the real one does.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QString layout;
    uint colorScheme = 0;
    int reads = 0;

public Q_SLOTS:
    QDBusVariant Read(const QString& ns, const QString& key) {
        ++reads;
        if (ns == QStringLiteral("org.freedesktop.appearance") && key == QStringLiteral("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
        if (ns != QStringLiteral("org.gnome.desktop.wm.preferences") || key != QStringLiteral("button-layout"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(layout)));
    }
};

namespace {

TEST(WindowButtonLayoutParse, PutsTheButtonsOnTheSidesTheDesktopNames) {
    using L = QStringList;
    const L all{"minimize", "maximize", "close"};
    struct Case {
        const char* layout;
        L left, right;
    };
    const std::vector<Case> cases = {
        {"appmenu:close", {}, {"close"}},                                     // GNOME's default
        {"icon:minimize,maximize,close", {}, all},                            // KDE-like
        {"close,minimize,maximize:", {"close", "minimize", "maximize"}, {}},  // all at the left
        {"close:minimize,maximize", {"close"}, {"minimize", "maximize"}},     // both sides
        {"menu:spacer,minimize,shade,maximize,close", {}, all},               // names we don't draw
        {" close , minimize :  maximize ", {"close", "minimize"}, {"maximize"}},
        {"close,minimize", {"close", "minimize"}, {}},                        // no colon: all left
        {"close,close:close,minimize", {"close"}, {"minimize"}},              // each button once
        {"Close:MAXIMIZE", {}, all},                                          // names are exact
        {"", {}, all},                                                        // nothing said
        {":", {}, all},
        {"appmenu:", {}, all},                                                // nothing to draw
    };
    for (const auto& c : cases) {
        WindowButtonSides sides = parseButtonLayout(QString::fromUtf8(c.layout));
        EXPECT_EQ(sides.left, c.left) << c.layout;
        EXPECT_EQ(sides.right, c.right) << c.layout;
    }
}

// Without a bus close is at the right; the room at a corner covers its buttons and the
// gaps between them, and is nothing without any.
TEST(WindowButtonLayoutParse, TheRoomAtEachCornerFollowsItsButtons) {
    qtApp();
    WindowButtonLayout layout(QDBusConnection(QStringLiteral("none")));
    EXPECT_TRUE(layout.left().isEmpty());
    EXPECT_EQ(layout.right(), (QStringList{"minimize", "maximize", "close"}));
    layout.setLayout(QStringLiteral("close,minimize:maximize"));
    const int size = WindowButtonLayout::buttonSize(), gap = WindowButtonLayout::spacing();
    EXPECT_EQ(layout.leftExtent(), WindowButtonLayout::inset() + 2 * size + gap);
    EXPECT_EQ(layout.rightExtent(), WindowButtonLayout::inset() + size);
    layout.setLayout(QStringLiteral("appmenu:close"));
    EXPECT_EQ(layout.leftExtent(), 0);
}

class WindowButtonLayoutPortal : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        ASSERT_NO_FATAL_FAILURE(bus.start());
    }
    void serve() {
        ASSERT_TRUE(server->registerObject(path, &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }
    void TearDown() override {
        bus.stop();
    }

    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    PrivateBus bus;
    FakeSettingsPortal portal;
    std::unique_ptr<QDBusConnection>& server = bus.server;
    std::unique_ptr<QDBusConnection>& client = bus.client;
    std::unique_ptr<QDBusConnection>& intruder = bus.intruder;
};

// The desktop's answer arrives later (the read does not wait), and a change follows.
TEST_F(WindowButtonLayoutPortal, TakesTheDesktopsLayoutAndItsChanges) {
    portal.layout = QStringLiteral("close,minimize,maximize:");
    ASSERT_NO_FATAL_FAILURE(serve());
    WindowButtonLayout layout(*client);
    ASSERT_TRUE(waitUntil([&] { return !layout.left().isEmpty(); }));
    EXPECT_EQ(layout.left(), (QStringList{"close", "minimize", "maximize"}));
    EXPECT_TRUE(layout.right().isEmpty());

    // Another namespace's change is not ours.
    auto other = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Settings"),
                                            QStringLiteral("SettingChanged"));
    other << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("button-layout")
          << QVariant::fromValue(QDBusVariant(QStringLiteral("appmenu:close")));
    server->send(other);
    // Nor is one from another client than the portal.
    auto spoof = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Settings"),
                                            QStringLiteral("SettingChanged"));
    spoof << QStringLiteral("org.gnome.desktop.wm.preferences") << QStringLiteral("button-layout")
          << QVariant::fromValue(QDBusVariant(QStringLiteral("appmenu:close")));
    intruder->send(spoof);
    // Its signal is on its way to the application before the portal's change below.
    intruder->call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetId"));
    std::vector<QStringList> seen;
    QObject::connect(&layout, &WindowButtonLayout::changed, [&] { seen.push_back(layout.right()); });
    auto change = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Settings"),
                                             QStringLiteral("SettingChanged"));
    change << QStringLiteral("org.gnome.desktop.wm.preferences") << QStringLiteral("button-layout")
           << QVariant::fromValue(QDBusVariant(QStringLiteral("appmenu:minimize,close")));
    server->send(change);
    ASSERT_TRUE(waitUntil([&] { return layout.left().isEmpty(); }));
    EXPECT_EQ(seen, (std::vector<QStringList>{{"minimize", "close"}}));
}

// The palette takes the desktop's scheme (1 prefers dark) and follows its changes; it used
// to ask for the changes in a form QtDBus refuses, so none arrived.
TEST_F(WindowButtonLayoutPortal, ThePaletteFollowsTheDesktopsColourScheme) {
    // A fixed appearance (as a person may run the tests) is not the desktop's.
    QByteArray fixed = qgetenv("DIDID_APPEARANCE");
    qunsetenv("DIDID_APPEARANCE");
    auto restore = qScopeGuard([&] { if (!fixed.isNull()) qputenv("DIDID_APPEARANCE", fixed); });
    portal.colorScheme = 1;
    ASSERT_NO_FATAL_FAILURE(serve());
    PaletteSingleton palette(*client);
    ASSERT_TRUE(waitUntil([&] { return palette.systemDark(); }));
    auto change = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Settings"),
                                             QStringLiteral("SettingChanged"));
    change << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(uint(2)));
    server->send(change);
    EXPECT_TRUE(waitUntil([&] { return !palette.systemDark(); }));
}

} // namespace
} // namespace didid::test

#include "WindowButtonLayoutTest.moc"
