/*
 * Loads avatar pictures without blocking the view that asks. GlyphSlot::ask calls image(), which
 * answers from slots_ or starts load(); that tries the disk on the pool and falls back to fetch(),
 * whose download is decoded on the pool as well. Results return through the anchor to store(),
 * which fills slots_, publishes the round picture and signals, so that matching slots ask again
 * and set their address. slots_ and inflight_ have no lock, so pool jobs must not touch them; only
 * the published round pictures are shared between threads, behind a mutex.
 */
#include "ui/design/GlyphAvatarStore.h"

#include "ui/bridge/InterfaceJob.h"

#include "core/util/ThreadSafety.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

#include <atomic>

namespace didid {

namespace {

// Holds the round pictures of every store under their keys. It stands apart from the stores
// because imageForKey is static and may be called from any thread.
struct Published {
    Mutex mutex;
    std::map<QString, QImage> images GUARDED_BY(mutex);
};

Published& published() {
    // Never deleted, so a thread still asking for a picture during exit finds the map and its
    // mutex alive.
    static Published* p = new Published;
    return *p;
}

// Not owned: whoever sets it keeps the store alive while slots use it. Null means the shared
// store.
GlyphAvatarStore* gTestStore = nullptr;

// The picture scaled into a square and cut to its inscribed circle, for drawing.
QImage roundPicture(const QImage& picture) {
    const int side = 128;
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the clip below keeps the corners from being painted,
    // so they must be cleared first.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(circle);
    painter.drawImage(QRectF(0, 0, side, side), picture);
    return out;
}

constexpr int kTimeoutMs = 15000;

// One thread reads and decodes the pictures in turn: a window asks for many at once, and
// a thread for each costs the start-up more than they save.
QThreadPool& avatarPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

} // namespace

namespace {
// Read once, while shared() builds its store, so setting it later changes nothing.
std::atomic<bool> gKeepLocal{false};
} // namespace

void GlyphAvatarStore::keepLocal() { gKeepLocal = true; }

GlyphAvatarStore& GlyphAvatarStore::shared() {
    static GlyphAvatarStore* one = [] {
        // The empty folder and address are exactly what local() tests for, and load() then returns
        // before touching disk or network.
        if (gKeepLocal) return new GlyphAvatarStore(QString(), QUrl());
        QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        QByteArray base = qgetenv("DIDID_AVATAR_SERVICE");
        return new GlyphAvatarStore(cache + QStringLiteral("/Didid/avatars"),
                                    QUrl(base.isEmpty() ? QStringLiteral("https://api.dicebear.com")
                                                        : QString::fromUtf8(base)));
    }();
    return *one;
}

GlyphAvatarStore::GlyphAvatarStore(QString cacheDir, QUrl base, QObject* parent)
    : QObject(parent), cacheDir_(std::move(cacheDir)), base_(std::move(base)), anchor_(MainAnchor::make(this)) {
    // mkpath also succeeds when the folder is already there.
    if (!cacheDir_.isEmpty()) QDir().mkpath(cacheDir_); // a failure only means no disk cache
}

// Pool jobs hold their own share of the anchor and can outlive the store, while their callbacks
// carry a bare `this`; the anchor is therefore cleared before the members go.
GlyphAvatarStore::~GlyphAvatarStore() { anchor_->clear(); }

QString GlyphAvatarStore::safeSeed(const QString& seed) {
    QString out;
    // Walks whole code points, so an emoji stored as a surrogate pair becomes one underscore and
    // not two. "Ada L/2" becomes "Ada_L_2". Marks are kept so that letters written with combining
    // accents stay intact.
    for (char32_t c : seed.toUcs4()) {
        auto cat = QChar::category(c);
        bool keep = QChar::isLetterOrNumber(c) || cat == QChar::Mark_NonSpacing ||
                    cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
        if (keep) out.append(QString::fromUcs4(&c, 1));
        else out.append(QLatin1Char('_'));
    }
    return out;
}

QString GlyphAvatarStore::filePath(const QString& style, const QString& seed) const {
    // The style is reduced like the seed, so no name can leave the cache folder.
    return cacheDir_ + QLatin1Char('/') + safeSeed(style) + QLatin1Char('-') + safeSeed(seed) + QStringLiteral(".png");
}

QUrl GlyphAvatarStore::requestUrl(const QString& style, const QString& seed) const {
    QUrl url = base_;
    QString path = url.path();
    // The base address may have a path of its own; dropping its final slash avoids a double one
    // when the rest is appended.
    if (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + QStringLiteral("/10.x/") + style + QStringLiteral("/png"));
    // The seed is encoded by hand so that its own "&", "=" or "#" cannot end the value: "a&b" is
    // sent as seed=a%26b. The size matches the side of the round picture.
    url.setQuery(QStringLiteral("seed=") + QString::fromLatin1(QUrl::toPercentEncoding(seed)) +
                 QStringLiteral("&size=128"));
    return url;
}

QImage GlyphAvatarStore::image(const QString& seed, const QString& style) {
    QString k = key(style, seed);
    // Leaves a null image as the mark that this key was asked for; store() ignores keys without
    // such an entry. While it stays null, each further call reaches load() again, which turns away
    // keys already in flight.
    auto [it, fresh] = slots_.try_emplace(k);
    if (!it->second.isNull()) return it->second;
    load(seed, style, k);
    return {};
}

void GlyphAvatarStore::load(const QString& seed, const QString& style, const QString& k) {
    if (local() || inflight_.contains(k)) return;
    inflight_.insert(k);
    // Path and address are worked out before the job starts, so the pool thread gets copies and
    // reads no member of the store.
    QString file = filePath(style, seed);
    QUrl url = requestUrl(style, seed);
    // The file is read, decoded and cut round on the pool, never while a view is drawn;
    // only a missing one comes back here to be fetched.
    using Pictures = std::optional<std::pair<QImage, QImage>>;
    startViewWork<Pictures>(
        avatarPool(), "avatar pictures",
        [file]() -> Pictures {
            QImage onDisk;
            // A cached file that does not decode counts as missing, so it is downloaded again and
            // replaced.
            if (QFile::exists(file) && onDisk.load(file) && !onDisk.isNull())
                return std::make_pair(onDisk, roundPicture(onDisk));
            return std::nullopt;
        },
        [anchor = anchor_, this, k, file, url](std::optional<Pictures> found, std::exception_ptr) {
            // The optional is nested: the inner one is empty when the file was missing or
            // unreadable. Both must hold a value before the pair is taken out with **found.
            if (found && *found)
                anchor->post([this, k, pictures = **found] { store(k, pictures.first, pictures.second); });
            else
                anchor->post([this, k, file, url] { fetch(k, file, url); });
        });
}

void GlyphAvatarStore::fetch(const QString& k, const QString& file, const QUrl& url) {
    if (!url.isValid()) return;
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs); // a stalled service must not hold the key forever
    QNetworkReply* reply = net().get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, k, file] {
        // The reply is the sender of the signal being handled, so it must not be deleted directly
        // here.
        reply->deleteLater();
        int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The status is checked as well because a reply such as 204 is no network error yet
        // carries no picture. Releasing the key lets a later image() call try again.
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            inflight_.remove(k);
            return;
        }
        // Read here because the reply belongs to this thread; the pool job gets only the bytes.
        QByteArray body = reply->readAll();
        using Pictures = std::optional<std::pair<QImage, QImage>>;
        startViewWork<Pictures>(
            avatarPool(), "avatar pictures",
            [file, body]() -> Pictures {
                QImage picture;
                // Decoding comes before the write, so a body that is no picture never reaches the
                // cache.
                if (!picture.loadFromData(body) || picture.isNull()) return std::nullopt;
                // A failed write only means the next launch fetches it again.
                QSaveFile out(file);
                // QSaveFile writes to a temporary file and swaps it in on commit(), so an
                // interrupted write leaves no half picture under the final name.
                if (out.open(QIODevice::WriteOnly)) {
                    out.write(body);
                    out.commit();
                }
                return std::make_pair(picture, roundPicture(picture));
            },
            [anchor = anchor_, this, k](std::optional<Pictures> made, std::exception_ptr) {
                if (made && *made)
                    anchor->post([this, k, pictures = **made] { store(k, pictures.first, pictures.second); });
                else
                    anchor->post([this, k] { inflight_.remove(k); });
            });
    });
}

QNetworkAccessManager& GlyphAvatarStore::net() {
    if (!net_) {
        net_ = std::make_unique<QNetworkAccessManager>();
        // A service on this machine is reached directly; asking the system for a proxy can
        // take seconds on the first request.
        if (QHostAddress(base_.host()).isLoopback() || base_.host() == QStringLiteral("localhost"))
            net_->setProxy(QNetworkProxy::NoProxy);
    }
    return *net_;
}

void GlyphAvatarStore::store(const QString& k, const QImage& picture, const QImage& round) {
    auto it = slots_.find(k);
    if (it == slots_.end()) return;
    // Both maps must be filled before the signal: listeners call image() at once and then hand out
    // an address that is answered from the published map. The inner block ends the lock first, so
    // no listener runs while it is held.
    it->second = picture;
    {
        auto& p = published();
        MutexLock lock(p.mutex);
        p.images[k] = round;
    }
    Q_EMIT imageArrived(k);
}

QImage GlyphAvatarStore::imageForKey(const QString& k) {
    auto& p = published();
    MutexLock lock(p.mutex);
    auto it = p.images.find(k);
    // Copying a QImage only shares its pixels, so the lock is held briefly. A key nobody has
    // published gives a null image.
    return it == p.images.end() ? QImage() : it->second;
}

// ---- Slot

GlyphSlot::GlyphSlot(QObject* parent) : QObject(parent) {
    // Binds to the store in force at construction, so a test store has to be set before the slot
    // is made. The signal reaches every slot, hence the comparison with this slot's current key.
    connect(&store(), &GlyphAvatarStore::imageArrived, this, [this](const QString& k) {
        if (active_ && k == GlyphAvatarStore::key(style_, seed_)) ask();
    });
}

void GlyphSlot::setStoreForTests(GlyphAvatarStore* s) { gTestStore = s; }

GlyphAvatarStore& GlyphSlot::store() const { return gTestStore ? *gTestStore : GlyphAvatarStore::shared(); }

void GlyphSlot::setSeed(const QString& s) {
    if (s == seed_) return;
    seed_ = s;
    Q_EMIT seedChanged();
    ask();
}

void GlyphSlot::setStyle(const QString& s) {
    if (s == style_) return;
    style_ = s;
    Q_EMIT styleChanged();
    ask();
}

void GlyphSlot::setActive(bool a) {
    if (a == active_) return;
    active_ = a;
    Q_EMIT activeChanged();
    ask();
}

void GlyphSlot::ask() {
    // QML sets the properties one by one between classBegin() and componentComplete(). Asking in
    // between would start loads for half-set keys, such as the new seed with the default style.
    if (completing_) return;
    if (!active_) return setSource({});
    QImage img = store().image(seed_, style_);
    if (img.isNull()) return setSource({});
    QString k = GlyphAvatarStore::key(style_, seed_);
    setSource(QStringLiteral("image://design/avatar/") + QString::fromUtf8(QUrl::toPercentEncoding(k)));
}

void GlyphSlot::setSource(const QString& s) {
    // Asking again often gives the same answer; stopping here spares the view a needless reload.
    if (s == source_) return;
    source_ = s;
    Q_EMIT sourceChanged();
}

} // namespace didid
