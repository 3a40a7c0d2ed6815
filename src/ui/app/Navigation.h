#pragma once

// Where the window is: the route (a page, with the employee or task it shows), its history
// both ways, the links that lead somewhere (didid://inbox/…, task, employee, browser), the
// inspector beside the page and the one-shot requests a link or a scene leaves for a page
// (the task to open, the inbox item to focus, the employee tab to show). Main thread only;
// every field notifies only when its value changed, the one-shot requests on every ask.

#include "ui/model/Ports.h"
#include "ui/model/UiValues.h"

#include <QObject>
#include <QString>

class QQmlEngine;

#include <memory>
#include <optional>
#include <string>

namespace didid {

class FloatingBrowsers;

class Navigation : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString route READ qRoute NOTIFY routeChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY historyChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY historyChanged)
    Q_PROPERTY(QString openTaskId READ qOpenTaskId NOTIFY openTaskIdChanged)
    Q_PROPERTY(QString inboxFocus READ qInboxFocus NOTIFY inboxFocusChanged)

public:
    explicit Navigation(std::shared_ptr<BrowserPort> browser, QObject* parent = nullptr);
    ~Navigation() override;

    const Route& route() const { return history_.route(); }
    const History& history() const { return history_; }
    bool canGoBack() const { return !history_.back().empty(); }
    bool canGoForward() const { return !history_.forward().empty(); }

    void navigate(const Route& to);
    Q_INVOKABLE void navigate(const QString& route);
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void goForward();
    // Shows `to` in place of the route, with no step in the history.
    void replace(const Route& to);
    // Shows `to` with an empty history (another workspace).
    void restart(const Route& to);
    // Follows a didid:// link; anything else is ignored.
    void open(const std::optional<std::string>& deeplink);
    Q_INVOKABLE void openDeeplink(const QString& link) { open(std::optional<std::string>(link.toStdString())); }

    // ---- The inspector
    const std::optional<InspectorItem>& inspector() const { return inspector_; }
    void openFile(const std::string& path);
    // Fronts the employee's floating browser window, else shows the browser in the inspector.
    void openBrowser(const std::string& employeeId);
    Q_INVOKABLE void closeInspector();
    // The browsers floating in windows of their own.
    FloatingBrowsers& floating() const { return *floating_; }
    // Fronts the employee's floating browser window, or opens one (closing the inspector
    // when it shows that browser, without ending the CEO's control of it).
    void showFloating(const std::string& employeeId, QQmlEngine* engine);
    // Closes the employee's floating window and shows the browser in the inspector.
    void dockBrowser(const std::string& employeeId);

    // ---- What the page shows besides the route
    const std::optional<std::string>& openTaskId() const { return openTaskId_; }
    void setOpenTaskId(std::optional<std::string> v);
    const std::optional<std::string>& splitEmployeeId() const { return splitEmployeeId_; }
    void setSplitEmployeeId(std::optional<std::string> v);
    const std::optional<std::string>& inboxFocus() const { return inboxFocus_; }
    void setInboxFocus(std::optional<std::string> v);
    // One-shot request to the employee page ("Profile", "Chat", …).
    const std::optional<std::string>& employeeTabRequest() const { return employeeTabRequest_; }
    void requestEmployeeTab(std::optional<std::string> tab);
    // One-shot request to the git page: a tab name ("Changes", "History", "Review") or
    // "worktree:" and a task key. The page takes it and clears it.
    const std::optional<std::string>& gitTabRequest() const { return gitTabRequest_; }
    void requestGitTab(std::optional<std::string> request);
    // The employee whose page is made ahead of a press that may come (the pointer rests on
    // a row or card that opens their chat), hidden, so the press shows it made. The last one
    // asked stays.
    const std::optional<std::string>& preparedEmployeeId() const { return preparedEmployeeId_; }
    void prepareEmployee(std::optional<std::string> id);

Q_SIGNALS:
    void routeChanged();
    void historyChanged();
    void inspectorChanged();
    void openTaskIdChanged();
    void splitEmployeeIdChanged();
    void inboxFocusChanged();
    void employeeTabRequestChanged();
    void gitTabRequestChanged();
    void preparedEmployeeIdChanged();

private:
    template <class T, class S> void assign(T& field, T value, S signal) {
        if (field == value) return;
        field = std::move(value);
        Q_EMIT(this->*signal)();
    }
    // Leaving a browser that does not float ends the CEO's control of it.
    void setInspector(std::optional<InspectorItem> next);
    QString qRoute() const { return QString::fromStdString(history_.route().text()); }
    QString qOpenTaskId() const { return QString::fromStdString(openTaskId_.value_or("")); }
    QString qInboxFocus() const { return QString::fromStdString(inboxFocus_.value_or("")); }

    std::shared_ptr<BrowserPort> browser_;
    std::unique_ptr<FloatingBrowsers> floating_;
    History history_;
    std::optional<InspectorItem> inspector_;
    std::optional<std::string> openTaskId_;
    std::optional<std::string> splitEmployeeId_;
    std::optional<std::string> inboxFocus_;
    std::optional<std::string> employeeTabRequest_;
    std::optional<std::string> gitTabRequest_;
    std::optional<std::string> preparedEmployeeId_;
};

} // namespace didid
