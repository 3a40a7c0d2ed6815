#pragma once

// The agent browsers that float in windows of their own, at most one per employee, and
// what the live views need of the browser registry: an employee's open browser and word
// of browsers opening and closing. A window remembers its frame per employee. Main thread
// only.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QQmlEngine;
class QQuickWindow;

namespace didid {

class AppSettings;
class BrowserPort;

class FloatingBrowsers : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultWidth = 560;
    static constexpr int defaultHeight = 640;

    explicit FloatingBrowsers(std::shared_ptr<BrowserPort> browser, QObject* parent = nullptr);
    ~FloatingBrowsers() override;

    void setSettings(AppSettings* settings) { settings_ = settings; }

    // The employee's open browser, or null.
    QObject* session(const std::string& employeeId) const;
    // The browser registry (null without one).
    BrowserPort* port() const { return browser_.get(); }

    // Employees with a floating window.
    const std::set<std::string>& open() const { return open_; }
    bool isOpen(const std::string& employeeId) const { return open_.count(employeeId) > 0; }
    QQuickWindow* window(const std::string& employeeId) const;

    // Brings the employee's window to the front; false when there is none.
    bool front(const std::string& employeeId);
    // Counts the employee as floating before the window exists (the inspector may close
    // in between).
    void markOpen(const std::string& employeeId);
    // The QML file of an employee's window: the shell, which knows the inspector's views,
    // names it.
    void setWindowSource(const QUrl& source) { windowSource_ = source; }
    // Makes the employee's window from the QML module and shows it in front.
    void build(const std::string& employeeId, QQmlEngine* engine);
    // Closes the employee's window; nothing when it has none.
    void close(const std::string& employeeId);

    // Ends the CEO's control of the employee's browser.
    void handBack(const std::string& employeeId) const;

    // The frame stored for the employee's window, and the settings key it lives under.
    static std::string frameKey(const std::string& employeeId);
    std::optional<QRect> storedFrame(const std::string& employeeId) const;

Q_SIGNALS:
    void openChanged();
    // A browser opened or closed.
    void sessionsChanged();

private:
    void closed(const std::string& employeeId);
    void saveFrame(const std::string& employeeId, const QRect& frame);

    std::shared_ptr<BrowserPort> browser_;
    AppSettings* settings_ = nullptr;
    std::set<std::string> open_;
    std::map<std::string, QPointer<QQuickWindow>> windows_;
    QUrl windowSource_;
};

} // namespace didid
