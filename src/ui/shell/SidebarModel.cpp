/*
 * Turns the AppModel's snapshot, route, inbox and counters into the keyed row lists and small
 * values the sidebar shows, and passes the sidebar's clicks back to navigation, the hire and
 * project flows or the office. A change takes one of three paths: a full rebuild, a pass over the
 * navigation rows and the notice when just tasks or the inbox moved, or an update of single rows
 * when employees changed status. Rows are plain maps copied out of the snapshot, so nothing shown
 * keeps a pointer into it. Which departments are folded is state of this model. While the swipe is
 * enabled, the model also filters the application's wheel events and switches projects from them.
 */
#include "ui/shell/SidebarModel.h"

#include "ui/services/DocsLibrary.h"
#include "ui/shared/GitSidebarCount.h"

#include "agent/office/OfficeService.h"
#include "core/paths/Paths.h"
#include "ui/app/AppModel.h"
#include "ui/services/PageServices.h"
#include "ui/model/QtValues.h"
#include "ui/model/AppSettings.h"
#include "ui/shell/ShellRules.h"
#include "ui/shared/SidebarRules.h"
#include "ui/platform/FileManagerReveal.h"
#include "ui/services/VaultCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QJSEngine>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <set>

namespace didid {

namespace {


// No marker is the empty string: that case leaves the switch and reaches the last return.
const char* markerName(shell::EmployeeMarker m) {
    switch (m) {
    case shell::EmployeeMarker::typing: return "typing";
    case shell::EmployeeMarker::waiting: return "waiting";
    case shell::EmployeeMarker::none: break;
    }
    return "";
}

const char* trailingName(shell::NavRow::Trailing t) {
    switch (t) {
    case shell::NavRow::Trailing::badge: return "badge";
    case shell::NavRow::Trailing::working: return "working";
    case shell::NavRow::Trailing::count: return "count";
    case shell::NavRow::Trailing::none: break;
    }
    return "";
}


// Stores the value before emitting, so a slot that reads the property from the signal gets the new
// one. An equal value emits nothing, which lets the rebuild paths call this each time. Field and
// value must have the same type, as T is deduced from both.
template <class T> void update(T& field, T value, void (SidebarModel::*signal)(), SidebarModel* self) {
    if (field == value) return;
    field = std::move(value);
    Q_EMIT(self->*signal)();
}

// The pinned, loose and department lists share these fields, so one map from employeeRow fits
// whichever list holds the employee. A field added to that map belongs here too.
KeyedListModel<QVariantMap>* sidebarEmployeeList(QObject* parent) {
    return keyedMapList("id",
                        {"id", "name", "status", "pinned", "selected", "marker", "offersResume", "hireReportTitle",
                         "avatar"},
                        parent);
}

} // namespace

SidebarModel::SidebarModel(QObject* parent) : SidebarModel(nullptr, nullptr, parent) {}

// The lists are made before start() runs, because its rebuild fills them at once. The first
// argument of each keyedMapList names the field that identifies a row; statusChanged relies on it
// being the id when it updates a single employee.
SidebarModel::SidebarModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), home_(QDir::homePath().toStdString()),
      navRows_(keyedMapList("route", {"route", "title", "symbol", "selected", "trailing", "count", "text", "decisionTint"},
                            this)),
      pinned_(sidebarEmployeeList(this)),
      departments_(keyedMapList("id",
                                {"id", "name", "hue", "r", "g", "b", "headId", "collapsed", "trailing", "trailingText"},
                                this)),
      loose_(sidebarEmployeeList(this)), everyone_(keyedMapList("id", {"id", "name"}, this)),
      projects_(keyedMapList("id", {"id", "name", "current", "tooltip", "gray", "r", "g", "b"}, this)),
      swipe_(std::make_unique<shell::SwipeTracker>()) {
    start();
}

// Connects the sources first and fills the lists last. Without a model nothing is connected and
// the lists stay as they were made.
void SidebarModel::start() {
    if (!model_) return;
    connect(&model_->navigation(), &Navigation::routeChanged, this, &SidebarModel::rebuild);
    for (auto signal : {&AppModel::selectedProjectIdChanged, &AppModel::toolPathsChanged, &AppModel::startupErrorChanged})
        connect(model_, signal, this, &SidebarModel::rebuild);
    namespace P = snap_part;
    // The parts of the snapshot the sidebar draws from. A change in tasks and inbox alone leaves
    // nothing after the mask below and refreshes the counts; a change in tasks and employees
    // leaves the employees bit and rebuilds everything, unless it was a change of status only.
    constexpr unsigned shown = P::company | P::projects | P::employees | P::departments | P::tasks | P::inbox;
    model_->onSnap(shown, this, [this](const SnapChange& change) {
        if (change.statusOnly(shown))
            statusChanged(change.employees);
        else if (!(change.parts & shown & ~(P::tasks | P::inbox)))
            countsChanged();
        else
            rebuild();
    });
    gitCount_ = new GitSidebarCount(model_, this);
    connect(gitCount_, &GitSidebarCount::changedChanged, this, &SidebarModel::rebuild);
    // The Docs row counts the files of the library, which follows the current docs folder.
    auto followDocs = [this] {
        // Without a docs folder the library is handed an empty optional, so it does not go on
        // following the folder of the project selected before.
        auto dir = model_->docsDir();
        model_->pages().docs().track(dir ? std::optional<std::filesystem::path>(*dir) : std::nullopt);
    };
    for (auto signal : {&AppModel::selectedProjectIdChanged, &AppModel::docsSharedChanged})
        connect(model_, signal, this, followDocs);
    // The folder is named by the workspace's and the project's slugs.
    model_->onSnap(snap_part::company | snap_part::projects, this, followDocs);
    connect(&model_->pages().docs(), &DocsLibrary::itemsChanged, this, &SidebarModel::rebuild);
    // The connections above react to later changes only, so the folder that is current now has to
    // be handed over once by hand, ahead of the first rebuild that counts its files.
    followDocs();
    connect(&model_->pages().vault(), &VaultCenter::stateChanged, this, &SidebarModel::rebuild);
    rebuild();
}

// Takes the event filter off the application while the members it uses still exist. It does
// nothing when the swipe was not enabled.
SidebarModel::~SidebarModel() { setSwipeEnabled(false); }

// The home folder goes into the project subtitle and the project tooltips, so both are made again.
void SidebarModel::setHomeFolder(std::string home) {
    home_ = std::move(home);
    rebuild();
}

QVariantList SidebarModel::hues() const {
    QVariantList out;
    for (double h : shell::departmentHues())
        out.push_back(QVariantMap{{"hue", h}, {"name", qText(shell::hueName(h))}});
    return out;
}

// Needs a model; the callers check for it. A row is selected only while the route is that
// employee's own page, so an employee shown in the split is not marked by it.
QVariantMap SidebarModel::employeeRow(const Employee& e) const {
    const auto& route = model_->navigation().route();
    bool selected = route.kind == Route::Kind::employee && route.id == e.id;
    return QVariantMap{
        {"id", qText(e.id)},
        {"name", qText(e.name)},
        {"status", qText(std::string(toString(e.status)))},
        {"pinned", e.pinned},
        {"selected", selected},
        {"marker", QString::fromLatin1(markerName(shell::employeeMarker(e.status)))},
        {"offersResume", shell::offersResume(e.status)},
        {"hireReportTitle", qText(shell::hireReportTitle(e))},
        {"avatar", avatarMap(e.avatar)},
    };
}

// The full path: navigation rows, notice, header, projects and people.
void SidebarModel::rebuild() {
    if (!model_) return;
    // Counts full rebuilds only; countsChanged and statusChanged leave it alone.
    ++rebuilds_;
    const auto& snap = model_->snap();
    const auto& inbox = model_->projectInbox();
    const Project* current = model_->currentProject();
    rebuildNav(inbox);
    rebuildNotice(inbox);

    QVariantMap header;
    if (current) {
        header = QVariantMap{{"id", qText(current->id)},
                             {"name", qText(current->name)},
                             {"subtitle", qText(shell::projectSubtitle(*current, snap.company, home_))},
                             {"hasFolder", current->path.has_value()},
                             {"path", qText(current->path.value_or(""))},
                             {"editTitle", qText("Edit " + current->name + "\u2026")}};
    }
    // A project without a colour of its own sets the gray flag and still carries 0.5 for each
    // channel, so r, g and b are numbers in each row.
    std::vector<QVariantMap> projects;
    for (const auto& p : snap.projects) {
        auto color = shell::projectDotColor(shell::projectDotTheme(p, snap.company));
        bool isCurrent = current && current->id == p.id;
        projects.push_back(QVariantMap{{"id", qText(p.id)},
                                       {"name", qText(p.name)},
                                       {"current", isCurrent},
                                       {"tooltip", qText(shell::projectDotTooltip(p, home_))},
                                       {"gray", !color.has_value()},
                                       {"r", color ? color->r : 0.5},
                                       {"g", color ? color->g : 0.5},
                                       {"b", color ? color->b : 0.5}});
    }
    QString name = snap.company ? qText(snap.company->name) : QStringLiteral("Workspace");
    projects_->setItems(std::move(projects));
    // The header and the workspace name share one signal. Both are compared before either is
    // stored, and the signal goes out once both are new, so a slot never sees one of them old.
    bool differs = header != header_ || name != workspaceName_;
    header_ = header;
    workspaceName_ = name;
    if (differs) Q_EMIT projectsChanged();

    rebuildPeople();
}

// The inbox is lent to the rules by pointer and is used only within this call. Without a notice
// the stored map is empty, and noticeChanged goes out only when the map differs from the last one.
void SidebarModel::rebuildNotice(const std::vector<InboxItem>& inbox) {
    shell::NoticeInput ni;
    const auto& tools = model_->toolPaths();
    // Two flags keep apart tools not located yet and a tool that is missing: before the paths are
    // known both are false, and after a search without the agent tool the first is true and the
    // second false.
    ni.toolsLocated = tools.has_value();
    ni.agentToolFound = tools && tools->divozo.has_value();
    ni.projectInbox = &inbox;
    ni.startupError = model_->startupError();
    QVariantMap notice;
    if (auto n = shell::sidebarNotice(ni)) {
        // These words are what noticeClicked compares with; "none" matches neither of its
        // branches, so such a notice does nothing when pressed.
        const char* action = n->action == shell::Notice::Action::onboarding ? "onboarding"
                             : n->action == shell::Notice::Action::inbox    ? "inbox"
                                                                             : "none";
        notice = QVariantMap{{"text", qText(n->text)}, {"symbol", qText(n->symbol)}, {"action", QString::fromLatin1(action)}};
    }
    update(notice_, notice, &SidebarModel::noticeChanged, this);
}

// Tasks and inbox items show only in the navigation rows and the notice, so the people and project
// lists are left untouched.
void SidebarModel::countsChanged() {
    if (!model_) return;
    const auto& inbox = model_->projectInbox();
    rebuildNav(inbox);
    rebuildNotice(inbox);
}

// Gathers the input of shell::navRows and replaces the rows with its result. Employees, tasks and
// inbox are lent by pointer, so the input must not outlive this call. All three update paths come
// through here, each after checking the model.
void SidebarModel::rebuildNav(const std::vector<InboxItem>& inbox) {
    const auto& snap = model_->snap();
    const Project* current = model_->currentProject();

    shell::NavInput nav;
    nav.route = model_->navigation().route();
    nav.employees = &snap.employees;
    nav.tasks = &snap.tasks;
    nav.projectInbox = &inbox;
    nav.projectHasFolder = current && current->path.has_value();
    // The counter is made partway through start(), so until then the row counts no changes.
    nav.gitChanges = gitCount_ ? gitCount_->changed() : 0;
    // Folders are left out: two files and one folder count as 2.
    for (const auto& item : model_->pages().docs().items())
        if (!item.isFolder) ++nav.docsFiles;
    nav.vaultLogins = static_cast<int>(model_->pages().vault().items().size());
    // The apps count joins when its centre is part of the build.
    std::vector<QVariantMap> rows;
    for (const auto& r : shell::navRows(nav))
        rows.push_back(QVariantMap{{"title", qText(r.title)},
                                   {"symbol", qText(r.symbol)},
                                   {"route", qText(r.route)},
                                   {"selected", r.selected},
                                   {"trailing", QString::fromLatin1(trailingName(r.trailing))},
                                   {"count", r.count},
                                   {"text", qText(r.text)},
                                   {"decisionTint", r.decisionTint}});
    navRows_->setItems(std::move(rows));
}

// Lets shell::sidebarPeople divide the employees into pinned, departments and loose, and copies
// each group into rows. The groups point into the snapshot, so they are used up within this call.
void SidebarModel::rebuildPeople() {
    const auto& snap = model_->snap();
    auto people = shell::sidebarPeople(snap.employees, snap.departments);
    std::vector<QVariantMap> pinned;
    for (const auto* e : people.pinned)
        pinned.push_back(employeeRow(*e));
    std::vector<QVariantMap> departments;
    std::set<QString> shown;
    for (const auto& block : people.departments) {
        departments.push_back(departmentRow(block));
        // The id is read back from the row just made, so the member list has exactly the key of
        // the department row it belongs to.
        const QString id = departments.back().value("id").toString();
        shown.insert(id);
        std::vector<QVariantMap> members;
        for (const auto* e : block.members)
            members.push_back(employeeRow(*e));
        // Called for its effect: it makes the list on first use. Without it the next line would
        // insert a null pointer for a new department and call through it.
        membersOf(id);
        members_[id]->setItems(std::move(members));
    }
    // A department gone keeps its (empty) list: a row still being taken down may hold it.
    for (auto& [id, list] : members_)
        if (!shown.count(id)) list->setItems({});
    std::vector<QVariantMap> loose;
    for (const auto* e : people.loose)
        loose.push_back(employeeRow(*e));
    std::vector<QVariantMap> everyone;
    for (const auto& e : snap.employees)
        everyone.push_back(QVariantMap{{"id", qText(e.id)}, {"name", qText(e.name)}});

    // The member lists were filled above, before the department rows are set, so a department row
    // that appears finds its members already there.
    pinned_->setItems(std::move(pinned));
    departments_->setItems(std::move(departments));
    loose_->setItems(std::move(loose));
    everyone_->setItems(std::move(everyone));
    update(teamLabel_, people.teamLabel, &SidebarModel::peopleChanged, this);
}

// Needs a model-independent block from shell::sidebarPeople, whose department pointer must not be
// null. The trailing part depends on the fold, the number of members and who is working, so a
// change in any of them calls for a new row.
QVariantMap SidebarModel::departmentRow(const shell::DepartmentBlock& block) const {
    const auto& d = *block.department;
    QString id = qText(d.id);
    bool folded = collapsed_.contains(id);
    auto trailing = shell::departmentTrailing(folded, static_cast<int>(block.members.size()), block.working);
    // Saturation and value are fixed and only the hue varies, so departments look equally strong:
    // the channels lie between 0.44 (0.88 × 0.5) and 0.88.
    auto swatch = RGB::hsv(d.hue, 0.5, 0.88);
    return QVariantMap{
        {"id", id},
        {"name", qText(d.name)},
        {"hue", d.hue},
        {"r", swatch.r},
        {"g", swatch.g},
        {"b", swatch.b},
        {"headId", qText(d.headEmployeeId.value_or(""))},
        {"collapsed", folded},
        {"trailing", trailing.kind == shell::DepartmentTrailing::Kind::text   ? QStringLiteral("text")
                     : trailing.kind == shell::DepartmentTrailing::Kind::dots ? QStringLiteral("dots")
                                                                              : QString()},
        {"trailingText", qText(trailing.text)},
    };
}

// Updates just the rows of the employees named, without resetting a list. An id the snapshot no
// longer has is skipped.
void SidebarModel::statusChanged(const std::vector<std::string>& ids) {
    if (!model_) return;
    const auto& snap = model_->snap();
    // The Floor row counts who works.
    rebuildNav(model_->projectInbox());
    std::vector<std::string> departments;
    for (const auto& id : ids) {
        const Employee* e = snap.employee(id);
        if (!e) continue;
        // A status moves nobody: the row stays in its list and takes the new values.
        auto row = employeeRow(*e);
        auto key = qText(e->id);
        // A row found among the pinned or the loose ends the work for that employee; otherwise the
        // list of the employee's department is tried, and the department is noted for the pass
        // below.
        if (pinned_->updateItem(key, row) || loose_->updateItem(key, row)) continue;
        if (!e->departmentId) continue;
        if (auto list = members_.find(qText(*e->departmentId)); list != members_.end()) list->second->updateItem(key, row);
        departments.push_back(*e->departmentId);
    }
    // Grouping everyone again is needed only when a department's row may have to change.
    if (departments.empty()) return;
    // A department's row is made from its block, so the people are grouped once more, but only
    // noted departments are updated. Two employees of one department note it twice and its row is
    // still updated once, as the loop runs over blocks.
    for (const auto& block : shell::sidebarPeople(snap.employees, snap.departments).departments)
        if (std::find(departments.begin(), departments.end(), block.department->id) != departments.end())
            departments_->updateItem(qText(block.department->id), departmentRow(block));
}

// ---- Rows

void SidebarModel::navigate(const QString& route) {
    if (model_) model_->navigation().navigate(route);
}

void SidebarModel::hireSomeone() {
    if (model_) model_->hireFlow().begin();
}

void SidebarModel::toggleDepartment(const QString& id) {
    if (collapsed_.contains(id))
        collapsed_.removeAll(id);
    else
        collapsed_.push_back(id);
    // Folding changes the department's row and what stands at its end, so the rows are made again.
    rebuildPeople();
    // rebuildPeople emits this only when the team label differs, which a fold need not cause, so
    // it is emitted here by hand.
    Q_EMIT peopleChanged();
}

// Makes the list on the first request, whether that comes from QML or from rebuildPeople. Later
// rebuilds refill the same object and never replace it, so a view may keep the pointer as long as
// this model lives.
KeyedListBase* SidebarModel::membersOf(const QString& departmentId) {
    auto& list = members_[departmentId];
    if (!list) {
        list = sidebarEmployeeList(this);
        // Handed to QML by a call: the sidebar keeps it, never the script engine.
        QJSEngine::setObjectOwnership(list, QJSEngine::CppOwnership);
    }
    return list;
}

// Only looks and never makes a list. An unknown department gets a shared empty vector, so the
// returned reference is valid in that case too.
const std::vector<QVariantMap>& SidebarModel::members(const QString& departmentId) const {
    static const std::vector<QVariantMap> none;
    auto list = members_.find(departmentId);
    return list == members_.end() ? none : list->second->items();
}

void SidebarModel::openEmployee(const QString& id) {
    if (model_) model_->navigation().navigate(Route::employee(id.toStdString()));
}

void SidebarModel::prepareEmployee(const QString& id) {
    if (model_) model_->navigation().prepareEmployee(id.toStdString());
}

// ---- Department menu

void SidebarModel::hireInto(const QString& departmentId) {
    if (!model_) return;
    const Department* d = model_->snap().department(departmentId.toStdString());
    if (!d) return;
    // Copied before the flow begins: d points into the snapshot, and the id is still needed after
    // begin() has run.
    auto id = d->id;
    model_->hireFlow().begin(std::nullopt, d->headEmployeeId, std::nullopt);
    // The department is not among the arguments of begin(), so it is added afterwards: the state
    // is copied, changed and handed back through set(). If begin() left no state, there is nothing
    // to add it to.
    if (model_->hireFlow().state()) {
        auto state = *model_->hireFlow().state();
        state.departmentId = id;
        model_->hireFlow().set(state);
    }
}

void SidebarModel::setDepartmentHead(const QString& departmentId, const QString& employeeId) {
    if (!model_) return;
    const Department* d = model_->snap().department(departmentId.toStdString());
    if (!d) return;
    DepartmentChange change;
    // An empty employee id is passed on as an empty optional, not as an employee with an empty
    // name.
    change.headEmployeeId = employeeId.isEmpty() ? std::nullopt : std::optional<std::string>(employeeId.toStdString());
    // The id and the change are captured by value, so the action does not depend on the snapshot's
    // department still being there when it runs.
    actOnService([id = d->id, change](OfficeService& service) { service.updateDepartment(id, change); });
}

void SidebarModel::setDepartmentHue(const QString& departmentId, double hue) {
    if (!model_) return;
    const Department* d = model_->snap().department(departmentId.toStdString());
    if (!d) return;
    DepartmentChange change;
    change.hue = hue;
    actOnService([id = d->id, change](OfficeService& service) { service.updateDepartment(id, change); });
}

void SidebarModel::manageDepartments() {
    if (model_) model_->navigation().navigate(Route::page(Route::Kind::settings));
}

void SidebarModel::deleteDepartment(const QString& departmentId) {
    // The id goes to the service without a lookup in the snapshot, unlike in the other department
    // actions.
    actOnService([id = departmentId.toStdString()](OfficeService& service) { service.deleteDepartment(id); });
}

// ---- Employee menu

void SidebarModel::togglePin(const QString& employeeId) {
    if (!model_) return;
    const Employee* e = model_->snap().employee(employeeId.toStdString());
    if (!e) return;
    // The new value is settled here, from what the row showed when it was pressed, and not when
    // the action runs: a pinned employee sends false.
    actOnService([id = e->id, pinned = !e->pinned](OfficeService& service) { service.setPinned(id, pinned); });
}

void SidebarModel::openSplit(const QString& employeeId) {
    if (model_) model_->navigation().setSplitEmployeeId(employeeId.toStdString());
}

void SidebarModel::pauseOrResume(const QString& employeeId) {
    // The office is needed as well, since pause and resume are called on it directly. The choice
    // between them uses the same rule as the row's offersResume, so the action matches what the
    // row offers.
    if (!model_ || !office()) return;
    const Employee* e = model_->snap().employee(employeeId.toStdString());
    if (!e) return;
    // A failed pause or resume is told; the row follows the office either way.
    if (shell::offersResume(e->status))
        act(office()->resume(e->id));
    else
        act(office()->pause(e->id));
}

void SidebarModel::hireReport(const QString& employeeId) {
    if (model_) model_->hireFlow().begin(std::nullopt, employeeId.toStdString(), std::nullopt);
}

// ---- Search, notice, footer, header

void SidebarModel::search() {
    if (!model_) return;
    // The seed is cleared before the palette is shown, so it opens with an empty query and not
    // with one left from earlier.
    model_->setCommandSeed("");
    model_->setShowCommandBar(true);
}

void SidebarModel::noticeClicked() {
    if (!model_) return;
    // Acts on the notice as stored. With no notice the map is empty, the action reads as an empty
    // string and neither branch is taken.
    auto action = notice_.value("action").toString();
    if (action == QLatin1String("onboarding"))
        model_->setNeedsOnboarding(true);
    else if (action == QLatin1String("inbox"))
        model_->navigation().navigate(Route::page(Route::Kind::inbox));
}

void SidebarModel::showWorkspaces() {
    if (model_) model_->showWorkspacePicker();
}

void SidebarModel::openSettings() {
    if (model_) model_->navigation().navigate(Route::page(Route::Kind::settings));
}

void SidebarModel::newProject() {
    if (model_) model_->projectFlow().beginNew();
}

void SidebarModel::editProject() {
    if (!model_) return;
    if (const Project* p = model_->currentProject()) model_->projectFlow().beginEdit(*p);
}

void SidebarModel::selectProject(const QString& id) {
    if (model_) model_->selectProject(id.toStdString());
}

void SidebarModel::revealProjectFolder() {
    if (!model_) return;
    const Project* p = model_->currentProject();
    // A project without a folder has nothing to reveal.
    if (!p || !p->path) return;
    revealInFileManager(qText(*p->path));
}

// ---- Project swipe

void SidebarModel::setSwipeEnabled(bool on) {
    // Keeps the filter from being installed twice, emits no signal for an unchanged value and lets
    // the destructor call this in any state.
    if (on == swipeEnabled_) return;
    swipeEnabled_ = on;
    if (auto* app = QCoreApplication::instance()) {
        if (on)
            app->installEventFilter(this);
        else
            app->removeEventFilter(this);
    }
    Q_EMIT swipeEnabledChanged();
}

// Feeds one scroll event to the swipe tracker and returns true only when that event completed a
// step and the project was switched.
bool SidebarModel::scroll(double x, double dx, double dy, const QString& phase) {
    if (!model_) return false;
    shell::ScrollEvent e;
    e.x = x;
    e.dx = dx;
    e.dy = dy;
    // Any other word, the empty string included, becomes the phase none.
    e.phase = phase == QLatin1String("began")       ? shell::ScrollEvent::Phase::began
              : phase == QLatin1String("ended")     ? shell::ScrollEvent::Phase::ended
              : phase == QLatin1String("cancelled") ? shell::ScrollEvent::Phase::cancelled
              : phase == QLatin1String("changed")   ? shell::ScrollEvent::Phase::changed
                                                    : shell::ScrollEvent::Phase::none;
    // The stored width is read for each event, so a sidebar resized meanwhile counts at once. A
    // missing or unreadable width is given to the tracker as 0.
    double stored = shell::parseStoredWidth(model_->settings().string("sidebarWidth")).value_or(0);
    // The tracker gathers a swipe over several events, so each one must reach it, including those
    // that yield no step.
    auto step = swipe_->feed(e, stored);
    if (!step) return false;
    model_->switchProject(*step);
    return true;
}

bool SidebarModel::eventFilter(QObject* watched, QEvent* event) {
    // Only what reaches a window, so an event is counted once, not again at each item.
    if (event->type() == QEvent::Wheel && qobject_cast<QWindow*>(watched)) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Pixel deltas are used when the device reports them. Otherwise the angle, which Qt gives
        // in eighths of a degree, is turned into degrees: a wheel notch of 120 becomes 15.
        QPointF delta = wheel->pixelDelta().isNull() ? QPointF(wheel->angleDelta()) / 8.0 : QPointF(wheel->pixelDelta());
        QString phase;
        // A plain mouse wheel has no scroll phase and, like momentum scrolling, leaves the word
        // empty, which scroll() reads as none.
        switch (wheel->phase()) {
        case Qt::ScrollBegin: phase = QStringLiteral("began"); break;
        case Qt::ScrollUpdate: phase = QStringLiteral("changed"); break;
        case Qt::ScrollEnd: phase = QStringLiteral("ended"); break;
        default: break;
        }
        // The position is relative to the receiver, which is a window here, so x is measured from
        // the window's left edge. The result is dropped, because the event goes on whether or not
        // a project was switched.
        scroll(wheel->position().x(), delta.x(), delta.y(), phase);
    }
    // The scroll still reaches the views under the pointer.
    return false;
}

} // namespace didid
