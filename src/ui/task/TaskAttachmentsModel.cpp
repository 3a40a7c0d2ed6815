/*
 * Shows one task's attachments from the snapshot and sends attach and remove writes to the office
 * service. Both writes set busy_ before the call, and settle() clears it and then starts a batch
 * of files queued meanwhile. The writes leave paths_ alone; rebuild() reads it again when the
 * snapshot's tasks change.
 */
#include "ui/task/TaskAttachmentsModel.h"

#include "agent/office/OfficeService.h"
#include "ui/app/AppModel.h"
#include "ui/model/OfficeContext.h"
#include "ui/model/QtValues.h"

#include <algorithm>

namespace didid {

TaskAttachmentsModel::TaskAttachmentsModel(QObject* parent) : AppBound(nullptr, nullptr, parent) {}

TaskAttachmentsModel::TaskAttachmentsModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent) {
    start();
}

void TaskAttachmentsModel::start() {
    if (model_) model_->onSnap(snap_part::tasks, this, [this] { rebuild(); });
}

void TaskAttachmentsModel::setTaskId(const QString& id) {
    if (id == taskId_) return;
    taskId_ = id;
    Q_EMIT taskIdChanged();
    rebuild();
}

void TaskAttachmentsModel::rebuild() {
    QStringList paths;
    bool assigned = false;
    if (model_ && !taskId_.isEmpty())
        if (const WorkTask* t = model_->snap().task(taskId_.toStdString())) {
            for (const auto& p : t->attachments) paths << qText(p);
            assigned = t->assigneeId.has_value();
        }
    // Task changes that leave these two values alone, such as a new title, emit nothing, so
    // bindings to the list are not evaluated again.
    if (paths == paths_ && assigned == hasAssignee_) return;
    paths_ = paths;
    hasAssignee_ = assigned;
    Q_EMIT shownChanged();
}

QString TaskAttachmentsModel::attachHelp() const {
    return hasAssignee_ ? QStringLiteral("Copy files onto this task. The assignee can read them.")
                        : QStringLiteral("Copy files onto this task. Whoever picks it up can read them.");
}

void TaskAttachmentsModel::setBusy(bool on) {
    if (on == busy_) return;
    busy_ = on;
    Q_EMIT busyChanged();
}

bool TaskAttachmentsModel::attach(const QList<QUrl>& urls) {
    if (!model_ || !office() || taskId_.isEmpty()) return false;
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    // Checked before busy_, so a choice of web links alone returns false and is not queued.
    if (files.empty()) return false;
    if (busy_) {
        // Files chosen while a copy runs are attached after it, not dropped.
        queued_.push_back(urls);
        return true;
    }
    std::optional<std::string> company = model_->selectedCompanyId();
    // The task's own company wins over the selected one, which serves only while the snapshot
    // doesn't have the task.
    if (const WorkTask* t = model_->snap().task(taskId_.toStdString())) company = t->companyId;
    setBusy(true);
    actOnService([id = taskId_.toStdString(), files = std::move(files),
                  company](OfficeService& s) { s.attachFiles(Caller::human(), id, files, company); },
                 {}, [this](bool) { settle(); });
    return true;
}

void TaskAttachmentsModel::settle() {
    setBusy(false);
    // attach() sets busy_ again when it starts a copy, which ends the loop; that copy's own
    // settle() takes the next batch. Batches thus run one at a time, in the order they were
    // chosen.
    while (!queued_.empty() && !busy_) {
        auto next = queued_.front();
        queued_.erase(queued_.begin());
        attach(next);
    }
}

void TaskAttachmentsModel::remove(const QString& path) {
    // Unlike files to attach, a removal asked for during a write is dropped, not queued.
    if (!model_ || busy_ || !office()) return;
    const WorkTask* t = model_->snap().task(taskId_.toStdString());
    if (!t) return;
    setBusy(true);
    actOnService([id = t->id, company = t->companyId, path = path.toStdString()](
                     OfficeService& s) { s.removeAttachment(Caller::human(), id, path, company); },
                 {}, [this](bool) { settle(); });
}

} // namespace didid
