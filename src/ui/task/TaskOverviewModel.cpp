/*
 * Serves one task's page from the snapshot and writes the CEO's edits back. Getters look the task
 * up by id on each call, while drafts and running flags live in the model. A snapshot or id change
 * runs refresh(), which rebuilds the subtask list and then has QML read the rest again. Edits go
 * through update(), and their completions decide by the outcome whether typed text is kept. The
 * description, the review and the comment each have a running flag, which holds back a second
 * write of the same kind but not of the others.
 */
#include "ui/task/TaskOverviewModel.h"

#include "agent/office/OfficeService.h"
#include "ui/app/AppModel.h"
#include "ui/model/OfficeContext.h"
#include "ui/model/Text.h"
#include "ui/views/MarkdownModel.h"
#include "ui/views/ViewValues.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace didid {

namespace {

// A person's name as the page shows it: the snapshot's, a former employee's once read.
QString overviewName(AppModel& model, const std::optional<std::string>& id) {
    // An empty id means the CEO here. Callers for whom it means "nobody assigned" must test for
    // that first, as reviewSentence() and commentPlaceholder() do.
    if (!id) return QStringLiteral("the CEO");
    if (const Employee* e = model.snap().employee(id)) return qText(e->name);
    if (auto known = model.directory().knownName(*id)) return qText(*known);
    // The callback is empty because the answer is not used here: the directory's changed signal,
    // connected in start(), sends taskChanged, and the getters then ask again and find the known
    // name. Until then the general wording stands in.
    model.directory().name(id, [](std::string) {});
    return QStringLiteral("Former employee");
}

} // namespace

// The list is made once and lives as long as the model, as the CONSTANT subtasks property needs;
// refresh() only replaces its items.
TaskOverviewModel::TaskOverviewModel(QObject* parent) : AppBound(nullptr, nullptr, parent), subtasks_(makeTaskLinkList(this)) {}

TaskOverviewModel::TaskOverviewModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent),
      subtasks_(makeTaskLinkList(this)) {
    start();
}

void TaskOverviewModel::start() {
    if (!model_) return;
    model_->onSnap(snap_part::tasks | snap_part::people, this, [this] { refresh(); });
    // Only taskChanged is needed, not refresh(): the subtask lines take their names from the
    // snapshot, never from the directory.
    connect(&model_->directory(), &WorkspaceDirectory::changed, this, &TaskOverviewModel::taskChanged);
}

void TaskOverviewModel::setTaskId(const QString& id) {
    if (id.toStdString() == taskId_) return;
    taskId_ = id.toStdString();
    Q_EMIT taskIdChanged();
    refresh();
}

void TaskOverviewModel::refresh() {
    // These point into the snapshot and are used up before this call returns.
    std::vector<const WorkTask*> children;
    if (model_ && !taskId_.empty())
        for (const WorkTask& t : model_->snap().tasks)
            if (t.parentTaskId == taskId_) children.push_back(&t);
    std::sort(children.begin(), children.end(), [](const auto* a, const auto* b) { return a->number < b->number; });
    std::vector<TaskLink> lines;
    for (const WorkTask* t : children) lines.push_back(TaskLink::of(*t, model_->snap()));
    // Set before the signals, because hasSubtasks and subtaskCount read this list when taskChanged
    // arrives. Without a model or an id the list becomes empty.
    subtasks_->setItems(std::move(lines));
    Q_EMIT taskChanged();
    Q_EMIT reviewChanged();
}

const WorkTask* TaskOverviewModel::task() const {
    if (!model_ || taskId_.empty()) return nullptr;
    return model_->snap().task(taskId_);
}

QString TaskOverviewModel::title() const {
    const WorkTask* t = task();
    return t ? qText(t->title) : QString();
}

QString TaskOverviewModel::blockedHtml() const {
    const WorkTask* t = task();
    // A reason still stored on a task that is no longer blocked is not shown.
    if (!t || t->status != TaskStatus::blocked || !t->blockedReason) return {};
    QString reason = qText(*t->blockedReason).trimmed();
    if (reason.isEmpty()) return {};
    InlineStyle style;
    style.size = 13;
    style.dark = dark_;
    style.primaryRgb = dark_ ? QStringLiteral("255,255,255") : QStringLiteral("0,0,0");
    style.webImages = false;
    // Agent text: escaped, and links keep only safe addresses.
    return MarkdownModel::inlineHtml(QStringLiteral("Blocked \u2014 ") + reason, style);
}

bool TaskOverviewModel::showsResult() const {
    const WorkTask* t = task();
    return t && t->resultMD && !t->resultMD->empty();
}

QString TaskOverviewModel::result() const {
    const WorkTask* t = task();
    return t && t->resultMD ? qText(*t->resultMD) : QString();
}

QString TaskOverviewModel::completedText() const {
    const WorkTask* t = task();
    if (!t || !t->completedAt) return {};
    QDateTime at = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(t->completedAt->time_since_epoch()).count());
    QLocale locale(QString::fromStdString(userLocale()));
    // The date has a fixed pattern with the locale's month names, the time the locale's short
    // form. In US English this reads like "Mar 4, 2025, 2:05 PM", in local time.
    return locale.toString(at.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           locale.toString(at.time(), QLocale::ShortFormat);
}

bool TaskOverviewModel::inReview() const {
    const WorkTask* t = task();
    return t && t->status == TaskStatus::inReview;
}

QString TaskOverviewModel::reviewSentence() const {
    const WorkTask* t = task();
    if (!t || !model_) return {};
    QString name = t->assigneeId ? overviewName(*model_, t->assigneeId) : QStringLiteral("The assignee");
    return name + QStringLiteral(" marked this ready. Approve it, or send it back with a note.");
}

bool TaskOverviewModel::hasContract() const {
    const WorkTask* t = task();
    return t && t->contract.has_value();
}

QVariantList TaskOverviewModel::contractRows() const {
    const WorkTask* t = task();
    if (!t || !t->contract) return {};
    const TaskContract& c = *t->contract;
    // Holds pointers into the task's contract, so the texts are copied into the maps below before
    // returning.
    const std::pair<const char*, const std::string*> rows[] = {
        {"Objective", &c.objective}, {"Output", &c.output}, {"Tools", &c.tools}, {"Boundaries", &c.boundaries}};
    QVariantList out;
    // The divider is off for the first row and on for the other three, so it falls between rows
    // and not above Objective.
    for (size_t i = 0; i < 4; ++i)
        out << QVariantMap{{"label", QString::fromLatin1(rows[i].first)},
                           {"value", qText(*rows[i].second)},
                           {"divider", i > 0}};
    return out;
}

QString TaskOverviewModel::description() const {
    const WorkTask* t = task();
    return t ? qText(t->descriptionMD) : QString();
}

// Text made only of spaces or line breaks counts as no description.
bool TaskOverviewModel::hasDescription() const { return !description().trimmed().isEmpty(); }

QString TaskOverviewModel::subtaskCount() const {
    // Counts the lines already built by refresh(), by the raw status and not by its label. Two
    // finished out of five give "2 of 5 done".
    const auto& lines = subtasks_->items();
    auto done = std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.status == QLatin1String("done"); });
    return QString::number(done) + QStringLiteral(" of ") + QString::number(lines.size()) + QStringLiteral(" done");
}

QString TaskOverviewModel::commentPlaceholder() const {
    const WorkTask* t = task();
    QString name = t && t->assigneeId && model_ ? overviewName(*model_, t->assigneeId) : QStringLiteral("the team");
    return QStringLiteral("Leave a comment for ") + name + QStringLiteral("\u2026");
}

void TaskOverviewModel::setDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    // The colours are written into the blocked line's HTML, so a change of theme has to make QML
    // read it again.
    Q_EMIT taskChanged();
}

// ---- Edits

void TaskOverviewModel::update(std::function<void(OfficeService&, const WorkTask&)> work,
                               std::function<void(bool)> done) {
    const WorkTask* t = task();
    if (!t || !office()) return;
    // The work gets its own copy of the task, since the snapshot may move on before it runs. That
    // copy can be older than the stored task, so each edit sends only the field it changes.
    actOnService([task = *t, work = std::move(work)](OfficeService& s) { work(s, task); }, {},
                 std::move(done));
}

void TaskOverviewModel::beginTitle() {
    const WorkTask* t = task();
    if (!t) return;
    titleDraft_ = qText(t->title);
    editingTitle_ = true;
    Q_EMIT titleEditChanged();
}

void TaskOverviewModel::setTitleDraft(const QString& text) {
    // A field that writes back the text it was just given stops here and does not signal again.
    if (text == titleDraft_) return;
    titleDraft_ = text;
    Q_EMIT titleEditChanged();
}

void TaskOverviewModel::cancelTitle() {
    if (!editingTitle_) return;
    editingTitle_ = false;
    Q_EMIT titleEditChanged();
}

void TaskOverviewModel::saveTitle() {
    // The loss of focus after Return or Escape finds the edit closed already.
    if (!editingTitle_) return;
    // Closed before the signal: hiding the field can take its focus and call saveTitle() again,
    // and that call must find the edit over, or the title would be written twice.
    editingTitle_ = false;
    Q_EMIT titleEditChanged();
    const WorkTask* t = task();
    QString typed = titleDraft_;
    QString trimmed = typed.trimmed();
    // Typing "  Plan " over a stored "Plan" ends the edit without a write, and so does a blank
    // draft.
    if (!t || trimmed.isEmpty() || trimmed.toStdString() == t->title) return;
    update(
        [title = trimmed.toStdString()](OfficeService& s, const WorkTask& task) {
            TaskUpdate change;
            change.title = title;
            change.company = task.companyId;
            s.updateTask(Caller::human(), task.id, change);
        },
        [this, typed](bool ok) {
            // A refused rename opens the field again with what was typed.
            if (ok || editingTitle_) return;
            // Reached only when no newer edit is open, so a rename begun in the meantime keeps its
            // own draft.
            titleDraft_ = typed;
            editingTitle_ = true;
            Q_EMIT titleEditChanged();
        });
}

void TaskOverviewModel::beginEditDescription() {
    const WorkTask* t = task();
    if (!t || editingDescription_) return;
    // The base stays fixed for the whole edit. descriptionEdited compares the draft with it, and
    // saveDescription() compares the stored text with it to notice a change made by someone else.
    descriptionBase_ = qText(t->descriptionMD);
    descriptionDraft_ = descriptionBase_;
    descriptionConflict_ = false;
    editingDescription_ = true;
    Q_EMIT descriptionEditChanged();
}

void TaskOverviewModel::setDescriptionDraft(const QString& text) {
    if (text == descriptionDraft_) return;
    descriptionDraft_ = text;
    Q_EMIT descriptionEditChanged();
}

void TaskOverviewModel::cancelDescription() {
    // Refused while a save runs, because a failed save needs the editor still open with its draft.
    if (!editingDescription_ || savingDescription_) return;
    editingDescription_ = false;
    descriptionConflict_ = false;
    Q_EMIT descriptionEditChanged();
}

void TaskOverviewModel::dismissConflict() {
    if (!descriptionConflict_) return;
    // The base is left as it was, so the next plain save raises the question again while the
    // stored text still differs.
    descriptionConflict_ = false;
    Q_EMIT descriptionEditChanged();
}

void TaskOverviewModel::setSavingDescription(bool on) {
    if (on == savingDescription_) return;
    savingDescription_ = on;
    Q_EMIT descriptionEditChanged();
}

void TaskOverviewModel::saveDescription(bool overwrite) {
    const WorkTask* t = task();
    // Example: the edit began on "A" and an agent has since stored "C". A plain save stops with
    // the conflict raised and writes nothing. With overwrite it goes ahead and names "C", not "A",
    // as the text being replaced.
    if (!t || !editingDescription_ || savingDescription_) return;
    // Someone else (an agent) changed the text since the edit began: ask before replacing it.
    if (!overwrite && qText(t->descriptionMD) != descriptionBase_) {
        descriptionConflict_ = true;
        Q_EMIT descriptionEditChanged();
        return;
    }
    descriptionConflict_ = false;
    // The flag was false by the check above, so this does signal, and the same signal carries the
    // cleared conflict.
    setSavingDescription(true);
    QString sent = descriptionDraft_;
    // Checked again inside the write: an agent may change the text between this look and it.
    // Overwriting replaces the text the CEO was told of, not one that came after it.
    std::optional<std::string> was = overwrite ? t->descriptionMD : descriptionBase_.toStdString();
    update(
        [text = sent.toStdString(), was](OfficeService& s, const WorkTask& task) {
            TaskUpdate change;
            change.description = text;
            change.descriptionWas = was;
            change.company = task.companyId;
            s.updateTask(Caller::human(), task.id, change);
        },
        [this](bool ok) {
            // Cleared on either outcome, before the result is looked at, so a refused save can be
            // tried again.
            setSavingDescription(false);
            // A refused save keeps the editor open with the draft, for another try.
            if (!ok) return;
            editingDescription_ = false;
            Q_EMIT descriptionEditChanged();
        });
}

void TaskOverviewModel::setFeedback(const QString& text) {
    if (text == feedback_) return;
    feedback_ = text;
    Q_EMIT reviewChanged();
}

void TaskOverviewModel::submitReview(bool approve) {
    const WorkTask* t = task();
    if (!t || reviewing_) return;
    QString trimmed = feedback_.trimmed();
    // Sending back needs a note; approving does not, and a blank note becomes the standard
    // sentence below.
    if (!approve && trimmed.isEmpty()) return;
    std::string text = trimmed.isEmpty() ? std::string("Looks good.") : trimmed.toStdString();
    reviewing_ = true;
    Q_EMIT reviewChanged();
    // Kept untrimmed, because the completion compares it with the field. With " ok " typed, "ok"
    // is sent, but only " ok " matches the field and lets it be cleared.
    QString sent = feedback_;
    update([approve, text](OfficeService& s, const WorkTask& task) { s.review(Caller::human(), task.id, approve, text); },
           [this, sent](bool ok) {
               reviewing_ = false;
               // What was typed meanwhile stays; a refused review keeps the text.
               if (ok && feedback_ == sent) feedback_.clear();
               Q_EMIT reviewChanged();
           });
}

void TaskOverviewModel::setComment(const QString& text) {
    if (text == comment_) return;
    comment_ = text;
    Q_EMIT commentChanged();
}

void TaskOverviewModel::sendComment() {
    const WorkTask* t = task();
    QString trimmed = comment_.trimmed();
    if (!t || sendingComment_ || trimmed.isEmpty()) return;
    // Set and signalled before the write starts, so canComment is false at once and a second press
    // returns above.
    sendingComment_ = true;
    Q_EMIT commentChanged();
    QString sent = comment_;
    update(
        [body = trimmed.toStdString()](OfficeService& s, const WorkTask& task) {
            s.comment(Caller::human(), task.id, body, task.companyId);
        },
        [this, sent](bool ok) {
            sendingComment_ = false;
            // Cleared only when the comment was accepted and the field still holds the text that
            // was sent; anything typed during the write stays.
            if (ok && comment_ == sent) comment_.clear();
            Q_EMIT commentChanged();
        });
}

void TaskOverviewModel::openSubtask(const QString& id) {
    // Navigation is left to the app model; this model's own task id does not change here.
    if (model_ && !id.isEmpty()) model_->showTask(id.toStdString());
}

} // namespace didid
