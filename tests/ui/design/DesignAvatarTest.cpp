// The avatar picture store against a loopback stand-in of the avatar service.

#include "support/TempDir.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/UiTestSupport.h"
#include "ui/design/GlyphAvatarStore.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QFont>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <atomic>
#include <future>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace didid {
namespace {

// Answers every GET with a 4 × 4 PNG (or the status it is told), counting requests by path+query.
class FakeAvatarService {
public:
    FakeAvatarService() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (auto* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
    int requests() const { return static_cast<int>(targets_.size()); }
    const QStringList& targets() const { return targets_; }
    int status = 200;
    bool sendImage = true;

private:
    void answer(QTcpSocket* socket) {
        buffer_[socket] += socket->readAll();
        if (!buffer_[socket].contains("\r\n\r\n")) return;
        QByteArray head = buffer_[socket];
        buffer_.remove(socket);
        targets_ << QString::fromLatin1(head.split(' ').value(1));
        QByteArray body;
        if (status == 200 && sendImage) {
            QImage img(4, 4, QImage::Format_RGB32);
            img.fill(QColor(200, 40, 40));
            QBuffer buf(&body);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
        } else {
            body = "not a picture";
        }
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found") +
                           "\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                           QByteArray::number(body.size()) + "\r\n\r\n" + body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QStringList targets_;
    QHash<QTcpSocket*, QByteArray> buffer_;
};

class DesignAvatarStore : public didid::test::WindowTest {
protected:
    // The application (and its event dispatcher) must exist before the server's socket.
    struct App {
        App() { test::qtApp(); }
    } app;
    test::TempDir dir;
    FakeAvatarService service;
    QString cache() const { return QString::fromStdString((dir.path() / "avatars").string()); }
};

TEST_F(DesignAvatarStore, OneDownloadForManyAsksThenCachedOnDisk) {
    GlyphAvatarStore store(cache(), service.base());
    QStringList arrived;
    QObject::connect(&store, &GlyphAvatarStore::imageArrived, [&](const QString& k) { arrived << k; });
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(store.image(QStringLiteral("ada"), QStringLiteral("glyphs")).isNull());
    ASSERT_TRUE(test::waitUntil([&] { return !arrived.isEmpty(); })) << service.requests() << " "
                                                                      << service.targets().join(' ').toStdString();
    EXPECT_EQ(service.requests(), 1);
    EXPECT_EQ(service.targets().value(0), QStringLiteral("/10.x/glyphs/png?seed=ada&size=128"));
    EXPECT_FALSE(store.image(QStringLiteral("ada"), QStringLiteral("glyphs")).isNull());
    EXPECT_TRUE(QFile::exists(cache() + QStringLiteral("/glyphs-ada.png")));
    EXPECT_FALSE(GlyphAvatarStore::imageForKey(QStringLiteral("glyphs/ada")).isNull());

    // A second run reads the file without asking the service.
    GlyphAvatarStore again(cache(), service.base());
    bool got = false;
    QObject::connect(&again, &GlyphAvatarStore::imageArrived, [&] { got = true; });
    EXPECT_TRUE(again.image(QStringLiteral("ada"), QStringLiteral("glyphs")).isNull()); // stored on a later turn
    ASSERT_TRUE(test::waitUntil([&] { return got; }));
    EXPECT_FALSE(again.image(QStringLiteral("ada"), QStringLiteral("glyphs")).isNull());
    EXPECT_EQ(service.requests(), 1);
}

// The cached file is read off the asking thread: a file that cannot be read yet (a pipe
// no one writes to) does not hold the ask, and its picture arrives once it is written.
TEST_F(DesignAvatarStore, ACachedFileIsReadOffTheAskingThread) {
    GlyphAvatarStore store(cache(), service.base());
    QString file = store.filePath(QStringLiteral("glyphs"), QStringLiteral("dee"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    QByteArray png;
    {
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(QColor(40, 200, 40));
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
    }
    // The writer waits for the ask to return; were the ask reading the pipe itself, the
    // writer gives up waiting after a while and writes, so the test ends either way.
    std::promise<void> askReturned;
    std::atomic<bool> writtenBeforeAskReturned{false};
    std::thread writer([&, asked = askReturned.get_future()] {
        writtenBeforeAskReturned = asked.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
        QFile out(file);
        if (out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) out.write(png);
    });
    bool arrived = false;
    QObject::connect(&store, &GlyphAvatarStore::imageArrived, [&] { arrived = true; });
    EXPECT_TRUE(store.image(QStringLiteral("dee"), QStringLiteral("glyphs")).isNull());
    askReturned.set_value();
    EXPECT_TRUE(test::waitUntil([&] { return arrived; }));
    writer.join();
    EXPECT_FALSE(writtenBeforeAskReturned) << "the ask read the file itself";
    EXPECT_EQ(store.image(QStringLiteral("dee"), QStringLiteral("glyphs")).pixelColor(1, 1), QColor(40, 200, 40));
    EXPECT_EQ(service.requests(), 0);
}

// A local store (a scene run's) starts no load at all: a networked one has the key in
// flight as soon as it is asked for.
TEST_F(DesignAvatarStore, ALocalStoreReadsAndFetchesNothing) {
    GlyphAvatarStore local{QString(), QUrl()};
    GlyphAvatarStore networked(cache(), service.base());
    ASSERT_TRUE(local.local());
    ASSERT_FALSE(networked.local());
    const QString key = GlyphAvatarStore::key(QStringLiteral("glyphs"), QStringLiteral("ada"));
    bool arrived = false;
    QObject::connect(&networked, &GlyphAvatarStore::imageArrived, [&] { arrived = true; });
    EXPECT_TRUE(local.image(QStringLiteral("ada"), QStringLiteral("glyphs")).isNull());
    EXPECT_FALSE(local.inflight(key));
    EXPECT_TRUE(networked.image(QStringLiteral("ada"), QStringLiteral("glyphs")).isNull());
    EXPECT_TRUE(networked.inflight(key));
    ASSERT_TRUE(test::waitUntil([&] { return arrived; }));
    EXPECT_TRUE(local.image(QStringLiteral("ada"), QStringLiteral("glyphs")).isNull());
    EXPECT_EQ(service.requests(), 1);
}

TEST_F(DesignAvatarStore, FailedDownloadIsTriedAgainOnTheNextAsk) {
    service.status = 404;
    GlyphAvatarStore store(cache(), service.base());
    const QString key = GlyphAvatarStore::key(QStringLiteral("glyphs"), QStringLiteral("bo"));
    store.image(QStringLiteral("bo"), QStringLiteral("glyphs"));
    ASSERT_TRUE(test::waitUntil([&] { return service.requests() == 1 && !store.inflight(key); }));
    EXPECT_TRUE(store.image(QStringLiteral("bo"), QStringLiteral("glyphs")).isNull());
    ASSERT_TRUE(test::waitUntil([&] { return service.requests() == 2 && !store.inflight(key); }));

    // A 200 whose body is no picture counts as a failure too.
    service.status = 200;
    service.sendImage = false;
    store.image(QStringLiteral("bo"), QStringLiteral("glyphs"));
    ASSERT_TRUE(test::waitUntil([&] { return service.requests() == 3 && !store.inflight(key); }));
    EXPECT_FALSE(QFile::exists(store.filePath(QStringLiteral("glyphs"), QStringLiteral("bo"))));
}

TEST_F(DesignAvatarStore, SeedsThatDifferOnlyInOtherCharactersShareAFile) {
    GlyphAvatarStore store(cache(), service.base());
    EXPECT_EQ(GlyphAvatarStore::safeSeed(QStringLiteral("a b.c")), QStringLiteral("a_b_c"));
    EXPECT_EQ(GlyphAvatarStore::safeSeed(QStringLiteral("Zoë 李")), QStringLiteral("Zoë_李"));
    EXPECT_EQ(store.filePath(QStringLiteral("glyphs"), QString()), cache() + QStringLiteral("/glyphs-.png"));
    EXPECT_EQ(store.filePath(QStringLiteral("../x"), QStringLiteral("../../y")), cache() + QStringLiteral("/___x-______y.png"));
    bool arrived = false;
    QObject::connect(&store, &GlyphAvatarStore::imageArrived, [&] { arrived = true; });
    store.image(QStringLiteral("a b"), QStringLiteral("glyphs"));
    ASSERT_TRUE(test::waitUntil([&] { return arrived; }));
    EXPECT_EQ(service.targets().value(0), QStringLiteral("/10.x/glyphs/png?seed=a%20b&size=128"));
    arrived = false;
    store.image(QStringLiteral("a-b"), QStringLiteral("glyphs"));
    ASSERT_TRUE(test::waitUntil([&] { return arrived; }));
    EXPECT_EQ(service.requests(), 1);
}

TEST_F(DesignAvatarStore, NoServiceMeansNoPictureAndNoWait) {
    // A port nothing listens on: the ask answers at once and the load fails quickly.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    GlyphAvatarStore store(cache(), base);
    EXPECT_TRUE(store.image(QStringLiteral("cy"), QStringLiteral("glyphs")).isNull());
    const QString key = GlyphAvatarStore::key(QStringLiteral("glyphs"), QStringLiteral("cy"));
    EXPECT_TRUE(store.inflight(key));
    ASSERT_TRUE(test::waitUntil([&] { return !store.inflight(key); }));
}

// An avatar view shows the initials at once and the downloaded picture, cut round, when it arrives.
TEST_F(DesignAvatarStore, AvatarViewSwitchesToThePicture) {
    GlyphAvatarStore store(cache(), service.base());
    GlyphSlot::setStoreForTests(&store);
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { width: 80; height: 80; visible: true; color: \"black\"\n"
                          "  AvatarView { objectName: \"avatar\"; x: 10; y: 10; name: \"Ada Lovelace\"; size: 60 }\n}\n",
                          QUrl(QStringLiteral("qrc:/DesignAvatarViewTest.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        ASSERT_TRUE(test::waitUntil([&] { return window->isExposed(); }));
        ASSERT_TRUE(test::waitUntil([&] {
            QImage shot = window->grabWindow();
            QColor c = shot.pixelColor(40, 40);
            return c.red() > 180 && c.green() < 70;
        })) << "the picture never showed";
        QImage shot = window->grabWindow();
        EXPECT_LT(shot.pixelColor(12, 12).red(), 40); // outside the circle: the black window
        EXPECT_EQ(service.requests(), 1);
        EXPECT_EQ(service.targets().value(0), QStringLiteral("/10.x/glyphs/png?seed=Ada%20Lovelace&size=128"));
    }
    GlyphSlot::setStoreForTests(nullptr);
}

// Without a picture the initials stand in, large enough to read at every size the window
// uses and inside the circle.
TEST_F(DesignAvatarStore, InitialsReadAtEverySize) {
    service.status = 404;
    GlyphAvatarStore store(cache(), service.base());
    GlyphSlot::setStoreForTests(&store);
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { width: 300; height: 80; visible: true\n"
                          "  Row { Repeater { model: [16, 20, 28, 40, 64]\n"
                          "    AvatarView { required property int modelData; name: \"Maya Wong\"; size: modelData } } }\n}\n",
                          QUrl(QStringLiteral("qrc:/DesignAvatarInitialsTest.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        std::vector<QQuickItem*> texts;
        std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            if (item->objectName() == QStringLiteral("avatarInitials")) texts.push_back(item);
            for (auto* child : item->childItems()) collect(child);
        };
        collect(window->contentItem());
        ASSERT_EQ(texts.size(), 5);
        std::map<int, int> smallest = {{16, 7}, {20, 9}, {28, 11}, {40, 16}, {64, 26}};
        for (auto* text : texts) {
            int size = static_cast<int>(text->parentItem()->width());
            ASSERT_TRUE(smallest.count(size)) << size;
            EXPECT_TRUE(text->isVisible()) << size;
            EXPECT_EQ(text->property("text").toString(), QStringLiteral("MW"));
            EXPECT_GE(text->property("font").value<QFont>().pixelSize(), smallest[size]) << size;
            EXPECT_LT(text->property("contentWidth").toDouble(), 0.9 * size) << size;
        }
    }
    GlyphSlot::setStoreForTests(nullptr);
}

TEST_F(DesignAvatarStore, SlotFollowsTheArrivingPicture) {
    GlyphAvatarStore store(cache(), service.base());
    GlyphSlot::setStoreForTests(&store);
    {
        GlyphSlot a, b;
        a.setSeed(QStringLiteral("dee"));
        b.setSeed(QStringLiteral("dee"));
        EXPECT_TRUE(a.source().isEmpty());
        ASSERT_TRUE(test::waitUntil([&] { return !a.source().isEmpty() && !b.source().isEmpty(); }));
        EXPECT_EQ(a.source(), QStringLiteral("image://design/avatar/glyphs%2Fdee"));
        EXPECT_EQ(service.requests(), 1);
    }
    GlyphSlot::setStoreForTests(nullptr);
}

} // namespace
} // namespace didid

#include "ui/app/PageContext.h"
#include "ui/design/PaletteQml.h"

namespace didid {
namespace {

// Each engine's palette follows the theme in force of its own engine's model, never another
// engine's (a window test's palette once followed whichever model an earlier test made);
// the system's appearance and a theme override are the process's and reach every palette.
TEST(DesignThemeInForce, EachEnginesPaletteFollowsItsOwnModel) {
    auto first = std::make_unique<test::ModelHarness>();
    test::ModelHarness second;
    QQmlEngine one, two;
    page_context::install(one, &first->model());
    page_context::install(two, &second.model());
    one.addImportPath(QStringLiteral("qrc:/"));
    // The module's types are registered as an engine first imports it, as a window does;
    // run alone, no earlier test has.
    QQmlComponent importer(&one);
    importer.setData("import Didid\nimport QtQml\nQtObject {}\n", QUrl());
    ASSERT_TRUE(importer.isReady()) << importer.errorString().toStdString();
    auto& shared = PaletteSingleton::instance();
    const bool wasDark = shared.systemDark();
    shared.setThemeOverride({});
    shared.setSystemDark(false);
    PaletteSingleton& p1 = *PaletteSingleton::of(one);
    PaletteSingleton& p2 = *PaletteSingleton::of(two);
    ASSERT_NE(&p1, &p2);
    const Palette light = Palette::make(SpaceTheme::defaultTheme(), false);
    EXPECT_EQ(p1.current().palette(), light);
    EXPECT_EQ(p2.current().palette(), light);

    int changes1 = 0, changes2 = 0;
    QObject::connect(&p1, &PaletteSingleton::changed, [&] { ++changes1; });
    QObject::connect(&p2, &PaletteSingleton::changed, [&] { ++changes2; });
    auto dark = SpaceTheme::make(ThemeMode::dark, {{0.3, 0.2}}, 0.1, 0.9);
    (*first)->setThemePreview(dark);
    EXPECT_EQ(p1.current().palette(), Palette::make(dark, false));
    EXPECT_EQ(p2.current().palette(), light);
    EXPECT_EQ(changes1, 1);
    EXPECT_EQ(changes2, 0);
    (*first)->setThemePreview(dark); // unchanged: no notification
    EXPECT_EQ(changes1, 1);

    // QML reads its own engine's palette.
    QQmlComponent component(&one);
    component.setData("import QtQuick\nimport Didid\nQtObject { property bool dark: ThemePalette.isDark }",
                      QUrl(QStringLiteral("qrc:/test/PaletteReader.qml")));
    std::unique_ptr<QObject> reader(component.create());
    ASSERT_TRUE(reader) << component.errorString().toStdString();
    EXPECT_TRUE(reader->property("dark").toBool());

    // The appearance set on one engine's palette is every palette's.
    p2.setSystemDark(true);
    EXPECT_TRUE(shared.systemDark());
    EXPECT_TRUE(p1.systemDark());
    EXPECT_EQ(p2.current().palette(), Palette::make(SpaceTheme::defaultTheme(), true));
    EXPECT_EQ(changes1, 1); // a dark theme ignores the system: the palette is equal

    // A model that goes leaves its engine's palette on the default theme.
    first.reset();
    EXPECT_EQ(p1.current().palette(), Palette::make(SpaceTheme::defaultTheme(), true));
    EXPECT_EQ(p2.current().palette(), Palette::make(SpaceTheme::defaultTheme(), true));
    shared.setSystemDark(wasDark);
}

} // namespace
} // namespace didid
