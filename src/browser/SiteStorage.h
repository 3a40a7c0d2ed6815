#pragma once

// Removing what websites keep in a profile besides cookies: local and session storage,
// IndexedDB databases, Cache Storage and service workers. The engine offers no call for
// one site's data, so a blank page is given the site's origin (no network load) and a
// script in the office's isolated world deletes the data from inside that origin.

#include <QObject>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QQmlComponent;
class QQuickItem;
class QQuickWindow;
class QTimer;

namespace didid {

namespace SiteStorage {

// The origins ("scheme://host[:port]") with IndexedDB data in a profile's storage folder,
// read from the folder names the engine gives them.
std::vector<std::string> storedOrigins(const std::filesystem::path& storage);

// The host of an origin ("scheme://host[:port]"), lower-cased; empty when there is none.
std::string originHost(const std::string& origin);

// The view the sweeps load their blank pages in (QML; needs "bridge" and "profile").
extern const char* sweepViewQML;

} // namespace SiteStorage

// Main thread only. Clears the origins one after another in `profile`, then calls `done`
// once and deletes itself later. An origin whose page fails or takes too long is passed
// over; destroying the sweep before its end stops it and calls `done` all the same.
class SiteStorageSweep final : public QObject {
    Q_OBJECT

public:
    SiteStorageSweep(QQmlComponent& component, QObject* profile, QStringList origins, std::function<void()> done,
                     QObject* parent = nullptr);
    ~SiteStorageSweep() override;

    // From the view.
    Q_INVOKABLE void loadChanged(int status);
    Q_INVOKABLE void scriptDone(int origin, const QVariant& result);

    // How long one origin may take.
    static constexpr int originTimeoutMs = 5000;

private:
    void next();
    void runScript(const QString& source);
    void finish();

    QQuickWindow* parking_ = nullptr;
    QQuickItem* view_ = nullptr;
    QTimer* timeout_ = nullptr;
    QStringList origins_;
    std::function<void()> done_;
    // Whether the current origin's page has loaded and its clearing started.
    bool started_ = false;
    // Counts the origins begun, so answers from an earlier page are told apart.
    int originNumber_ = 0;
};

} // namespace didid
