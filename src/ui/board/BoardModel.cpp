/*
 * Turns the company snapshot into the board's columns and cards, and carries the user's drops back
 * to the office. Snapshot changes, a project switch and the filter setters all end in rebuild(),
 * which picks the tasks in view, has BoardRules filter them and make their cards, and fills one
 * keyed list per status before the column rows that point at those lists. Snapshot and project
 * changes are gathered through the event loop, while a filter change rebuilds at once. Drops pass
 * through a queue that stores one move at a time; a drop itself leaves the lists alone, as only a
 * rebuild changes them.
 */
#include "ui/board/BoardModel.h"

#include "agent/office/OfficeService.h"
#include "ui/app/AppModel.h"
#include "ui/app/Navigation.h"
#include "ui/board/QuickAdd.h"
#include "ui/model/OfficeContext.h"
#include "ui/shared/TasksGroups.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/model/QtValues.h"
#include "ui/views/ViewValues.h"

#include <chrono>

namespace didid {

namespace {

using BoardCard = BoardRules::Card;

// The task id is the row key, so it has to be unique within one list. QML looks the roles up by
// these strings, so a role renamed here must be renamed in the delegates too.
KeyedListModel<BoardCard>* boardCardList(QObject* parent) {
    using Role = KeyedListModel<BoardCard>::Role;
    using C = BoardCard;
    return new KeyedListModel<C>(
        [](const C& c) { return QString::fromStdString(c.id); },
        std::vector<Role>{
            {"taskId", [](const C& c) { return QVariant(QString::fromStdString(c.id)); }},
            {"taskKey", [](const C& c) { return QVariant(c.key); }},
            {"title", [](const C& c) { return QVariant(c.title); }},
            {"priority", [](const C& c) { return QVariant(c.priority); }},
            {"labels", [](const C& c) { return QVariant(c.labels); }},
            {"assigneeId", [](const C& c) { return QVariant(c.assigneeId); }},
            {"assigneeName", [](const C& c) { return QVariant(c.assigneeName); }},
            {"status", [](const C& c) { return QVariant(c.status); }},
            {"needsYou", [](const C& c) { return QVariant(c.needsYou); }},
            {"blockedReason", [](const C& c) { return QVariant(c.blockedReason); }},
            {"coding", [](const C& c) { return QVariant(c.coding); }},
            {"hasPr", [](const C& c) { return QVariant(c.hasPr); }},
            {"progressDone", [](const C& c) { return QVariant(c.progressDone); }},
            {"progressTotal", [](const C& c) { return QVariant(c.progressTotal); }},
            {"dueText", [](const C& c) { return QVariant(c.dueText); }},
            {"overdue", [](const C& c) { return QVariant(c.overdue); }},
            {"dueTip", [](const C& c) { return QVariant(c.dueTip); }},
            {"assigneeAvatar", [](const C& c) { return QVariant(c.assigneeAvatar); }},
            {"accessibleName", [](const C& c) { return QVariant(c.accessibleName); }},
        },
        parent);
}

// Keyed by the status text, so a column keeps its identity while its count changes. The `cards`
// role hands out the inner list as a QObject pointer, which lets QML use it as the model of a
// nested view.
KeyedListModel<BoardModel::Column>* boardColumnList(QObject* parent) {
    using C = BoardModel::Column;
    using Role = KeyedListModel<C>::Role;
    return new KeyedListModel<C>(
        [](const C& c) { return c.status; },
        std::vector<Role>{
            {"status", [](const C& c) { return QVariant(c.status); }},
            {"label", [](const C& c) { return QVariant(c.label); }},
            {"count", [](const C& c) { return QVariant(c.count); }},
            {"canAdd", [](const C& c) { return QVariant(c.canAdd); }},
            {"cards", [](const C& c) { return QVariant::fromValue(static_cast<QObject*>(c.cards)); }},
        },
        parent);
}

// Gives nothing for a text that names no status. cardsOf(), beginQuickAdd() and move() rely on
// this to refuse such a text before it is used as an array index or stored.
std::optional<TaskStatus> boardStatus(const QString& s) {
    return fromString<TaskStatus>(s.toStdString());
}

} // namespace

// There is no model yet, so start() is not called here. The lists are made all the same, because
// `columns` is a constant property and cards() dereferences its list without a check.
BoardModel::BoardModel(QObject* parent) : AppBound(nullptr, nullptr, parent), columns_(boardColumnList(this)) {
    for (auto& list : cards_) list = boardCardList(this);
}

BoardModel::BoardModel(AppModel* model, QObject* parent)
    : BoardModel(model, model ? model->office() : nullptr, parent) {}

BoardModel::BoardModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), columns_(boardColumnList(this)) {
    // The lists must be there before start(), which fills them right away. Called from a
    // constructor, start() is the one of this class, even if a derived class overrides it.
    for (auto& list : cards_) list = boardCardList(this);
    start();
}

void BoardModel::start() {
    if (model_) {
        // Not the employees' live status: the board shows none of it.
        namespace P = snap_part;
        // The mask has to name each snapshot part that rebuild() and rebuildChoices() read; with
        // one left out, the board would stay as it was when just that part changes. The inbox is
        // here for the "needs you" mark, the routines for their count.
        model_->onSnap(P::projects | P::people | P::departments | P::tasks | P::inbox | P::routines, this,
                       [this] { rebuildSoon(); });
        // Another project changes which tasks are in view without any change to the snapshot, so
        // it needs its own trigger.
        connect(model_, &AppModel::selectedProjectIdChanged, this, [this] { rebuildSoon(); });
        // A quick add left open while the CEO was elsewhere is open again.
        if (auto kept = keptQuickAdd(*model_); kept && boardStatus(kept->status)) composingIn_ = kept->status;
    }
    // The first build runs directly and not through rebuildSoon(), so the lists and counts are
    // filled when start() returns.
    rebuildChoices();
    rebuild();
}

// Deliveries that wait behind a long frame arrive together: the board follows the last once.
void BoardModel::rebuildSoon() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    // With `this` as the context object, Qt discards the queued call if the board is destroyed
    // before the event loop reaches it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the work: a change reported while the rebuild runs then queues
            // another pass instead of being swallowed by the flag.
            rebuildQueued_ = false;
            rebuildChoices();
            rebuild();
        },
        Qt::QueuedConnection);
}

// ---- Filters

void BoardModel::setSearch(const QString& text) {
    if (text == filters_.search) return;
    filters_.search = text;
    Q_EMIT filtersChanged();
    rebuild();
}

QString BoardModel::departmentId() const { return filters_.departmentId ? qText(*filters_.departmentId) : QString(); }

void BoardModel::setDepartmentId(const QString& id) {
    std::optional<std::string> next;
    if (!id.isEmpty()) next = id.toStdString();
    if (next == filters_.departmentId) return;
    filters_.departmentId = next;
    Q_EMIT filtersChanged();
    Q_EMIT titlesChanged();
    rebuild();
}

QString BoardModel::assignee() const {
    using K = BoardRules::AssigneeFilter::Kind;
    switch (filters_.assignee.kind) {
    case K::anyone: return QStringLiteral("anyone");
    case K::unassigned: return QStringLiteral("unassigned");
    case K::employee: return QStringLiteral("employee:") + qText(filters_.assignee.employeeId);
    }
    return {};
}

// The prefix "employee:" is 9 characters long, so "employee:e7" gives the id "e7". A bare
// "employee:" or an unknown text falls through to the default filter, the same one clearFilters()
// sets.
void BoardModel::setAssignee(const QString& value) {
    using K = BoardRules::AssigneeFilter::Kind;
    BoardRules::AssigneeFilter next;
    if (value == QStringLiteral("unassigned")) next.kind = K::unassigned;
    else if (value.startsWith(QStringLiteral("employee:")) && value.size() > 9) {
        next.kind = K::employee;
        next.employeeId = value.mid(9).toStdString();
    }
    if (next == filters_.assignee) return;
    filters_.assignee = next;
    Q_EMIT filtersChanged();
    Q_EMIT titlesChanged();
    rebuild();
}

QString BoardModel::label() const { return filters_.label ? qText(*filters_.label) : QString(); }

void BoardModel::setLabel(const QString& label) {
    std::optional<std::string> next;
    if (!label.isEmpty()) next = label.toStdString();
    if (next == filters_.label) return;
    filters_.label = next;
    Q_EMIT filtersChanged();
    rebuild();
}

void BoardModel::setShowCancelled(bool on) {
    if (on == showCancelled_) return;
    showCancelled_ = on;
    Q_EMIT filtersChanged();
    rebuild();
}

// The name is looked up on each read, so it follows a rename. If the department has gone, the
// generic word is shown, but the filter keeps its id and still narrows the board.
QString BoardModel::departmentTitle() const {
    const Department* d = model_ ? model_->snap().department(filters_.departmentId) : nullptr;
    return d ? qText(d->name) : QStringLiteral("Department");
}

QString BoardModel::assigneeTitle() const {
    using K = BoardRules::AssigneeFilter::Kind;
    if (filters_.assignee.kind == K::unassigned) return QStringLiteral("Unassigned");
    if (filters_.assignee.kind == K::employee && model_)
        if (const Employee* e = model_->snap().employee(filters_.assignee.employeeId)) return qText(e->name);
    return QStringLiteral("Assignee");
}

QString BoardModel::labelTitle() const { return filters_.label ? qText(*filters_.label) : QStringLiteral("Label"); }

QString BoardModel::compactTitle() const {
    int n = filterCount();
    return n == 0 ? QStringLiteral("Filter") : QStringLiteral("Filters · ") + QString::number(n);
}

void BoardModel::clearFilters() {
    // The search is not part of the count, so with nothing but a search typed this does nothing.
    if (filterCount() == 0) return;
    filters_.departmentId.reset();
    filters_.assignee = {};
    filters_.label.reset();
    Q_EMIT filtersChanged();
    Q_EMIT titlesChanged();
    rebuild();
}

// ---- Building

void BoardModel::rebuildChoices() {
    QVariantList departments, employees;
    if (model_) {
        for (const auto& d : model_->snap().departments)
            departments.push_back(QVariantMap{{"id", qText(d.id)}, {"name", qText(d.name)}, {"icon", qText(d.icon)}});
        for (const auto& e : model_->snap().employees)
            employees.push_back(QVariantMap{{"id", qText(e.id)}, {"name", qText(e.name)}});
    }
    // Compared first, so that a snapshot change which leaves the names alone does not make QML
    // build its pickers again. The label choices share this signal but are worked out in
    // rebuild(), as they depend on the tasks in view.
    if (departments != departments_ || employees != employees_) {
        departments_ = std::move(departments);
        employees_ = std::move(employees);
        Q_EMIT choicesChanged();
    }
    // A chosen department or employee may have been renamed or gone.
    Q_EMIT titlesChanged();
}

// The enum value is the index. A new status therefore needs a larger `cards_` and a larger `shown`
// in rebuild(), both of which have 7 slots.
const std::vector<BoardRules::Card>& BoardModel::cards(TaskStatus status) const {
    return cards_[static_cast<size_t>(status)]->items();
}

KeyedListBase* BoardModel::cardsOf(const QString& status) const {
    auto s = boardStatus(status);
    return s ? cards_[static_cast<size_t>(*s)] : nullptr;
}

// Works without a model too: the task list is then empty, and the columns are still listed, with
// no cards and a count of 0.
void BoardModel::rebuild() {
    ++rebuilds_;
    std::vector<const WorkTask*> tasks;
    const CompanySnapshot* snap = model_ ? &model_->snap() : nullptr;
    if (snap) tasks = TasksGroups::inView(*snap, model_->currentProject());

    // Taken from all tasks in view, before the filters, so a parent's progress also counts
    // subtasks that the filters hide.
    auto progress = BoardRules::progress(tasks);
    auto needs = snap ? BoardRules::needsHuman(snap->openInbox) : std::unordered_set<std::string>{};
    // Read once, so that all cards of one pass are judged overdue against the same moment.
    auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    auto locale = userLocale();
    std::array<std::vector<BoardRules::Card>, 7> shown;
    std::unordered_map<std::string, MadeCard> made;
    // Each assignee's name and avatar, made once for all their tasks.
    struct Assignee {
        QString name;
        QVariantMap avatar;
    };
    std::unordered_map<std::string, std::optional<Assignee>> assignees;
    int open = 0;
    for (const WorkTask* t : tasks) {
        // Counted before the filter test: the subtitle tells the open tasks of the whole view, not
        // just the cards shown.
        if (isOpen(t->status)) ++open;
        if (!BoardRules::matches(*t, filters_)) continue;
        std::optional<QString> name;
        QVariantMap avatar;
        if (t->assigneeId) {
            // An entry is made even when the employee is not found. It then stays empty, which
            // spares the lookup for that id's other tasks and leaves their cards without a name.
            auto [it, fresh] = assignees.try_emplace(*t->assigneeId);
            if (fresh)
                if (const Employee* e = snap->employee(t->assigneeId)) it->second = Assignee{qText(e->name), avatarMap(e->avatar)};
            if (it->second) {
                name = it->second->name;
                avatar = it->second->avatar;
            }
        }
        std::optional<BoardRules::Progress> p;
        if (auto found = progress.find(t->id); found != progress.end()) p = found->second;
        bool needsYou = needs.count(t->id) > 0;
        auto inputs = BoardRules::cardInputs(*t, name, p, needsYou, locale, avatar);
        auto kept = made_.find(t->id);
        // A card is kept from the last pass while its inputs are equal. One with a due date is
        // made again each time, because whether it is overdue depends on the clock, which the
        // inputs do not hold.
        if (kept == made_.end() || t->dueAt || !(kept->second.inputs == inputs)) {
            ++cardsMade_;
            MadeCard fresh{std::move(inputs), BoardRules::card(*t, name, p, needsYou, now, locale, avatar)};
            kept = made_.insert_or_assign(t->id, std::move(fresh)).first;
        }
        // The card is copied out before the next line, since extract() takes the node from `made_`
        // and `kept` can no longer be used to reach into that map.
        shown[static_cast<size_t>(t->status)].push_back(kept->second.card);
        made.insert(made_.extract(kept));
    }
    // Nodes not carried over belong to tasks that are gone or filtered out, and they are freed
    // here. A task that comes back after a filter is cleared gets a new card.
    made_ = std::move(made);
    // The card lists come before the columns, because each column's count is read back from its
    // list below. The cancelled list is filled even while its column is not shown.
    for (size_t i = 0; i < shown.size(); ++i) cards_[i]->setItems(std::move(shown[i]));

    std::vector<Column> columns;
    for (TaskStatus s : BoardRules::columns(showCancelled_)) {
        Column c;
        c.status = qText(toString(s));
        c.label = qText(didid::label(s));
        c.count = static_cast<int>(cards(s).size());
        c.canAdd = s == TaskStatus::backlog || s == TaskStatus::todo;
        c.cards = cards_[static_cast<size_t>(s)];
        columns.push_back(c);
    }
    columns_->setItems(std::move(columns));

    int routines = 0;
    // One-shot routines are left out of the count: with two repeating ones and one one-shot, the
    // board shows 2.
    if (snap)
        for (const auto& r : snap->routines)
            if (!r.oneShot) ++routines;
    QStringList labels = BoardRules::allLabels(tasks);
    if (labels != allLabels_) {
        allLabels_ = std::move(labels);
        Q_EMIT choicesChanged();
    }
    bool has = !tasks.empty();
    if (open != openCount_ || routines != routineCount_ || has != hasTasks_) {
        openCount_ = open;
        routineCount_ = routines;
        hasTasks_ = has;
        Q_EMIT countsChanged();
    }
}

// ---- Quick add and drag state

void BoardModel::beginQuickAdd(const QString& status) {
    if (status == composingIn_ || !boardStatus(status)) return;
    // What the card held moves with it to the other column.
    if (model_)
        if (auto kept = keptQuickAdd(*model_)) {
            kept->status = status;
            keepQuickAdd(*model_, *kept);
        }
    // The draft has its new status before the signal goes out, so a quick-add card opened by that
    // signal finds it under the right column.
    composingIn_ = status;
    Q_EMIT composingInChanged();
}

void BoardModel::closeQuickAdd() {
    // Closed by the CEO: what it held goes with it.
    if (model_) forgetQuickAdd(*model_);
    if (composingIn_.isEmpty()) return;
    composingIn_.clear();
    Q_EMIT composingInChanged();
}

void BoardModel::setTargetCard(const QString& id) {
    if (id == targetCard_) return;
    targetCard_ = id;
    Q_EMIT targetChanged();
}

void BoardModel::setTargetColumn(const QString& status) {
    if (status == targetColumn_) return;
    targetColumn_ = status;
    Q_EMIT targetChanged();
}

void BoardModel::leaveCard(const QString& id) {
    // If the drag has already entered card B when the leave of card A arrives, the target is B and
    // stays marked.
    if (targetCard_ == id) setTargetCard(QString());
}

void BoardModel::leaveColumn(const QString& status) {
    if (targetColumn_ == status) setTargetColumn(QString());
}

void BoardModel::setMoving(bool on) {
    if (on == moving_) return;
    moving_ = on;
    Q_EMIT movingChanged();
}

void BoardModel::move(const QString& taskId, const QString& status, const QString& before) {
    bool hadTarget = !targetCard_.isEmpty() || !targetColumn_.isEmpty();
    // Cleared directly and not through the setters, so that one signal covers both fields. This
    // comes before the checks, so a refused drop also removes the highlight.
    targetCard_.clear();
    targetColumn_.clear();
    if (hadTarget) Q_EMIT targetChanged();
    if (!boardStatus(status) || taskId.isEmpty()) return;
    drops_.push_back({taskId, status, before});
    // While a move is being stored, its outcome calls nextDrop(). Calling it here as well would
    // send a second move before the first is done.
    if (!moving_) nextDrop();
}

void BoardModel::nextDrop() {
    while (!drops_.empty()) {
        Drop drop = std::move(drops_.front());
        drops_.pop_front();
        // Without a model or an office the drop is discarded, not kept for later, so the loop
        // still runs to the end and clears `moving`.
        if (!model_ || !office()) continue;
        auto to = boardStatus(drop.status);
        std::optional<std::string> above;
        if (!drop.before.isEmpty()) above = drop.before.toStdString();
        std::string id = drop.taskId.toStdString();
        const CompanySnapshot& snap = model_->snap();
        // The task may have vanished from the snapshot while the drop was waiting, so this is
        // checked now and not in move().
        if (!to || !snap.task(id)) continue;
        // The snapshot may not show the move before yet: the office places the card by
        // `above` when the key no longer fits there.
        auto key = BoardRules::dropKey(TasksGroups::inView(snap, model_->currentProject()), id, *to, above);
        if (!key) continue;
        // Stays true from one stored move to the next, since the outcome enters this function
        // again without clearing it. Three quick drops thus give one change to true and one back
        // to false.
        setMoving(true);
        // The next drop follows either outcome; a failure is told to the CEO.
        actOnService([id, to = *to, key = *key, above](OfficeService& s) { s.moveTask(id, to, key, above); },
                     {}, [this](bool) { nextDrop(); });
        return;
    }
    setMoving(false);
}

void BoardModel::openTask(const QString& taskId) {
    if (model_ && !taskId.isEmpty()) model_->navigation().setOpenTaskId(taskId.toStdString());
}

} // namespace didid
