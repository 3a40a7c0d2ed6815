#pragma once

// The one cache of app logo images: a slot per address for the life of the process, and a
// copy of each downloaded image on disk, so a logo is fetched once and then read from the
// disk. Files are named by a hash of the address (two addresses never share a file), a
// download stops at kMaxBytes, and reading, downloading and decoding all happen off the
// main thread. The vault's site icons use the same slots. Main thread only.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <mutex>

class QQmlEngine;
class QJSEngine;

namespace didid {

class MainAnchor;

// One address's logo: empty at first, then either ready or failed, never changing again.
class AppLogoSlot : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Slots come from AppLogoStore.slot().")
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    // The image's address for an Image item ("" until ready).
    Q_PROPERTY(QString source READ source NOTIFY changed)

public:
    AppLogoSlot(QString key, QObject* parent) : QObject(parent), key_(std::move(key)) {}
    bool ready() const { return ready_; }
    bool failed() const { return failed_; }
    QString source() const { return ready_ ? QStringLiteral("image://applogo/") + key_ : QString(); }
    const QString& key() const { return key_; }

Q_SIGNALS:
    void changed();

private:
    friend class AppLogoStore;
    QString key_;
    bool ready_ = false;
    bool failed_ = false;
};

class AppLogoStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr qsizetype kMaxBytes = 2 * 1024 * 1024;
    // Logos are drawn small: larger pictures are scaled down as they are decoded.
    static constexpr int kMaxSide = 256;

    // Keeps its files in `folder` (made when missing; a failure is ignored). Without a
    // folder the store is local: every slot fails at once, without a read or a download.
    explicit AppLogoStore(QString folder, QObject* parent = nullptr);
    bool local() const { return folder_.isEmpty(); }
    ~AppLogoStore() override;

    // The process's store ("Didid/app-logos" in the user's cache folder) unless a test
    // installed another (not owned; nullptr brings the shared one back). After keepLocal()
    // (before its first use) it is a local one.
    static AppLogoStore& shared();
    // The shared store will be local: it reads and fetches nothing, and every logo is its
    // letter tile, on every machine alike (pictures that must look the same, tests).
    static void keepLocal();
    static void setShared(AppLogoStore* store);
    static AppLogoStore* create(QQmlEngine* engine, QJSEngine*);

    // The address's slot; the first ask starts loading it.
    Q_INVOKABLE didid::AppLogoSlot* slot(const QString& url);
    // The file an address is kept in: the hex SHA-256 of the address.
    static QString fileName(const QString& url);
    const QString& folder() const { return folder_; }
    // The decoded image of a slot's key (null until ready); any thread.
    QImage image(const QString& key) const;
    // Tests: waits until no load is running.
    void waitIdle();

private:
    void load(AppLogoSlot* slot, const QString& url);

    QString folder_;
    std::shared_ptr<MainAnchor> anchor_;
    QHash<QString, AppLogoSlot*> slots_;
    mutable std::mutex mutex_;
    QHash<QString, QImage> images_;
    QThreadPool pool_;
};

// Serves "image://applogo/<key>" from the shared store.
class AppLogoImageProvider final : public QQuickImageProvider {
public:
    AppLogoImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
    static void install(QQmlEngine* engine);
};

} // namespace didid
