/*
 * Holds the state behind one employee's page and turns its clicks into calls on the office, the
 * navigation and the conversations. Snapshot deliveries and changes of project or chat tab reach
 * small readers, which compare the new values with the held ones and signal only a difference. The
 * menu's rows are built from the held employee, the open-task count, the tab and the compact flag,
 * so these must be up to date before a rebuild. A tab asked for through the navigation waits there
 * until the page has its employee, is shown and is on the current route. Firing takes two steps:
 * the menu raises a question, and its confirmation starts the work.
 */
#include "ui/employee/EmployeePage.h"

#include "agent/office/OfficeService.h"
#include "ui/app/AppModel.h"
#include "ui/app/ConversationActions.h"
#include "ui/employee/EmployeeMenu.h"
#include "ui/model/QtValues.h"
#include "ui/shared/SidebarRules.h"
#include "ui/platform/FileManagerReveal.h"
#include "ui/views/ViewValues.h"

#include <QFile>
#include <QFontMetricsF>

#include <algorithm>
#include <array>
#include <tuple>

namespace didid {

namespace {

// One tab of the page. The name is also the tab's identity: requests, the held tab and the symbol
// lookup all compare against it exactly, capitals included.
struct EmployeeTabName {
    std::string_view name;
    const char* symbol;
};
constexpr std::array<EmployeeTabName, 5> kEmployeeTabNames = {{
    {"Chat", "bubble.left.and.text.bubble.right"},
    {"Terminal", "terminal"},
    {"Tasks", "checklist"},
    {"Memory", "brain"},
    {"Profile", "person.text.rectangle"},
}};

// Builds the keyed list the menu is shown from, with `parent` as its owner.
KeyedListModel<EmployeeMenuRow>* employeeMenuList(QObject* parent) {
    using R = EmployeeMenuRow;
    using Role = KeyedListModel<R>::Role;
    // Indexed by the value of EmployeeMenuRow::Kind, so the order here must stay that of the enum.
    static const char* const kinds[] = {"section", "tab", "separator", "action"};
    auto kind = [](const R& r) { return QString::fromLatin1(kinds[static_cast<int>(r.kind)]); };
    // A row's place: Pause and Resume share one, as do Pin and Unpin, so that a change of
    // status or pin changes the row in place. Two separators share a key: the list takes
    // equal keys in their order.
    auto* list = new KeyedListModel<R>(
        [kind](const R& r) {
            auto action = r.action == R::Action::resume ? R::Action::pause
                        : r.action == R::Action::unpin  ? R::Action::pin
                                                        : r.action;
            // An action row is known by its action alone, so a new title changes the row in place.
            // The other kinds use tab plus title: a separator has neither and gets just
            // "separator:".
            return kind(r) + u':' + (r.kind == R::Kind::action ? qText(actionName(action)) : qText(r.tab) + qText(r.title));
        },
        {
            Role{"kind", [kind](const R& r) { return QVariant(kind(r)); }},
            Role{"action", [](const R& r) { return QVariant(qText(actionName(r.action))); }},
            Role{"title", [](const R& r) { return QVariant(qText(r.title)); }},
            Role{"symbol", [](const R& r) { return QVariant(qText(r.symbol)); }},
            Role{"detail", [](const R& r) { return QVariant(qText(r.detail.value_or(""))); }},
            Role{"selected", [](const R& r) { return QVariant(r.selected); }},
            Role{"destructive", [](const R& r) { return QVariant(r.destructive); }},
            Role{"count", [](const R& r) { return QVariant(r.count.value_or(0)); }},
            Role{"tab", [](const R& r) { return QVariant(qText(r.tab)); }},
        },
        parent);
    list->setRolesFollowItems(true);
    return list;
}

} // namespace

EmployeePageModel::EmployeePageModel(QObject* parent) : AppBound(nullptr, nullptr, parent), menu_(employeeMenuList(this)) {}

EmployeePageModel::EmployeePageModel(AppModel* model, QObject* parent)
    : AppBound(model, officeOf(model), parent), menu_(employeeMenuList(this)) {
    // The base call has finished and the menu list exists by now, so start() may use both. A
    // virtual call made in a constructor runs this class's own version.
    start();
}

void EmployeePageModel::start() {
    if (!model_) return;
    // The screenshot mode opens a page on a tab, or with its menu open.
    const auto& env = model_->environment();
    // A name that is not in the table leaves the tab as it was.
    if (env.snapshotTab)
        if (auto tab = tabNamed(*env.snapshotTab)) tab_ = *tab;
    menuOpen_ = env.snapshotMenu.has_value();
    // The employee (its status apart), its manager's name, the tasks its menu counts, the
    // project of its conversation: each delivery is compared with what the page holds.
    model_->onSnap(snap_part::employees, this, [this] { readEmployee(); });
    // A colleague's record (the manager's name among them) changes rarely; a status never
    // reaches the rows of another employee.
    model_->onSnap(snap_part::people, this, [this] { refreshMenu(); });
    model_->onSnap(snap_part::tasks | snap_part::projects, this, [this] { recountTasks(); });
    model_->onSnap(snap_part::projects, this, [this] { readConversation(); });
    connect(model_, &AppModel::chatTabChanged, this, &EmployeePageModel::readConversation);
    // The project is part of the transcript key and also decides which tasks are counted, so both
    // are read again.
    connect(model_, &AppModel::selectedProjectIdChanged, this, [this] {
        readConversation();
        recountTasks();
    });
    // showTab, takeTabRequest and setCompact only emit their signal; these two connections are
    // what rebuild the rows after them.
    connect(this, &EmployeePageModel::tabChanged, this, &EmployeePageModel::refreshMenu);
    connect(this, &EmployeePageModel::compactChanged, this, &EmployeePageModel::refreshMenu);
    auto* nav = &model_->navigation();
    connect(nav, &Navigation::employeeTabRequestChanged, this, &EmployeePageModel::takeTabRequest);
    connect(nav, &Navigation::routeChanged, this, &EmployeePageModel::takeTabRequest);
    connect(nav, &Navigation::splitEmployeeIdChanged, this, &EmployeePageModel::takeTabRequest);
}

// Returns the table's own spelling as a fresh string, or nothing for an unknown name, so callers
// can use it to check names that come from outside.
std::optional<QString> EmployeePageModel::tabNamed(std::string_view name) {
    for (const auto& tab : kEmployeeTabNames)
        if (tab.name == name) return qText(tab.name);
    return std::nullopt;
}

QString EmployeePageModel::symbolOf(const QString& tab) {
    for (const auto& t : kEmployeeTabNames)
        if (qText(t.name) == tab) return QString::fromLatin1(t.symbol);
    return {};
}

QUrl EmployeePageModel::viewSource(const QString& path) {
    // The same resource has two spellings: QFile wants ":/", a QUrl wants "qrc:/". A view that is
    // not among the resources gives an empty address.
    if (!QFile::exists(QStringLiteral(":/Didid/") + path)) return {};
    return QUrl(QStringLiteral("qrc:/Didid/") + path);
}

QString EmployeePageModel::transcriptKeyOf(const std::string& employeeId, const std::optional<std::string>& session,
                                           const std::optional<std::string>& projectId) {
    // Employee "e1" with no session in project "p2" gives "e1-office-p2"; with no project either,
    // "e1-office-". A change of any of the three parts therefore gives another key.
    return qText(employeeId + "-" + session.value_or("office") + "-" + projectId.value_or(""));
}

void EmployeePageModel::setEmployeeId(std::string id) {
    if (id == employeeId_) return;
    employeeId_ = std::move(id);
    Q_EMIT employeeIdChanged();
    // The view is reused for the next employee: what was opened for the last one goes.
    setMenuOpen(false);
    cancelFire();
    // With nothing held, readEmployee has no earlier employee to compare the new one with, so
    // finding one always refreshes the menu.
    employee_.reset();
    // Counted before readEmployee, because the refresh it makes reads openTasks_ and would
    // otherwise show the last employee's figure.
    openTasks_ = openTaskCount();
    readEmployee();
    readConversation();
}

void EmployeePageModel::showTab(const QString& name) {
    auto tab = tabNamed(name.toStdString());
    if (!tab || *tab == tab_) return;
    tab_ = *tab;
    Q_EMIT tabChanged();
}

// Takes the employee from the snapshot and signals by part: identity, status and menu rows each
// have their own comparison, so a change of status alone does not announce the name or avatar
// again.
void EmployeePageModel::readEmployee() {
    const Employee* e = model_ && !employeeId_.empty() ? model_->snap().employee(employeeId_) : nullptr;
    // Another employee's change, or a delivery that left this one as it was.
    if (e ? employee_ && *employee_ == *e : !employee_) return;
    const std::optional<Employee> before = std::move(employee_);
    // A moved-from optional still counts as holding a value, so the branch without an employee has
    // to reset it.
    if (e)
        employee_ = *e;
    else
        employee_.reset();

    QString firstName = e ? qText(e->firstName()) : QString();
    bool found = e != nullptr;
    QString name = e ? qText(e->name) : QString();
    QString title = e ? qText(e->title) : QString();
    QVariantMap avatar = e ? avatarMap(e->avatar) : QVariantMap();
    // The five values share one signal. All are stored before it is emitted, so a handler never
    // reads a mix of old and new.
    if (found != found_ || name != name_ || title != title_ || avatar != avatar_ || firstName != firstName_) {
        found_ = found;
        firstName_ = std::move(firstName);
        name_ = std::move(name);
        title_ = std::move(title);
        avatar_ = std::move(avatar);
        Q_EMIT employeeChanged();
    }
    QString status = e ? qText(toString(e->status)) : QString();
    if (status != status_) {
        status_ = std::move(status);
        Q_EMIT statusChanged();
    }
    // The rows read the first name, the pin, the kind, the manager and whether Resume is
    // offered; a status line or a status within the same offer leaves them.
    auto menuPart = [](const Employee& x) {
        return std::tuple(x.firstName(), x.pinned, x.kind, x.reportsToId, shell::offersResume(x.status));
    };
    if (!before || !employee_ || menuPart(*before) != menuPart(*employee_)) refreshMenu();
    // A request set before the page (or its employee) came is taken now.
    takeTabRequest();
}

void EmployeePageModel::readConversation() {
    std::optional<std::string> session;
    std::optional<std::string> project;
    if (model_) {
        auto it = model_->chatTab().find(employeeId_);
        if (it != model_->chatTab().end()) session = it->second;
        if (const Project* p = model_->currentProject()) project = p->id;
    }
    QString sessionId = qText(session.value_or(""));
    QString key = transcriptKeyOf(employeeId_, session, project);
    // Both are compared because a change of project alters the key while the session stays the
    // same.
    if (sessionId == sessionId_ && key == transcriptKey_) return;
    sessionId_ = std::move(sessionId);
    transcriptKey_ = std::move(key);
    Q_EMIT conversationChanged();
}

// The page counts as on screen as the route's own employee or as the one in the split, but in both
// cases only while the route is an employee route.
bool EmployeePageModel::onScreen() const {
    if (!model_) return false;
    const auto& nav = model_->navigation();
    if (nav.route().kind != Route::Kind::employee) return false;
    return nav.route().id == employeeId_ || nav.splitEmployeeId() == employeeId_;
}

void EmployeePageModel::takeTabRequest() {
    // A page the window let go of (its deletion still pending) must not take the
    // request meant for the one that replaced it.
    if (!found_ || !shown_ || !onScreen()) return;
    auto& nav = model_->navigation();
    if (!nav.employeeTabRequest()) return;
    auto tab = tabNamed(*nav.employeeTabRequest());
    if (!tab) return;
    // Cleared even when the tab is already open, or the old request could pull the page back after
    // a later choice. It is cleared before the tab changes; `tab` is a copy and outlives it. An
    // unknown name never gets here and stays in the navigation.
    nav.requestEmployeeTab(std::nullopt);
    if (*tab == tab_) return;
    tab_ = *tab;
    Q_EMIT tabChanged();
}

void EmployeePageModel::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    Q_EMIT shownChanged();
    // Shown again as the route comes to it, it takes what was asked with the route.
    takeTabRequest();
}

void EmployeePageModel::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    Q_EMIT compactChanged();
}

QString EmployeePageModel::statusLabel() const { return employee_ ? statusWord(employee_->status) : QString(); }

bool EmployeePageModel::statusColoured() const {
    return employee_ && employee_page::statusColoured(employee_->status);
}

bool EmployeePageModel::offersResume() const { return employee_ && shell::offersResume(employee_->status); }

void EmployeePageModel::setMenuOpen(bool open) {
    if (open == menuOpen_) return;
    menuOpen_ = open;
    Q_EMIT menuOpenChanged();
}

int EmployeePageModel::openTaskCount() const {
    if (!model_) return 0;
    const Project* p = model_->currentProject();
    return employee_page::openTaskCount(model_->snap(), employeeId_, p ? std::optional(p->id) : std::nullopt);
}

// Stores the new count before the rebuild, since refreshMenu reads the held figure and does not
// count for itself.
void EmployeePageModel::recountTasks() {
    int n = openTaskCount();
    if (n == openTasks_) return;
    openTasks_ = n;
    refreshMenu();
}

// Without a model or an employee the rows become empty. Equal rows end here, so callers may call
// it freely.
void EmployeePageModel::refreshMenu() {
    std::vector<EmployeeMenuRow> rows;
    if (model_ && employee_)
        rows = employee_page::menuRows(*employee_, model_->snap(), tab_.toStdString(), openTasks_, compact_);
    if (rows == menu_->items()) return;
    menu_->setItems(std::move(rows));
    Q_EMIT menuRowsChanged();
}

// Measures titles only: the room for symbol, detail and count is not included. Sections and
// separators are skipped, and an empty menu gives 0.
qreal EmployeePageModel::widestMenuTitle(const QFont& font) const {
    QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const auto& r : menu_->items())
        if (r.kind == EmployeeMenuRow::Kind::tab || r.kind == EmployeeMenuRow::Kind::action)
            widest = std::max(widest, metrics.horizontalAdvance(qText(r.title)));
    return widest;
}

void EmployeePageModel::pick(const QString& tab) {
    closeMenu();
    showTab(tab);
}

void EmployeePageModel::runMenuAction(const QString& name) {
    using A = EmployeeMenuRow::Action;
    auto action = menuActionNamed(name.toStdString());
    // An unknown action or a missing employee returns before the menu is closed.
    if (!action || !model_ || !employee_) return;
    closeMenu();
    // A copy, so the values stay whole should an action lead to a delivery that replaces
    // employee_.
    const Employee e = *employee_;
    switch (*action) {
    case A::none:
    // Tab rows go through pick(), which carries the tab's name; there is nothing to run for them
    // here.
    case A::pick: return;
    case A::pause:
        if (office()) act(office()->pause(e.id));
        return;
    case A::resume:
        if (office()) act(office()->resume(e.id));
        return;
    case A::pin:
    case A::unpin: {
        bool pin = *action == A::pin;
        // The id and the flag are captured by value, so the call depends neither on this page nor
        // on `e`.
        actOnService([id = e.id, pin](OfficeService& s) { s.setPinned(id, pin); });
        return;
    }
    case A::split:
        // With no other employee in the snapshot the split stays as it is.
        if (auto other = employee_page::alongside(model_->snap(), e.id))
            model_->navigation().setSplitEmployeeId(*other);
        return;
    case A::hire: model_->hireFlow().begin(std::nullopt, e.id, std::nullopt); return;
    case A::manager:
        if (const Employee* m = model_->snap().employee(e.reportsToId))
            model_->navigation().navigate(Route::employee(m->id));
        return;
    case A::reveal: revealInFileManager(qText(e.workspacePath)); return;
    case A::fire:
        // Only raises the question; nothing is fired until confirmFiring.
        if (!confirmFire_) {
            confirmFire_ = true;
            Q_EMIT confirmFireChanged();
        }
        return;
    }
}

void EmployeePageModel::resume() {
    if (employee_ && office()) act(office()->resume(employee_->id));
}

void EmployeePageModel::closeSplit() {
    if (model_) model_->navigation().setSplitEmployeeId(std::nullopt);
}

void EmployeePageModel::confirmFiring() {
    // One firing at a time: a second click while the office works does nothing.
    if (!confirmFire_ || firing_ || !model_ || !employee_) return;
    // Set before the call, so that a callback that runs at once already finds the firing under
    // way.
    firing_ = true;
    Q_EMIT confirmFireChanged();
    // The page may be deleted while the office works. The QPointer then turns null and both
    // callbacks return without touching it.
    QPointer<EmployeePageModel> self(this);
    // The first callback ends the busy state and leaves the question open; the second closes the
    // question. Both flags are announced by the same signal.
    model_->conversations().fire(
        employee_->id,
        [self] {
            if (!self || !self->firing_) return;
            self->firing_ = false;
            Q_EMIT self->confirmFireChanged();
        },
        [self] {
            if (!self) return;
            self->confirmFire_ = false;
            Q_EMIT self->confirmFireChanged();
        });
}

// While a firing runs the question cannot be withdrawn, so this does nothing.
void EmployeePageModel::cancelFire() {
    if (!confirmFire_ || firing_) return;
    confirmFire_ = false;
    Q_EMIT confirmFireChanged();
}

} // namespace didid
