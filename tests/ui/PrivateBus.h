#pragma once

// A session bus of the test's own (its own dbus-daemon) with three connections: the
// service's, the application's and an intruder's (another client that may send the same
// signals as the service).

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace didid::test {

class PrivateBus {
public:
    ~PrivateBus() { stop(); }
    // Call with ASSERT_NO_FATAL_FAILURE: fails the test when the daemon does not start.
    void start() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        ASSERT_TRUE(daemon_.waitForStarted());
        ASSERT_TRUE(daemon_.waitForReadyRead(10000));
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        server = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "test-bus-server"));
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "test-bus-client"));
        intruder = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "test-bus-intruder"));
        ASSERT_TRUE(server->isConnected() && client->isConnected() && intruder->isConnected());
    }
    void stop() {
        if (daemon_.state() == QProcess::NotRunning) return;
        server.reset();
        client.reset();
        intruder.reset();
        for (const char* name : {"test-bus-server", "test-bus-client", "test-bus-intruder"})
            QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
        daemon_.kill();
        daemon_.waitForFinished();
    }

    std::unique_ptr<QDBusConnection> server, client, intruder;

private:
    QProcess daemon_;
    QString address_;
};

} // namespace didid::test
