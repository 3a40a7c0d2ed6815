/*
 * Fills four lists with one employee's tasks (in progress, up next, delegated, done) and creates
 * new tasks for them from a typed title. A new snapshot, another selected project, another
 * employee or the show-all switch each lead to rebuild(), the one place that sets the lists and
 * their counts. Names of assignees who have left the snapshot are looked up in the directory, and
 * an answer brings another rebuild(). create() adds no row itself: it hands a draft to the office
 * service and tidies the quick-add state once that has settled.
 */
#include "ui/employee/TasksTab.h"

#include "agent/office/OfficeService.h"
#include "ui/app/AppModel.h"
#include "ui/model/OfficeContext.h"
#include "ui/model/QtValues.h"
#include "ui/views/ViewValues.h"

#include <QDateTime>

#include <chrono>

namespace didid {

namespace {

KeyedListModel<TasksGroups::Row>* tasksTabRowList(QObject* parent) {
    using R = TasksGroups::Row;
    using Role = KeyedListModel<R>::Role;
    // Rows are keyed by task id, and the list belongs to the parent given here, which deletes it
    // with itself.
    auto* list = new KeyedListModel<R>(
        [](const R& r) { return QString::fromStdString(r.id); },
        std::vector<Role>{
            {"taskId", [](const R& r) { return QVariant(QString::fromStdString(r.id)); }},
            {"key", [](const R& r) { return QVariant(r.key); }},
            {"title", [](const R& r) { return QVariant(r.title); }},
            {"status", [](const R& r) { return QVariant(r.status); }},
            {"statusLabel", [](const R& r) { return QVariant(r.statusLabel); }},
            {"note", [](const R& r) { return QVariant(r.note); }},
            {"dim", [](const R& r) { return QVariant(r.dim); }},
            {"assignee", [](const R& r) { return QVariant(r.assignee); }},
            {"finished", [](const R& r) { return QVariant(r.finishedAt.has_value()); }},
            {"finishedAt",
             [](const R& r) {
                 // An unfinished task gives an invalid date, so views can ask "finished" first.
                 return QVariant(r.finishedAt ? QDateTime::fromMSecsSinceEpoch(toMillis(*r.finishedAt)) : QDateTime());
             }},
            {"due", [](const R& r) { return QVariant(r.due); }},
            {"overdue", [](const R& r) { return QVariant(r.overdue); }},
            {"help", [](const R& r) { return QVariant(r.help); }},
        },
        parent);
    // The roles read the row alone.
    list->setRolesFollowItems(true);
    return list;
}

Timestamp tasksTabNow() {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

} // namespace

// Without a model there is nothing to follow yet, so start() is not called here.
EmployeeTasksModel::EmployeeTasksModel(QObject* parent)
    : AppBound(nullptr, nullptr, parent), inProgress_(tasksTabRowList(this)), upNext_(tasksTabRowList(this)),
      delegated_(tasksTabRowList(this)), done_(tasksTabRowList(this)) {}

EmployeeTasksModel::EmployeeTasksModel(AppModel* model, QObject* parent)
    : EmployeeTasksModel(model, model ? model->office() : nullptr, parent) {}

EmployeeTasksModel::EmployeeTasksModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), inProgress_(tasksTabRowList(this)), upNext_(tasksTabRowList(this)),
      delegated_(tasksTabRowList(this)), done_(tasksTabRowList(this)) {
    // Runs last because rebuild() fills the four lists made above. Inside a constructor the call
    // reaches this class's start(), not one of a derived class.
    start();
}

void EmployeeTasksModel::start() {
    if (!model_) return;
    // The rows name people; none shows anyone's live status.
    model_->onSnap(snap_part::tasks | snap_part::people | snap_part::projects, this, [this] {
        rebuild();
        // The employee's name may have changed with it.
        Q_EMIT employeeChanged();
    });
    // The selected project decides which tasks are in view, and it has its own signal apart from
    // the snapshot's.
    connect(model_, &AppModel::selectedProjectIdChanged, this, &EmployeeTasksModel::rebuild);
}

void EmployeeTasksModel::setEmployeeId(std::string id) {
    if (id == employeeId_) return;
    employeeId_ = std::move(id);
    // The texts built on the first name follow the new id, so they are announced along with the
    // lists.
    Q_EMIT employeeChanged();
    rebuild();
}

QString EmployeeTasksModel::firstName() const {
    const Employee* e = model_ ? model_->snap().employee(employeeId_) : nullptr;
    return e ? qText(e->firstName()) : QString();
}

QString EmployeeTasksModel::placeholder() const {
    return QStringLiteral("What should ") + firstName() + QStringLiteral(" do?");
}

QString EmployeeTasksModel::emptyTitle() const {
    return QStringLiteral("Nothing on ") + firstName() + QStringLiteral("'s plate");
}

QString EmployeeTasksModel::moreLabel() const {
    // The label depends on both the switch and doneMore(), so setShowAllDone() and rebuild() each
    // announce it.
    return showAllDone_ ? QStringLiteral("Show fewer") : QStringLiteral("Show all ") + QString::number(doneMore());
}

// Tries the cheapest source first: the snapshot, the names already answered, what the directory
// knows, and last a request to it. It uses model_ unchecked, so callers must have one, as
// rebuild() makes sure.
QString EmployeeTasksModel::assigneeName(const std::optional<std::string>& id) {
    if (!id) return QStringLiteral("the CEO");
    if (const Employee* e = model_->snap().employee(id)) return qText(e->name);
    if (auto found = formerNames_.find(*id); found != formerNames_.end()) return found->second;
    if (auto known = model_->directory().knownName(*id)) return qText(*known);
    // insert() reports true only the first time, so an id is asked for once however often the
    // lists are rebuilt before the answer.
    if (askedNames_.insert(*id).second) {
        // Answered at once when nothing can be read, else later on this thread.
        model_->directory().name(id, [this, page = anchor(), id = *id](std::string name) {
            // The answer can come after this object is gone; the anchor is held by the callback
            // and must be asked before any member is touched.
            if (!page->alive()) return;
            auto [it, added] = formerNames_.emplace(id, qText(name));
            // An answer given at once arrives inside the rebuild() that asked, so the next one is
            // posted instead of nested in it. "Former employee" is what the row already shows and
            // needs none.
            if (added && name != "Former employee") page->post([this] { rebuild(); });
        });
    }
    return QStringLiteral("Former employee");
}

void EmployeeTasksModel::rebuild() {
    if (!model_) return;
    // The groups point into the snapshot: used here only, while it is the one held.
    const TasksGroups::Groups groups =
        TasksGroups::make(TasksGroups::inView(model_->snap(), model_->currentProject()), employeeId_);
    // Rows of tasks that did not change are the ones made before.
    rowMaker_.begin(tasksTabNow(), userLocale());
    // Makes at most `limit` rows in the group's order. Only the delegated group asks for assignee
    // names.
    auto rows = [&](const std::vector<const WorkTask*>& tasks, bool named, size_t limit) {
        std::vector<TasksGroups::Row> out;
        // The smaller of the two, since `limit` may be the largest size_t, meaning no limit.
        out.reserve(std::min(limit, tasks.size()));
        for (const WorkTask* t : tasks) {
            if (out.size() == limit) break;
            out.push_back(rowMaker_.row(*t, named ? std::optional<QString>(assigneeName(t->assigneeId)) : std::nullopt));
        }
        return out;
    };
    const size_t all = static_cast<size_t>(-1);
    inProgress_->setItems(rows(groups.inProgress, false, all));
    upNext_->setItems(rows(groups.upNext, false, all));
    delegated_->setItems(rows(groups.delegated, true, all));
    // Only the rows are cut to doneLimit; the count below still covers the whole group.
    done_->setItems(rows(groups.done, false, showAllDone_ ? all : TasksGroups::doneLimit));
    rowMaker_.end();

    int open = groups.openCount(), done = groups.doneCount();
    bool nothing = groups.empty();
    if (open != openCount_ || done != doneCount_ || nothing != nothing_) {
        // Taken before the counts are overwritten, so the label is announced only when its number
        // really changed.
        int moreBefore = doneMore();
        openCount_ = open;
        doneCount_ = done;
        nothing_ = nothing;
        Q_EMIT countsChanged();
        if (moreBefore != doneMore()) Q_EMIT moreLabelChanged();
    }
}

void EmployeeTasksModel::setShowAllDone(bool on) {
    if (on == showAllDone_) return;
    showAllDone_ = on;
    Q_EMIT showAllDoneChanged();
    Q_EMIT moreLabelChanged();
    // The done rows were cut to the old limit and have to be made again.
    rebuild();
}

// ---- Quick add

void EmployeeTasksModel::setNewTitle(const QString& text) {
    if (text == newTitle_) return;
    // Read before the text changes, so canAddChanged goes out only when the answer flips, not on
    // each keystroke.
    bool could = canAdd();
    newTitle_ = text;
    Q_EMIT newTitleChanged();
    if (could != canAdd()) Q_EMIT canAddChanged();
}

void EmployeeTasksModel::setComposing(bool on) {
    if (on == composing_) return;
    composing_ = on;
    Q_EMIT composingChanged();
}

void EmployeeTasksModel::setCreating(bool on) {
    if (on == creating_) return;
    bool could = canAdd();
    creating_ = on;
    Q_EMIT creatingChanged();
    if (could != canAdd()) Q_EMIT canAddChanged();
}

void EmployeeTasksModel::compose() { setComposing(true); }

void EmployeeTasksModel::discard() {
    setNewTitle(QString());
    setComposing(false);
}

void EmployeeTasksModel::create() {
    if (!model_ || !office() || !canAdd()) return;
    const Employee* e = model_->snap().employee(employeeId_);
    if (!e) return;
    TaskDraft draft;
    // The draft holds the trimmed title, while `sent` below keeps the raw text so it can be
    // compared with the field.
    draft.title = newTitle_.trimmed().toStdString();
    draft.priority = 2;
    draft.status = TaskStatus::todo;
    draft.assigneeId = e->id;
    if (const Project* p = model_->currentProject()) draft.projectId = p->id;
    // Copied out, as are the ids in the draft: `e` and the project point into a snapshot that may
    // be replaced before the write runs.
    std::optional<std::string> company = e->companyId;
    QString sent = newTitle_;
    // Set before the write is handed over, so a result that comes at once still finds it on and
    // clears it last.
    setCreating(true);
    // A failure keeps the title and is told to the CEO.
    actOnService([company, draft](OfficeService& s) { s.createTask(Caller::human(), company, draft); }, {},
                 [this, sent](bool ok) {
                     if (ok) {
                         // What was typed while the task was stored stays.
                         if (newTitle_ == sent) setNewTitle(QString());
                         Q_EMIT created();
                     }
                     // Reached on success and failure alike; otherwise a failed write would leave
                     // the tab creating for good.
                     setCreating(false);
                 });
}

void EmployeeTasksModel::openTask(const QString& taskId) {
    // Opening is left to the navigation, which is only given the id; an empty id is ignored, so it
    // can't clear the open task.
    if (model_ && !taskId.isEmpty()) model_->navigation().setOpenTaskId(taskId.toStdString());
}

} // namespace didid
