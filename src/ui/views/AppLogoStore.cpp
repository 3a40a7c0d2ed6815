/*
 * Turns a logo's address into a slot that ends up ready or failed, and serves the decoded picture
 * to QML under the slot's key. slot() registers the slot and starts load(), which tries the file
 * on disk, then the network, puts the picture in images_ and only then posts the slot's change
 * through the anchor. QML follows the slot's source to the image provider, which looks the key up
 * in the shared store. images_ is touched only under mutex_; slots_ has no lock and stays on the
 * main thread.
 */
#include "ui/views/AppLogoStore.h"

#include "agent/apps/HttpClient.h"
#include "ui/bridge/InterfaceJob.h"
#include "ui/bridge/MainAnchor.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QQmlEngine>
#include <QSaveFile>
#include <QStandardPaths>

#include <atomic>
#include <utility>

namespace didid {

namespace {

// Atomic because requestImage() reaches it through shared(), and Qt may call an image provider off
// the main thread.
std::atomic<AppLogoStore*> gInstalled{nullptr};
std::atomic<bool> gKeepLocal{false};

// Decodes at most kMaxSide on the longer side; a null image when the bytes are no picture.
QImage decodeLogo(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the picture's header, before any pixels are decoded: 1024x512 is decoded
    // straight to 256x128. An unknown size skips the scaling.
    QSize size = reader.size();
    if (size.isValid() && (size.width() > AppLogoStore::kMaxSide || size.height() > AppLogoStore::kMaxSide))
        reader.setScaledSize(size.scaled(AppLogoStore::kMaxSide, AppLogoStore::kMaxSide, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

AppLogoStore::AppLogoStore(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), anchor_(MainAnchor::make(this)) {
    if (!folder_.isEmpty()) QDir().mkpath(folder_);
    pool_.setMaxThreadCount(2);
}

AppLogoStore::~AppLogoStore() {
    // First the anchor, so late answers no longer reach a slot; then the wait, because running
    // loads still use mutex_ and images_.
    anchor_->clear();
    pool_.waitForDone();
}

AppLogoStore& AppLogoStore::shared() {
    if (auto* store = gInstalled.load()) return *store;
    // Made once and never deleted. gKeepLocal is read only at that moment, so setting it later
    // changes nothing.
    static AppLogoStore* store = new AppLogoStore(
        gKeepLocal ? QString()
                   : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                         QStringLiteral("/Didid/app-logos"));
    return *store;
}

void AppLogoStore::keepLocal() { gKeepLocal = true; }

void AppLogoStore::setShared(AppLogoStore* store) { gInstalled.store(store); }

AppLogoStore* AppLogoStore::create(QQmlEngine* engine, QJSEngine*) {
    AppLogoImageProvider::install(engine);
    auto* store = &shared();
    // Without this the engine would own the singleton and delete it, though the store outlives
    // engines.
    QJSEngine::setObjectOwnership(store, QJSEngine::CppOwnership);
    return store;
}

QString AppLogoStore::fileName(const QString& url) {
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

AppLogoSlot* AppLogoStore::slot(const QString& url) {
    if (auto it = slots_.find(url); it != slots_.end()) return *it;
    // In the map before loading: one address is never fetched twice at once.
    auto* s = new AppLogoSlot(fileName(url), this);
    slots_.insert(url, s);
    load(s, url);
    return s;
}

QImage AppLogoStore::image(const QString& key) const {
    std::lock_guard lock(mutex_);
    return images_.value(key);
}

void AppLogoStore::waitIdle() { pool_.waitForDone(); }

void AppLogoStore::load(AppLogoSlot* slot, const QString& url) {
    if (local()) {
        // No signal is needed: slot() has not returned the slot yet, so nobody can be listening.
        slot->failed_ = true;
        return;
    }
    QString path = folder_ + QLatin1Char('/') + slot->key();
    QString key = slot->key();
    std::string address = url.toStdString();
    auto anchor = anchor_;
    startViewWork<QImage>(
        pool_, "app logos",
        [path, address] {
            QImage image;
            QFile file(path);
            // A file that is missing, too large or no picture leaves the image null, which leads
            // on to the download.
            if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxBytes) image = decodeLogo(file.readAll());
            file.close();
            if (image.isNull() && isWebURL(address)) {
                try {
                    HttpRequest request;
                    request.url = address;
                    request.timeout = std::chrono::seconds(30);
                    request.maxBody = static_cast<size_t>(kMaxBytes);
                    auto response = performHttp(request);
                    if (response.status == 200) {
                        QByteArray bytes(response.body.data(), static_cast<qsizetype>(response.body.size()));
                        // Decoded before it is saved, so an error page sent with status 200 never
                        // lands on disk. The file keeps the bytes as downloaded, not the scaled
                        // picture.
                        image = decodeLogo(bytes);
                        if (!image.isNull()) {
                            // A failed write only means the next launch downloads it again.
                            QSaveFile out(path);
                            if (out.open(QIODevice::WriteOnly)) {
                                out.write(bytes);
                                out.commit();
                            }
                        }
                    }
                } catch (const std::exception&) {  // no network, too large: the initial stays
                }
            }
            return image;
        },
        [this, anchor, slot, key](std::optional<QImage> image, std::exception_ptr) {
            bool ok = image && !image->isNull();
            if (ok) {
                // Stored before the slot turns ready, so a source that QML can see already has its
                // picture.
                std::lock_guard lock(mutex_);
                images_.insert(key, *image);
            }
            // The slot lives as long as the store, and the anchor drops this once the store is gone.
            anchor->post([slot, ok] {
                (ok ? slot->ready_ : slot->failed_) = true;
                Q_EMIT slot->changed();
            });
        });
}

// A 256x128 logo asked for at 64x64 comes back as 64x32. A request with a zero side counts as
// empty and gets the stored size.
QImage AppLogoImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QImage image = AppLogoStore::shared().image(id);
    if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty())
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (size) *size = image.size();
    return image;
}

void AppLogoImageProvider::install(QQmlEngine* engine) {
    // The engine takes ownership of the provider; a second call for the same engine keeps the
    // first one.
    if (engine && !engine->imageProvider(QStringLiteral("applogo")))
        engine->addImageProvider(QStringLiteral("applogo"), new AppLogoImageProvider);
}

} // namespace didid
