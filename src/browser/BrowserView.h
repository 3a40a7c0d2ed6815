#pragma once

// One employee's web view on the Qt main thread, with what the interface and the
// companion show of it: address, title, loading, the agent's last action and history,
// and whether the CEO has taken it over. It lives in an off-screen parking window until
// the interface attaches it to a view of its own, and returns there when parked.

#include "core/util/Time.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QImage;
class QQmlComponent;
class QQuickItem;
class QQuickWindow;

namespace didid {

// One line of a browser's history.
struct BrowserStep {
    std::string id;
    std::string text;
    Timestamp at{};
    bool operator==(const BrowserStep&) const = default;
};

// Where a script runs: among the page's own scripts, which see what it leaves behind, or
// in a world of the office's own, where the page's scripts can neither see it nor
// replace the built-ins it calls.
enum class ScriptWorld { page, office };

// What a page script gave back: its text when it answered a string.
struct ScriptResult {
    bool isString = false;
    std::string text;
};

class BrowserView final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString employeeId READ employeeIdText CONSTANT)
    Q_PROPERTY(QString employeeName READ employeeNameText NOTIFY employeeNameChanged)
    Q_PROPERTY(QString url READ urlText NOTIFY urlChanged)
    Q_PROPERTY(QString title READ titleText NOTIFY titleChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(QString lastAction READ lastActionText NOTIFY historyChanged)
    Q_PROPERTY(bool userInControl READ userInControl WRITE setUserInControl NOTIFY userInControlChanged)
    // For the live views: the last action's time (ms since the epoch), the history oldest
    // first as maps of id, text and at (ms), and the web view they move between hosts.
    Q_PROPERTY(qint64 lastUsedMs READ lastUsedMs NOTIFY historyChanged)
    Q_PROPERTY(QVariantList steps READ steps NOTIFY historyChanged)
    Q_PROPERTY(QObject* webView READ webViewObject CONSTANT)

public:
    static constexpr int viewportWidth = 1280;
    static constexpr int viewportHeight = 800;
    static constexpr size_t historyLimit = 40;

    // Throws std::runtime_error when the view cannot be made.
    BrowserView(std::string employeeId, std::string employeeName, QQmlComponent& component,
                QObject* profile, Timestamp now, QObject* parent = nullptr);
    ~BrowserView() override;

    const std::string& employeeId() const { return employeeId_; }
    const std::string& employeeName() const { return employeeName_; }
    void setEmployeeName(const std::string& name);
    const std::string& url() const { return url_; }
    const std::string& title() const { return title_; }
    bool isLoading() const { return loading_; }
    // Loading, or a page asked to go somewhere a moment ago and the load has not begun.
    bool busy() const;
    const std::string& lastAction() const { return lastAction_; }
    Timestamp lastUsed() const { return lastUsed_; }
    const std::vector<BrowserStep>& history() const { return history_; }
    bool userInControl() const { return userInControl_; }
    void setUserInControl(bool on);
    QQuickItem* webView() const { return view_; }

    // Puts the web view back into its parking window.
    Q_INVOKABLE void park();
    // Shows the web view inside `host` (an item of the interface) at its full size.
    Q_INVOKABLE void attach(QQuickItem* host);
    // Records one agent action.
    void touch(const std::string& text, Timestamp now);

    // ---- The page
    void load(const std::string& url);
    bool canGoBack() const;
    Q_INVOKABLE void goBack();
    // The CEO's reload of the page shown.
    Q_INVOKABLE void reload();
    void stop();
    // The web view's own current address; none when it shows nothing.
    std::optional<std::string> currentURL() const;
    // Runs a script in the page's main frame; `done` gets its result, or nothing when the
    // view goes away first.
    void runScript(const std::string& source, std::function<void(std::optional<ScriptResult>)> done,
                   ScriptWorld world = ScriptWorld::page);
    // The visible page as an image (null when it could not be taken).
    void grab(std::function<void(QImage)> done);

    // Loads started so far, and the last one that finished when it failed.
    struct LoadFailure {
        uint64_t serial = 0;
        std::string url;
        std::string error;
    };
    uint64_t loadsStarted() const { return loadsStarted_; }
    const std::optional<LoadFailure>& lastFailure() const { return lastFailure_; }

    // ---- Called by the web view's QML
    Q_INVOKABLE bool mayOpen(const QString& url, bool mainFrame);
    Q_INVOKABLE void openInPlace(const QString& url);
    Q_INVOKABLE void scriptDone(int id, const QVariant& result);
    Q_INVOKABLE void loadChanged(int status, const QString& url, const QString& error, bool loading);
    Q_INVOKABLE void pageUrlChanged(const QString& url);
    Q_INVOKABLE void pageTitleChanged(const QString& title);

Q_SIGNALS:
    void employeeNameChanged();
    void urlChanged();
    void titleChanged();
    void loadingChanged();
    void historyChanged();
    void userInControlChanged();

private:
    QString employeeIdText() const { return QString::fromStdString(employeeId_); }
    QString employeeNameText() const { return QString::fromStdString(employeeName_); }
    QString urlText() const { return QString::fromStdString(url_); }
    QString titleText() const { return QString::fromStdString(title_); }
    QString lastActionText() const { return QString::fromStdString(lastAction_); }
    qint64 lastUsedMs() const { return toMillis(lastUsed_); }
    QVariantList steps() const;
    QObject* webViewObject() const;
    void place(QQuickItem* parent);

    std::string employeeId_;
    std::string employeeName_;
    std::string url_;
    std::string title_;
    bool loading_ = false;
    std::string lastAction_;
    Timestamp lastUsed_{};
    std::vector<BrowserStep> history_;
    bool userInControl_ = false;

    QQuickWindow* parking_ = nullptr;
    QQuickItem* view_ = nullptr;
    int nextScript_ = 0;
    std::map<int, std::function<void(std::optional<ScriptResult>)>> scripts_;
    uint64_t loadsStarted_ = 0;
    std::optional<std::chrono::steady_clock::time_point> requested_;
    std::optional<LoadFailure> lastFailure_;
};

} // namespace didid
