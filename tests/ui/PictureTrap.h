#pragma once

// A loopback server that records every connection and the path of every request, answering
// 404: outside text that draws as rich text asks it for the pictures it names. Made after
// the application exists (its notifier needs the event loop).

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace didid::test {

class PictureTrap {
public:
    PictureTrap() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (auto* socket = server_.nextPendingConnection()) {
                ++connections_;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray& head = heads_[socket];
                    head += socket->readAll();
                    if (!head.contains("\r\n\r\n")) return;
                    paths_ << QString::fromLatin1(head.split(' ').value(1));
                    heads_.remove(socket);
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool listening() const { return server_.isListening(); }
    // The address of `path` ("/x.png") on the trap.
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    QString picture(const QString& name) const { return url(QStringLiteral("/") + name + QStringLiteral(".png")); }
    const QStringList& paths() const { return paths_; }
    int connections() const { return connections_; }

private:
    QTcpServer server_;
    QStringList paths_;
    int connections_ = 0;
    QHash<QTcpSocket*, QByteArray> heads_;
};

} // namespace didid::test
