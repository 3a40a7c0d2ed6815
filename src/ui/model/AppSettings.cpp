/*
 * Keeps the settings as a map in memory and writes them to the file on a second thread. The
 * constructors read the file once into the map; reads are then answered from the map alone. A
 * change goes into the map first and is then posted to the saver as a function, which its thread
 * applies to a QSettings of its own. Flushing waits on a count of changes done, and destruction
 * drains what is queued.
 */
#include "ui/model/AppSettings.h"

#include "ui/model/Text.h"

#include <QCoreApplication>
#include <QSettings>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace didid {

// The file's one writer: changes are applied in order on its thread, each run of them
// saved at once.
class AppSettings::Saver {
public:
    // The thread starts in this initializer, so `thread_` must stay the last member: the mutex,
    // the conditions and the queue it uses at once are built before it.
    explicit Saver(std::function<std::unique_ptr<QSettings>()> open)
        : thread_([this, open = std::move(open)] { run(open); }) {}

    ~Saver() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void post(std::function<void(QSettings&)> change) {
        {
            std::lock_guard lock(mutex_);
            changes_.push_back(std::move(change));
            ++posted_;
        }
        wake_.notify_all();
    }

    void flush() {
        std::unique_lock lock(mutex_);
        // Waits only for changes posted before this call: with 5 posted and 3 done it returns at
        // 5, even if a sixth arrives meanwhile.
        const auto target = posted_;
        saved_.wait(lock, [&] { return done_ >= target; });
    }

private:
    void run(const std::function<std::unique_ptr<QSettings>()>& open) {
        // Opened, used and destroyed on this thread, so the QSettings object belongs to it
        // throughout.
        auto settings = open();
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !changes_.empty(); });
            // Reached with an empty queue only when stopping, so changes posted before the
            // destructor are still saved.
            if (changes_.empty()) break;
            auto batch = std::move(changes_);
            // A moved-from deque has no promised content, so it is emptied explicitly.
            changes_.clear();
            // The file is written without the lock, so a post from the main thread doesn't wait
            // for the disk.
            lock.unlock();
            for (auto& change : batch) change(*settings);
            settings->sync();
            // The save Qt asks for on this thread's events, which no loop here delivers: done.
            QCoreApplication::removePostedEvents(settings.get(), QEvent::UpdateRequest);
            lock.lock();
            // Counted only after the sync: a flush must not return while its changes are merely
            // applied.
            done_ += batch.size();
            saved_.notify_all();
        }
        lock.unlock();
        settings.reset();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable saved_;
    std::deque<std::function<void(QSettings&)>> changes_;
    uint64_t posted_ = 0;
    uint64_t done_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

namespace {

QVariantMap readAll(QSettings& settings) {
    QVariantMap values;
    for (const auto& key : settings.allKeys()) values.insert(key, settings.value(key));
    return values;
}

} // namespace

AppSettings::AppSettings() {
    auto open = [] { return std::make_unique<QSettings>(QStringLiteral("Didid"), QStringLiteral("Didid")); };
    values_ = readAll(*open());
    saver_ = std::make_unique<Saver>(open);
}

AppSettings::AppSettings(const QString& file) {
    auto open = [file] { return std::make_unique<QSettings>(file, QSettings::IniFormat); };
    values_ = readAll(*open());
    saver_ = std::make_unique<Saver>(open);
}

AppSettings::~AppSettings() = default;

QVariant AppSettings::value(std::string_view k) const { return values_.value(qText(k)); }

std::optional<std::string> AppSettings::string(std::string_view k) const {
    auto v = value(k);
    // A list is refused here, since Qt would turn a list of one entry into a text.
    if (!v.isValid() || v.typeId() == QMetaType::QStringList) return std::nullopt;
    if (v.typeId() != QMetaType::QString && !v.canConvert<QString>()) return std::nullopt;
    return v.toString().toStdString();
}

std::optional<int64_t> AppSettings::integer(std::string_view k) const {
    auto v = value(k);
    bool ok = false;
    auto n = v.toLongLong(&ok);
    if (!v.isValid() || !ok) return std::nullopt;
    return n;
}

bool AppSettings::boolean(std::string_view k, bool absent) const {
    auto v = value(k);
    if (!v.isValid()) return absent;
    // The INI form gives booleans back as text; texts other than "true" and "1" count as false.
    if (v.typeId() == QMetaType::QString) return v.toString() == QLatin1String("true") || v.toString() == QLatin1String("1");
    return v.toBool();
}

std::optional<std::vector<std::string>> AppSettings::stringList(std::string_view k) const {
    auto v = value(k);
    if (!v.isValid()) return std::nullopt;
    // An empty list reads back as an empty text from the INI form.
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty()) return std::vector<std::string>{};
    // A list of one entry also comes back from the INI form as a plain text, which toStringList
    // makes a list again.
    if (v.typeId() != QMetaType::QStringList && v.typeId() != QMetaType::QString) return std::nullopt;
    return text::toStdVector(v.toStringList());
}

void AppSettings::set(std::string_view k, const QVariant& value) {
    auto key = qText(k);
    // The map changes first, so a read straight after sees the new value before it is saved.
    values_.insert(key, value);
    saver_->post([key, value](QSettings& s) { s.setValue(key, value); });
}

void AppSettings::setStringList(std::string_view k, const std::vector<std::string>& value) {
    set(k, text::toQStringList(value));
}

void AppSettings::remove(std::string_view k) {
    auto key = qText(k);
    // As the file's own removal: the key and every key below it.
    const auto below = key + QLatin1Char('/');
    // Removing "a" takes "a" and "a/b" but leaves "ab"; an empty key clears the whole map, as
    // QSettings does.
    for (auto it = values_.begin(); it != values_.end();)
        it = key.isEmpty() || it.key() == key || it.key().startsWith(below) ? values_.erase(it) : std::next(it);
    saver_->post([key](QSettings& s) { s.remove(key); });
}

void AppSettings::sync() { saver_->flush(); }

} // namespace didid
