// System notifications over a private session bus with a stand-in notification service:
// what is posted, and which answers are taken.

// moc reads this file for the stand-in service below; it needs none of the project's
// headers and cannot parse the C++20 library headers they bring in.
#ifndef Q_MOC_RUN
#include "ui/PrivateBus.h"
#include "ui/UiTestSupport.h"

#include "core/model/Notification.h"
#include "ui/notify/DesktopNotifier.h"
#endif

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace didid::test {

// The notification service's side, registered on its own connection.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString summary, body;
        QStringList actions;
    };
    std::vector<Call> calls;
    uint next = 40;

public Q_SLOTS:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        calls.push_back({summary, body, actions});
        return ++next;
    }
    void CloseNotification(uint) {}
    QStringList GetCapabilities() { return {QStringLiteral("actions")}; }
};

namespace {

void emitFrom(QDBusConnection& bus, const char* name, const QVariantList& args) {
    auto signal = QDBusMessage::createSignal(DesktopNotifier::path, DesktopNotifier::service, name);
    signal.setArguments(args);
    bus.send(signal);
}

class DesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        ASSERT_NO_FATAL_FAILURE(bus.start());
        ASSERT_TRUE(server->registerObject(DesktopNotifier::path, &fake, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server->registerService(DesktopNotifier::service));
        notifier = std::make_unique<DesktopNotifier>(*client);
        QObject::connect(notifier.get(), &DesktopNotifier::answered,
                         [this](const QString& a, const QString& l) { answers.push_back({a, l}); });
    }
    void TearDown() override {
        notifier.reset();
        bus.stop();
    }

    uint post(const std::string& kind, std::optional<std::string> link) {
        uint id = 0;
        auto c = QObject::connect(notifier.get(), &DesktopNotifier::posted, [&](uint v) { id = v; });
        notifier->post(AppNotification::make("c", kind, "Title", "Body", link), kind == "approval", true);
        waitUntil([&] { return id != 0; });
        QObject::disconnect(c);
        return id;
    }
    // Lets signals in flight arrive: a round trip to the bus from each sender (the bus has
    // routed what it sent before), then from the notifier's own connection (it has read them,
    // and queued their delivery here, before the reply), then the queued deliveries.
    void settle() {
        for (auto* connection : {server.get(), intruder.get(), client.get()}) {
            auto ping = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "GetId");
            ASSERT_EQ(connection->call(ping).type(), QDBusMessage::ReplyMessage);
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    PrivateBus bus;
    FakeNotifications fake;
    std::unique_ptr<QDBusConnection>& server = bus.server;
    std::unique_ptr<QDBusConnection>& client = bus.client;
    std::unique_ptr<QDBusConnection>& intruder = bus.intruder;
    std::unique_ptr<DesktopNotifier> notifier;
    std::vector<std::pair<QString, QString>> answers;
};

TEST_F(DesktopNotifierTest, PostsWithApprovalActionsOnlyForApprovals) {
    post("approval", std::string("didid://inbox/i1"));
    post("report", std::nullopt);
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0].summary, "Title");
    EXPECT_EQ(fake.calls[0].actions, (QStringList{"default", "Open", "APPROVE", "Approve", "DENY", "Deny"}));
    EXPECT_EQ(fake.calls[1].actions, (QStringList{"default", "Open"}));
}

// Servers draw a markup subset in the body: an agent's text there shows as typed, never
// as bold, a link or a picture. The summary is plain text by the protocol and goes as is.
TEST_F(DesktopNotifierTest, TheBodyIsSentEscapedAndTheSummaryAsIs) {
    struct Case {
        const char* text;
        const char* body;
    };
    const std::vector<Case> cases = {
        {"plain words", "plain words"},
        {"<b>bold</b> & <i>more</i>", "&lt;b&gt;bold&lt;/b&gt; &amp; &lt;i&gt;more&lt;/i&gt;"},
        {"<img src=\"file:///etc/x.png\"/>", "&lt;img src=\"file:///etc/x.png\"/&gt;"},
        {"<a href='https://x.test'>x</a>", "&lt;a href='https://x.test'&gt;x&lt;/a&gt;"},
        {"&amp; stays &lt;", "&amp;amp; stays &amp;lt;"},
    };
    for (const auto& c : cases) {
        uint id = 0;
        auto conn = QObject::connect(notifier.get(), &DesktopNotifier::posted, [&](uint v) { id = v; });
        notifier->post(AppNotification::make("c", "report", std::string("Title <b>") + c.text, c.text, std::nullopt),
                       false, true);
        ASSERT_TRUE(waitUntil([&] { return id != 0; })) << c.text;
        QObject::disconnect(conn);
        EXPECT_EQ(fake.calls.back().body, QString::fromUtf8(c.body)) << c.text;
        EXPECT_EQ(fake.calls.back().summary, QStringLiteral("Title <b>") + QString::fromUtf8(c.text)) << c.text;
    }
}

TEST_F(DesktopNotifierTest, TakesAnswersOnlyFromTheServiceOwnerForOpenNotificationsOfItsOwn) {
    auto id = post("approval", std::string("didid://inbox/i1"));
    auto other = post("report", std::string("didid://task/t1"));

    // A stranger on the bus cannot answer for the service.
    emitFrom(*intruder, "ActionInvoked", {id, QStringLiteral("APPROVE")});
    // An id this process never posted.
    emitFrom(*server, "ActionInvoked", {uint(999), QStringLiteral("APPROVE")});
    // Approve offered only on approvals.
    emitFrom(*server, "ActionInvoked", {other, QStringLiteral("APPROVE")});
    settle();
    EXPECT_TRUE(answers.empty());

    emitFrom(*server, "ActionInvoked", {id, QStringLiteral("APPROVE")});
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], (std::pair<QString, QString>{"APPROVE", "didid://inbox/i1"}));
    // Answered once only.
    emitFrom(*server, "ActionInvoked", {id, QStringLiteral("DENY")});
    // Closed notifications take no more answers.
    emitFrom(*server, "NotificationClosed", {other, uint(2)});
    settle();
    emitFrom(*server, "ActionInvoked", {other, QStringLiteral("default")});
    settle();
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(DesktopNotifierTest, AWithdrawnNotificationTakesNoAnswer) {
    auto n = AppNotification::make("c", "approval", "T", "B", std::string("didid://inbox/i2"));
    uint id = 0;
    QObject::connect(notifier.get(), &DesktopNotifier::posted, [&](uint v) { id = v; });
    notifier->post(n, true, true);
    ASSERT_TRUE(waitUntil([&] { return id != 0; }));
    ASSERT_EQ(notifier->openCount(), 1u);
    notifier->withdraw(QString::fromStdString(n.id));
    EXPECT_EQ(notifier->openCount(), 0u);
    emitFrom(*server, "ActionInvoked", {id, QStringLiteral("APPROVE")});
    settle();
    EXPECT_TRUE(answers.empty());
}

} // namespace
} // namespace didid::test

#include "DesktopNotifierTest.moc"
