/*
 * Backs the profile of one employee: it shows their record, team, recent conversations and
 * figures, and sends the CEO's changes to the office. The record is copied from the app model's
 * snapshot by readEmployee, while sessions and figures come from a database query that follow
 * keeps observed. Writes never touch the copied record; it changes when a snapshot is read or
 * another employee is set. The name, title and persona being typed live in buffers of their own,
 * so a newer record does not overwrite them. Choosing an employee through setEmployeeId restarts
 * both sources.
 */
#include "ui/employee/ProfileModel.h"
#include "ui/services/VaultCenter.h"

#include "agent/office/OfficeService.h"
#include "agent/office/OrgTypes.h"
#include "core/record/Enum.h"
#include "ui/app/AppModel.h"
#include "ui/app/ConversationActions.h"
#include "ui/services/PageServices.h"
#include "ui/app/CreationFlows.h"
#include "ui/app/LiveState.h"
#include "ui/app/Navigation.h"
#include "ui/services/AppsCenter.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/employee/EmployeePage.h"
#include "ui/employee/ProfileValues.h"
#include "ui/model/QtValues.h"
#include "ui/platform/FileManagerReveal.h"
#include "ui/views/ViewValues.h"

#include <QUuid>

#include <chrono>

namespace didid {

namespace {

// Empty text counts as blank, since the loop finds nothing to object to. The characters are listed
// by hand, so the answer does not depend on the C locale.
bool profileIsBlankText(const std::string& text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
    return true;
}

QVariantMap profileIdName(const std::string& id, const std::string& name) {
    return QVariantMap{{"id", qText(id)}, {"name", qText(name)}};
}

} // namespace

ProfileModel::ProfileModel(QObject* parent) : AppBound(nullptr, nullptr, parent) {}

// start() is called from this body because a virtual call made in the base's constructor would not
// reach this class's override.
ProfileModel::ProfileModel(AppModel* model, QObject* parent)
    : AppBound(model, officeOf(model), parent) {
    start();
}

// Connects the page to what it shows, and does nothing without a model. The Qt connections name
// this object as receiver or context, so they end when it is destroyed.
void ProfileModel::start() {
    if (!model_) return;
    model_->onSnap(snap_part::employees | snap_part::departments, this, [this] { readEmployee(); });
    connect(&model_->pages().vault(), &VaultCenter::stateChanged, this, &ProfileModel::loginsChanged);
    connect(&model_->pages().apps(), &AppsCenter::keyChanged, this, &ProfileModel::appsChanged);
    connect(&model_->pages().apps(), &AppsCenter::stateChanged, this, &ProfileModel::appsChanged);
    // The live state reports its changes as a bit mask, and just this one bit matters here.
    // fastBlockedText reads the live state and not the copied record, so the signal has to be sent
    // although no record changed.
    connect(&model_->liveState(), &LiveState::liveChanged, this, [this](unsigned fields) {
        if (fields & LiveActivity::fFastBlocked) Q_EMIT employeeChanged();
    });
}

// Dropping the old record before readEmployee runs is what makes the new one count as an arrival,
// which fills the name and title drafts. Without the reset, the drafts would still hold the
// previous employee's name and title. An open persona edit is closed and its text discarded.
void ProfileModel::setEmployeeId(std::string id) {
    if (id == employeeId_) return;
    employeeId_ = std::move(id);
    employee_.reset();
    editingPersona_ = false;
    personaText_.clear();
    Q_EMIT employeeIdChanged();
    Q_EMIT personaEditChanged();
    readEmployee();
    follow();
}

// Says whether the departments and colleagues are still as last kept, and replaces the kept copy
// when they are not. It reads the snapshot without a check, so model_ must be set.
bool ProfileModel::takeTeam() {
    const auto& snap = model_->snap();
    // Only a report's status shows (in the team card); the others' change all the time.
    auto colleague = [this](const Employee& x) {
        // Anyone who is not a report is recorded as idle whatever they do. If such a colleague
        // goes from idle to working, both sides of the comparison say idle and the page is not
        // rebuilt.
        return Colleague{x.id, x.name, x.avatar, x.reportsToId,
                         x.reportsToId == employeeId_ ? x.status : EmployeeStatus::idle};
    };
    // The sizes are compared first, so the loop can index both lists by the same position. A
    // changed order counts as a change.
    bool same = snap.departments == departments_ && snap.employees.size() == colleagues_.size();
    for (size_t i = 0; same && i < colleagues_.size(); ++i) same = colleagues_[i] == colleague(snap.employees[i]);
    if (same) return true;
    departments_ = snap.departments;
    colleagues_.clear();
    for (const auto& x : snap.employees) colleagues_.push_back(colleague(x));
    return false;
}

// Brings the copied record up to date and signals only when something shown differs. An employee
// who is missing now and was missing before is ignored; one who has left the snapshot empties the
// record, and that is signalled.
void ProfileModel::readEmployee() {
    const Employee* e = model_ && !employeeId_.empty() ? model_->snap().employee(employeeId_) : nullptr;
    const bool arrived = e && !employee_;
    if (!e && !employee_) return;
    // Called on its own line because it also refreshes the kept team. Inside the condition below
    // it could be skipped by an earlier false operand and leave the old team in place.
    const bool teamSame = takeTeam();
    // The status line, its reason and time are not on this tab.
    auto sameShown = [](const Employee& a, const Employee& b) {
        if (a == b) return true;
        // Takes over the three hidden fields and then compares whole records, so a field added to
        // Employee later counts as shown until it is listed here. The equality test above spares
        // the copy when nothing changed at all.
        Employee c = a;
        c.statusLine = b.statusLine;
        c.statusReason = b.statusReason;
        c.statusChangedAt = b.statusChangedAt;
        return c == b;
    };
    // The hidden fields are still stored, so the copy stays current even though nobody is told.
    if (e && employee_ && teamSame && sameShown(*e, *employee_)) {
        *employee_ = *e;
        return;
    }
    employee_ = e ? std::optional<Employee>(*e) : std::nullopt;
    // The fields are filled when the employee comes; later records leave what the CEO typed.
    if (arrived) {
        nameDraft_ = qText(e->name);
        titleDraft_ = qText(e->title);
        Q_EMIT draftsChanged();
    }
    Q_EMIT employeeChanged();
    // canSavePersona compares the edit buffer with the record, so a new record can change its
    // answer while the buffer stays the same.
    Q_EMIT personaEditChanged();
}

void ProfileModel::follow() {
    // The previous observation ends first, even when no new one can start; otherwise it would go
    // on delivering another employee's sessions to this page.
    observation_.cancel();
    if (!office() || employeeId_.empty()) return;
    struct Read {
        std::vector<SessionRecord> sessions;
        ProfileStats stats;
        bool operator==(const Read&) const = default;
    };
    // Both in one read, so the list and the figures come from one state of the database;
    // the month starts anew at each run.
    observation_ = observeOnMain<Read>(
        anchor(), office()->database(), office()->runtime(),
        [id = employeeId_](Connection& c) {
            Read r;
            r.sessions = Q::employeeSessions(c, id, 12);
            r.stats = Q::profileStats(
                c, id, std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()));
            return r;
        },
        [this](Read r) {
            // The two halves are compared separately, so a change in the figures alone does not
            // rebuild the list of conversations.
            if (r.sessions != sessions_) {
                sessions_ = std::move(r.sessions);
                Q_EMIT sessionsChanged();
            }
            if (!(r.stats == stats_)) {
                stats_ = r.stats;
                Q_EMIT statsChanged();
            }
        },
        true);
}

// ---- Reads

QUrl ProfileModel::viewSource(const QString& path) { return EmployeePageModel::viewSource(path); }

QString ProfileModel::name() const { return employee_ ? qText(employee_->name) : QString(); }
QString ProfileModel::firstName() const { return employee_ ? qText(employee_->firstName()) : QString(); }
QString ProfileModel::title() const { return employee_ ? qText(employee_->title) : QString(); }
QString ProfileModel::status() const { return employee_ ? qText(toString(employee_->status)) : QString(); }
QVariantMap ProfileModel::avatar() const { return employee_ ? avatarMap(employee_->avatar) : QVariantMap(); }
// The seed identifies the picture when there is one, otherwise the name does. Renaming an employee
// without a seed therefore changes the key.
QString ProfileModel::avatarKey() const {
    if (!employee_) return {};
    return qText(employee_->avatar.glyphSeed.value_or(employee_->name));
}

void ProfileModel::setNameDraft(const QString& v) {
    if (v == nameDraft_) return;
    nameDraft_ = v;
    Q_EMIT draftsChanged();
}

void ProfileModel::setTitleDraft(const QString& v) {
    if (v == titleDraft_) return;
    titleDraft_ = v;
    Q_EMIT draftsChanged();
}

QString ProfileModel::monthText() const { return money(stats_.monthSpend, 2, userLocale()); }

QString ProfileModel::lastActiveText() const {
    if (!stats_.lastActive) return QStringLiteral("never");
    return relativeTime(*stats_.lastActive, std::chrono::system_clock::now(), userLocale());
}

QString ProfileModel::persona() const { return employee_ ? qText(employee_->personaMD) : QString(); }
// A brief made of nothing but spaces and line breaks counts as none.
bool ProfileModel::hasBrief() const { return employee_ && !profileIsBlankText(employee_->personaMD); }
QString ProfileModel::roleCaption() const {
    return firstName() + " reads this as their brief. Changing it starts a fresh conversation; memory and tasks carry over.";
}
QString ProfileModel::noBriefText() const {
    return "No brief yet. Add one so " + firstName() + " knows what good work looks like.";
}

void ProfileModel::setPersonaText(const QString& v) {
    if (v == personaText_) return;
    personaText_ = v;
    Q_EMIT personaEditChanged();
}

// Compares with the stored brief, not with the text the edit began from, so typing the old wording
// back turns saving off again.
bool ProfileModel::canSavePersona() const { return employee_ && personaText_ != persona(); }

QString ProfileModel::brainCaption() const {
    if (!employee_ || employee_->status != EmployeeStatus::working) return {};
    return "Changes apply from " + firstName() + "'s next turn.";
}

// Has text only when the employee has fast mode on and the live state lists them as blocked; a
// block without fast mode shows nothing.
QString ProfileModel::fastBlockedText() const {
    if (!employee_ || !employee_->fastMode || !model_) return {};
    const auto& blocked = model_->liveState().live().fastBlocked;
    auto it = blocked.find(employee_->id);
    if (it == blocked.end()) return {};
    return qText(profile::fastBlockedText(it->second));
}

QString ProfileModel::permissionProfile() const {
    return employee_ ? qText(toString(employee_->permissionProfile)) : QString();
}

QVariantList ProfileModel::autonomyLevels() { return didid::autonomyLevels(); }

bool ProfileModel::approvalsToManager() const { return employee_ && employee_->approvalRoute == ApprovalRoute::manager; }
bool ProfileModel::canHire() const { return employee_ && employee_->canHire; }
bool ProfileModel::directLine() const { return employee_ && employee_->directLineToCEO; }

// Also false when the manager's id is set but no such employee is in the snapshot. managerName and
// managerAvatar use the same lookup, so the three agree.
bool ProfileModel::hasManager() const {
    return employee_ && model_ && model_->snap().employee(employee_->reportsToId) != nullptr;
}

QString ProfileModel::managerName() const {
    const Employee* m = employee_ && model_ ? model_->snap().employee(employee_->reportsToId) : nullptr;
    // An employee without a manager in the snapshot is shown as reporting to the CEO, who is the
    // reader.
    return m ? qText(m->name) : QStringLiteral("You");
}

QVariantMap ProfileModel::managerAvatar() const {
    const Employee* m = employee_ && model_ ? model_->snap().employee(employee_->reportsToId) : nullptr;
    return m ? avatarMap(m->avatar) : QVariantMap();
}

// Lists the snapshot's employees in its order, without the one on this page, who cannot be their
// own manager.
QVariantList ProfileModel::managerChoices() const {
    QVariantList out;
    if (!employee_ || !model_) return out;
    for (const auto& e : model_->snap().employees)
        if (e.id != employee_->id) out.append(profileIdName(e.id, e.name));
    return out;
}

bool ProfileModel::hasDepartment() const {
    return employee_ && model_ && model_->snap().department(employee_->departmentId) != nullptr;
}

QString ProfileModel::departmentName() const {
    const Department* d = employee_ && model_ ? model_->snap().department(employee_->departmentId) : nullptr;
    return d ? qText(d->name) : QStringLiteral("None");
}

double ProfileModel::departmentHue() const {
    const Department* d = employee_ && model_ ? model_->snap().department(employee_->departmentId) : nullptr;
    // 0 is also a valid hue, so hasDepartment has to be asked to tell a real one from no
    // department.
    return d ? d->hue : 0;
}

QVariantList ProfileModel::departments() const {
    QVariantList out;
    if (!model_) return out;
    for (const auto& d : model_->snap().departments) out.append(profileIdName(d.id, d.name));
    return out;
}

QVariantList ProfileModel::reports() const {
    QVariantList out;
    if (!employee_ || !model_) return out;
    for (const auto& e : model_->snap().employees)
        if (e.reportsToId == employee_->id)
            out.append(QVariantMap{{"id", qText(e.id)},
                                   {"name", qText(e.name)},
                                   {"firstName", qText(e.firstName())},
                                   {"avatar", avatarMap(e.avatar)},
                                   {"status", qText(toString(e.status))}});
    return out;
}

// Counts through reports(), so the line and the list cannot disagree.
QString ProfileModel::reportsLine() const { return qText(profile::reportsLine(static_cast<size_t>(reports().size()))); }

QVariantList ProfileModel::conversations() const {
    QVariantList out;
    if (!model_) return out;
    // One moment serves all rows, so their relative times are measured from the same point.
    const auto now = std::chrono::system_clock::now();
    // Shows the first six sessions at most: nine loaded give six rows, four give four.
    for (size_t i = 0; i < sessions_.size() && i < 6; ++i) {
        const auto& s = sessions_[i];
        // The label, usage and help are worked out by conversationRow with the snapshot at hand;
        // the cost and the time are formatted here for the user's locale.
        auto row = profile::conversationRow(s, model_->snap());
        out.append(QVariantMap{
            {"id", qText(s.id)},
            {"scope", qText(toString(s.scope))},
            {"label", qText(row.label)},
            {"status", qText(row.closedPrefix) + relativeTime(s.lastActiveAt, now, userLocale())},
            {"cost", money(s.cumulativeCostUSD, 2, userLocale())},
            {"usage", row.usage},
            {"help", qText(row.help)},
        });
    }
    return out;
}

// A fresh conversation cannot be started from here while the employee is working.
bool ProfileModel::freshEnabled() const { return employee_ && employee_->status != EmployeeStatus::working; }
// The chief of staff is the one kind of employee who cannot be let go.
bool ProfileModel::canFire() const { return employee_ && employee_->kind != EmployeeKind::chiefOfStaff; }

QString ProfileModel::fireLabel() const { return "Let " + firstName() + " go\u2026"; }
QString ProfileModel::fireTitle() const { return "Let " + name() + " go?"; }
QString ProfileModel::fireAction() const { return "Fire " + firstName(); }

// ---- Writes

void ProfileModel::edit(std::function<EmployeeChange(const Employee&)> change, std::function<void()> stored) {
    // The change arrives as a function of a record, so that it can start from the one the service
    // holds instead of the copy shown here, which may be older.
    if (!office() || employeeId_.empty()) return;
    auto page = anchor();
    actOnService(
        [id = employeeId_, change = std::move(change), page, this](OfficeService& service) {
            // The callback below belongs to a successful write, so a refusal has to announce
            // writeSettled itself, posted through the page's anchor. Rethrowing leaves the error
            // to actOnService, so the refusal is not swallowed here.
            try {
                service.editEmployee(id, change);
            } catch (...) {
                page->post([this] { Q_EMIT writeSettled(); });
                throw;
            }
        },
        [this, stored = std::move(stored)] {
            // The caller's step runs before the signal, so whoever reacts to writeSettled already
            // finds, for example, the persona editor closed.
            if (stored) stored();
            Q_EMIT writeSettled();
        });
}

// identityToSave decides from both drafts and the current record whether there is anything to
// write; when it gives none, nothing is sent. The name and the title travel in one change, so they
// are stored or refused together.
void ProfileModel::saveIdentity() {
    if (!employee_) return;
    auto identity = profile::identityToSave(nameDraft_.toStdString(), titleDraft_.toStdString(), *employee_);
    if (!identity) return;
    edit([identity = *identity](const Employee&) {
        EmployeeChange c;
        c.name = identity.name;
        c.title = identity.title;
        return c;
    });
}

// Goes through the setters, so a draft that already equals the record sends no signal.
void ProfileModel::discardIdentity() {
    if (!employee_) return;
    setNameDraft(qText(employee_->name));
    setTitleDraft(qText(employee_->title));
}

void ProfileModel::shuffleAvatar() {
    // The seed is drawn once, outside the function given to edit, so that function yields the same
    // picture however often it is run.
    const std::string seed = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    edit([seed](const Employee& stored) {
        // Only the picture changes: the symbol and the hue stay as stored.
        Avatar a = stored.avatar;
        a.emoji.reset();
        a.glyphSeed = seed;
        EmployeeChange c;
        c.avatar = a;
        return c;
    });
}

// The buffer starts as the stored brief, so canSavePersona stays false until something is typed.
void ProfileModel::beginPersonaEdit() {
    personaText_ = persona();
    editingPersona_ = true;
    Q_EMIT personaEditChanged();
}

// Leaves the buffer as it is: beginPersonaEdit fills it afresh the next time.
void ProfileModel::cancelPersonaEdit() {
    if (!editingPersona_) return;
    editingPersona_ = false;
    Q_EMIT personaEditChanged();
}

void ProfileModel::savePersona() {
    if (!editingPersona_) return;
    // Takes a copy of the text as it stands when Save is pressed; later typing does not alter the
    // write under way.
    const std::string text = personaText_.toStdString();
    // A failed save keeps the editor open with what was typed.
    edit(
        [text](const Employee&) {
            EmployeeChange c;
            c.personaMD = text;
            return c;
        },
        [this] {
            editingPersona_ = false;
            Q_EMIT personaEditChanged();
        });
}

// A name that is not a permission profile is ignored and nothing is written.
void ProfileModel::setPermissionProfile(const QString& value) {
    auto level = fromString<PermissionProfile>(value.toStdString());
    if (!level) return;
    edit([level = *level](const Employee&) {
        EmployeeChange c;
        c.permissionProfile = level;
        return c;
    });
}

void ProfileModel::toggle(const QString& field) {
    // Each flip negates the value in the record it is given, not the one on screen. Two quick
    // presses therefore go from off to on and back to off, even if the page has not yet shown the
    // first.
    std::function<EmployeeChange(const Employee&)> flip;
    if (field == QLatin1String("approvals")) {
        flip = [](const Employee& s) {
            EmployeeChange c;
            c.approvalRoute = s.approvalRoute == ApprovalRoute::manager ? ApprovalRoute::human : ApprovalRoute::manager;
            return c;
        };
    } else if (field == QLatin1String("canHire")) {
        flip = [](const Employee& s) {
            EmployeeChange c;
            c.canHire = !s.canHire;
            return c;
        };
    } else if (field == QLatin1String("directLine")) {
        flip = [](const Employee& s) {
            EmployeeChange c;
            c.directLineToCEO = !s.directLineToCEO;
            return c;
        };
    } else {
        return;
    }
    edit(std::move(flip));
}

void ProfileModel::reparent(const QString& managerId) {
    if (!employee_) return;
    // An empty id becomes none, which means no manager: the employee then reports to the CEO.
    std::optional<std::string> manager;
    if (!managerId.isEmpty()) manager = managerId.toStdString();
    actOnService([id = employeeId_, manager](OfficeService& s) { s.reparent(id, manager, Caller::human()); },
                 [this] { Q_EMIT writeSettled(); });
}

void ProfileModel::setDepartment(const QString& departmentId) {
    if (!employee_) return;
    std::optional<std::string> department;
    if (!departmentId.isEmpty()) department = departmentId.toStdString();
    // Picking the department already in force writes nothing. Two nones are equal as well, so
    // choosing no department for an employee without one also ends here.
    if (department == employee_->departmentId) return;
    actOnService([id = employeeId_, department](OfficeService& s) { s.assignDepartment(Caller::human(), id, department); },
                 [this] { Q_EMIT writeSettled(); });
}

void ProfileModel::openEmployee(const QString& id) {
    if (model_ && !id.isEmpty()) model_->navigation().navigate(Route::employee(id.toStdString()));
}

void ProfileModel::hireReport() {
    if (model_ && employee_) model_->hireFlow().begin(std::nullopt, employee_->id);
}

void ProfileModel::changeApps(const std::set<std::string>& before, const std::set<std::string>& after) {
    changeGrants(false, before, after);
}

void ProfileModel::changeLogins(const std::set<std::string>& before, const std::set<std::string>& after) {
    changeGrants(true, before, after);
}

// Without a single login in the vault there would be nothing to grant, so the section is hidden.
bool ProfileModel::showLogins() const { return model_ && !model_->pages().vault().items().empty(); }

// Any key state but ok hides the apps.
bool ProfileModel::showApps() const { return model_ && model_->pages().apps().keyState() == AppsCenter::KeyState::ok; }

QStringList ProfileModel::grantedApps() const {
    QStringList out;
    if (!model_ || employeeId_.empty()) return out;
    for (const auto& slug : model_->pages().apps().apps(employeeId_)) out << QString::fromStdString(slug);
    return out;
}

QString ProfileModel::appsCaption() const {
    return firstName() +
           QStringLiteral(" uses these as you. Reading is immediate; sending or changing anything asks you first.");
}

// The selection is the whole set wanted, not a list of changes: an app granted now and missing
// from it is revoked. The present grants are read here, at the moment of the change.
void ProfileModel::setApps(const QStringList& selection) {
    if (!model_ || employeeId_.empty()) return;
    std::set<std::string> after;
    for (const auto& slug : selection) after.insert(slug.toStdString());
    changeApps(model_->pages().apps().apps(employeeId_), after);
}

QStringList ProfileModel::grantedLogins() const {
    QStringList out;
    if (!model_ || employeeId_.empty()) return out;
    for (const auto& id : model_->pages().vault().logins(employeeId_)) out << QString::fromStdString(id);
    return out;
}

QString ProfileModel::loginsCaption() const {
    return QStringLiteral("Didid signs ") + firstName() +
           QStringLiteral(" in with these in their browser. They never see the passwords.");
}

// As with setApps, a login left out of the selection is revoked.
void ProfileModel::setLogins(const QStringList& selection) {
    if (!model_ || employeeId_.empty()) return;
    std::set<std::string> after;
    for (const auto& id : selection) after.insert(id.toStdString());
    changeLogins(model_->pages().vault().logins(employeeId_), after);
}

void ProfileModel::changeGrants(bool logins, const std::set<std::string>& before, const std::set<std::string>& after) {
    if (!office() || employeeId_.empty()) return;
    // Reduces the two sets to their differences. Going from {a, b} to {b, c} grants c, revokes a
    // and leaves b alone, without a write for it.
    auto changes = profile::grantChanges(before, after);
    // Holds the employee's id by value, so the writes concern the employee chosen when the change
    // was made, even if the page moves on to another.
    auto set = [logins, id = employeeId_](OfficeService& s, const std::string& what, bool allowed) {
        if (logins)
            s.setVaultItem(what, id, allowed);
        else
            s.setApp(what, id, allowed);
    };
    // Each change goes alone, so one refusal neither stops the rest nor goes untold: a
    // revoke that failed leaves the access in place.
    auto one = [this, set, logins](std::string what, bool allowed) {
        actOnService([set, what, allowed](OfficeService& s) { set(s, what, allowed); },
                     [this, logins, what, allowed] {
                         // A revoked login leaves the employee's browser signed out of its sites.
                         if (!logins || allowed || !model_) return;
                         // Runs once the revoke is stored, so a refused one does not sign the
                         // browser out. The sites come from the vault's own item; if it is no
                         // longer there, no sign-out is asked for.
                         if (const VaultItem* login = model_->pages().vault().item(what))
                             model_->pages().vault().signOut(employeeId_, login->sites);
                     });
    };
    for (const auto& a : changes.added) one(a, true);
    for (const auto& r : changes.removed) one(r, false);
}

// Takes one of three ways: a session that is not a chat clears the chosen chat tab, a chat still
// in use is selected at once, and a retired chat is reopened first. An id that is not among the
// loaded sessions does nothing.
void ProfileModel::openConversation(const QString& sessionId) {
    if (!model_ || !employee_) return;
    const std::string id = sessionId.toStdString();
    // Points into sessions_, which the next delivery may replace, so the callbacks below capture
    // copies of the ids and not this pointer.
    const SessionRecord* row = nullptr;
    for (const auto& s : sessions_)
        if (s.id == id) row = &s;
    if (!row) return;
    if (row->scope != SessionScope::chat) {
        model_->clearChatTab(employee_->id);
        return;
    }
    if (row->state != SessionState::retired) {
        model_->setChatTab(employee_->id, id);
        return;
    }
    // The chat is selected whether or not it could be reopened.
    auto select = [this, employee = employee_->id, id] {
        if (model_) model_->setChatTab(employee, id);
    };
    auto page = anchor();
    actOnService(
        [id, page, select](OfficeService& s) {
            // On failure the selection is posted from here, because the success callback will not
            // run; the rethrow then passes the error on.
            try {
                s.reopenSession(id);
            } catch (...) {
                page->post(select);
                throw;
            }
        },
        select);
}

void ProfileModel::startFreshConversation() {
    if (!office() || !employee_) return;
    act(office()->resetConversation(employee_->id));
}

// Does nothing for an employee without a workspace path.
void ProfileModel::revealWorkspace() {
    if (employee_ && !employee_->workspacePath.empty()) revealInFileManager(qText(employee_->workspacePath));
}

// Passes the request to the shared conversation actions; the page does not change its own record.
void ProfileModel::fire() {
    if (model_ && employee_) model_->conversations().fire(employee_->id);
}

} // namespace didid
