#pragma once

// Generated avatar pictures: asked for while a view is drawn, answered at once (the
// picture, or nothing while it loads), read from the disk cache or fetched once per key
// from the avatar image service, and announced to the views that asked when they arrive.
// Files and downloads are decoded and cut round on the thread pool.

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include "ui/bridge/MainAnchor.h"

#include <map>
#include <memory>

class QNetworkAccessManager;

namespace didid {

class GlyphAvatarStore : public QObject {
    Q_OBJECT

public:
    // The one store of the process: cache in <user cache>/Didid/avatars; the service's
    // base address from DIDID_AVATAR_SERVICE, or the public default. After keepLocal()
    // (before its first use) it is a local one.
    static GlyphAvatarStore& shared();
    // The shared store will be local: no service, no cache.
    static void keepLocal();
    // Without a cache folder and a base address the store is local: it reads and fetches
    // nothing, and the views draw their own stand-ins (initials, a hue disc) on every
    // machine alike.
    GlyphAvatarStore(QString cacheDir, QUrl base, QObject* parent = nullptr);
    bool local() const { return cacheDir_.isEmpty() && base_.isEmpty(); }
    ~GlyphAvatarStore() override;

    // The picture of the key style/seed when it is there; otherwise starts its load and
    // returns a null image. Never waits for the network.
    QImage image(const QString& seed, const QString& style);
    bool inflight(const QString& key) const { return inflight_.contains(key); }

    static QString key(const QString& style, const QString& seed) { return style + QLatin1Char('/') + seed; }
    // The seed with every scalar that is not a letter, mark or digit replaced by "_".
    static QString safeSeed(const QString& seed);
    QString filePath(const QString& style, const QString& seed) const;
    QUrl requestUrl(const QString& style, const QString& seed) const;
    const QString& cacheDir() const { return cacheDir_; }

    // Pictures of every store by key, for the image provider (any thread).
    static QImage imageForKey(const QString& key);

Q_SIGNALS:
    void imageArrived(const QString& key);

private:
    void load(const QString& seed, const QString& style, const QString& key);
    void fetch(const QString& key, const QString& file, const QUrl& url);
    void store(const QString& key, const QImage& picture, const QImage& round);
    // Made with the first download: most starts find every picture on disk.
    QNetworkAccessManager& net();

    QString cacheDir_;
    QUrl base_;
    std::map<QString, QImage> slots_;
    QSet<QString> inflight_;
    std::unique_ptr<QNetworkAccessManager> net_;
    std::shared_ptr<MainAnchor> anchor_;
};

// One view's look-up of a picture: `source` is an image://design/avatar/… address once
// the picture is there, and empty before.
class GlyphSlot : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString seed READ seed WRITE setSeed NOTIFY seedChanged)
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY styleChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QString source READ source NOTIFY sourceChanged)

public:
    explicit GlyphSlot(QObject* parent = nullptr);
    QString seed() const { return seed_; }
    void setSeed(const QString& s);
    QString style() const { return style_; }
    void setStyle(const QString& s);
    bool active() const { return active_; }
    void setActive(bool a);
    QString source() const { return source_; }
    // Tests point slots at their own store.
    static void setStoreForTests(GlyphAvatarStore* store);
    void classBegin() override { completing_ = true; }
    void componentComplete() override {
        completing_ = false;
        ask();
    }

Q_SIGNALS:
    void seedChanged();
    void styleChanged();
    void activeChanged();
    void sourceChanged();

private:
    void ask();
    void setSource(const QString& s);
    GlyphAvatarStore& store() const;

    QString seed_;
    QString style_ = QStringLiteral("glyphs");
    bool active_ = true;
    bool completing_ = false;
    QString source_;
};

} // namespace didid
