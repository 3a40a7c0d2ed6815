#include "ui/task/TaskAttachmentsModel.h"

#include "agent/office/OfficeService.h"
#include "ui/app/AppModel.h"
#include "ui/app/OfficeContext.h"
#include "ui/model/QtValues.h"

#include <algorithm>

namespace didid {

TaskAttachmentsModel::TaskAttachmentsModel(QObject* parent) : TaskAttachmentsModel(AppModel::instance(), parent) {}

TaskAttachmentsModel::TaskAttachmentsModel(AppModel* model, QObject* parent) : QObject(parent), model_(model) {
    if (model_) connect(model_, &AppModel::snapChanged, this, &TaskAttachmentsModel::rebuild);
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
    if (!model_ || taskId_.isEmpty()) return false;
    if (busy_) {
        // Files chosen while a copy runs are attached after it, not dropped.
        bool local = std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
        if (local) queued_.push_back(urls);
        return local;
    }
    QPointer<TaskAttachmentsModel> self(this);
    bool started = model_->attach(urls, taskId_.toStdString(), [self] {
        if (!self) return;
        self->setBusy(false);
        while (!self->queued_.empty() && !self->busy_) {
            auto next = self->queued_.front();
            self->queued_.erase(self->queued_.begin());
            self->attach(next);
        }
    });
    if (started) setBusy(true);
    return started;
}

void TaskAttachmentsModel::remove(const QString& path) {
    if (!model_ || busy_ || !model_->office()) return;
    const WorkTask* t = model_->snap().task(taskId_.toStdString());
    if (!t) return;
    setBusy(true);
    QPointer<TaskAttachmentsModel> self(this);
    model_->officeCall(
        [service = model_->office()->service(), id = t->id, company = t->companyId, path = path.toStdString()] {
            service->removeAttachment(Caller::human(), id, path, company);
        },
        {},
        [self] {
            if (self) self->setBusy(false);
        });
}

} // namespace didid
