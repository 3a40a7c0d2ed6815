/*
 * Moves the window between routes, the inspector and floating browser windows, and stores what
 * pages are asked to show. State is written before its signal goes out, so a listener reads the
 * new value. Deep links end in the same calls as a click: open() picks a route, a task or a
 * browser by the link's host. For a browser, the inspector and the floating windows depend on each
 * other, so the order of marking, closing and showing matters.
 */
#include "ui/app/Navigation.h"

#include "ui/model/FloatingBrowsers.h"

#include <utility>

namespace didid {

// The floating windows are built from the member browser_, not the parameter, which has been moved
// from by then; this relies on browser_ being declared before floating_.
Navigation::Navigation(std::shared_ptr<BrowserPort> browser, QObject* parent)
    : QObject(parent), browser_(std::move(browser)), floating_(std::make_unique<FloatingBrowsers>(browser_)) {}

// Defined here because the unique_ptr needs the complete FloatingBrowsers type, which the header
// only declares.
Navigation::~Navigation() = default;

void Navigation::navigate(const Route& to) {
    if (history_.navigate(to)) {
        Q_EMIT routeChanged();
        Q_EMIT historyChanged();
    }
}

void Navigation::navigate(const QString& route) {
    if (auto r = Route::fromText(route.toStdString())) navigate(*r);
}

void Navigation::goBack() {
    if (history_.goBack()) {
        Q_EMIT routeChanged();
        Q_EMIT historyChanged();
    }
}

void Navigation::goForward() {
    if (history_.goForward()) {
        Q_EMIT routeChanged();
        Q_EMIT historyChanged();
    }
}

void Navigation::replace(const Route& to) {
    history_.replace(to);
    Q_EMIT routeChanged();
}

void Navigation::restart(const Route& to) {
    history_.replace(to);
    // Both history directions are emptied before either signal, so a routeChanged listener already
    // finds canGoBack false.
    history_.clear();
    // A page made ahead belongs to the workspace left.
    prepareEmployee(std::nullopt);
    Q_EMIT routeChanged();
    Q_EMIT historyChanged();
}

void Navigation::open(const std::optional<std::string>& deeplink) {
    if (!deeplink) return;
    auto link = parseDeepLink(*deeplink);
    if (!link) return;
    if (link->host == "inbox") {
        std::optional<std::string> focus;
        // A last part that is empty or "inbox" itself names no item, so the focus becomes null.
        if (!link->last.empty() && link->last != "inbox") focus = link->last;
        // A one-shot request: set even when equal, so the inbox hears it again.
        inboxFocus_ = focus;
        // Sent before the navigation, so a page made by the route change finds the focus already
        // set.
        Q_EMIT inboxFocusChanged();
        navigate(Route::page(Route::Kind::inbox));
    } else if (link->host == "task") {
        if (!link->last.empty()) setOpenTaskId(link->last);
    } else if (link->host == "memory") {
        navigate(Route::page(Route::Kind::memory));
    } else if (link->host == "employee") {
        if (!link->last.empty()) navigate(Route::employee(link->last));
    } else if (link->host == "browser") {
        if (!link->last.empty() && browser_ && browser_->hasSession(link->last)) openBrowser(link->last);
    }
}

void Navigation::setInspector(std::optional<InspectorItem> next) {
    if (next == inspector_) return;
    // The new value is in place before handBack runs. Going from one employee's browser to a file
    // or another employee's browser hands the first back, unless it floats.
    auto before = std::exchange(inspector_, std::move(next));
    if (before && before->kind == InspectorItem::Kind::browser && !floating_->isOpen(before->value))
        floating_->handBack(before->value);
    Q_EMIT inspectorChanged();
}

void Navigation::openFile(const std::string& path) { setInspector(InspectorItem{InspectorItem::Kind::file, path}); }

void Navigation::openBrowser(const std::string& employeeId) {
    if (floating_->front(employeeId)) return;
    if (browser_ && browser_->frontFloatingWindow(employeeId)) return;
    setInspector(InspectorItem{InspectorItem::Kind::browser, employeeId});
}

void Navigation::closeInspector() { setInspector(std::nullopt); }

void Navigation::showFloating(const std::string& employeeId, QQmlEngine* engine) {
    if (floating_->front(employeeId)) return;
    // Floating first, so closing the inspector keeps the CEO's control.
    floating_->markOpen(employeeId);
    if (inspector_ == InspectorItem{InspectorItem::Kind::browser, employeeId}) closeInspector();
    floating_->build(employeeId, engine);
}

void Navigation::dockBrowser(const std::string& employeeId) {
    // Closed first, since openBrowser would otherwise front the floating window and return without
    // touching the inspector.
    floating_->close(employeeId);
    openBrowser(employeeId);
}

void Navigation::setOpenTaskId(std::optional<std::string> v) {
    assign(openTaskId_, std::move(v), &Navigation::openTaskIdChanged);
}

void Navigation::setSplitEmployeeId(std::optional<std::string> v) {
    assign(splitEmployeeId_, std::move(v), &Navigation::splitEmployeeIdChanged);
}

void Navigation::prepareEmployee(std::optional<std::string> id) {
    assign(preparedEmployeeId_, std::move(id), &Navigation::preparedEmployeeIdChanged);
}

void Navigation::setInboxFocus(std::optional<std::string> v) {
    assign(inboxFocus_, std::move(v), &Navigation::inboxFocusChanged);
}

void Navigation::requestEmployeeTab(std::optional<std::string> tab) {
    // A request is heard even when it repeats the last one.
    employeeTabRequest_ = std::move(tab);
    Q_EMIT employeeTabRequestChanged();
}

void Navigation::requestGitTab(std::optional<std::string> request) {
    // Clearing a taken request wakes nobody; a new one is heard even when it repeats.
    if (!request && !gitTabRequest_) return;
    // Clearing a request that is still set also emits, so listeners must accept a null one.
    gitTabRequest_ = std::move(request);
    Q_EMIT gitTabRequestChanged();
}

} // namespace didid
