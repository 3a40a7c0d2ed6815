#include "ui/board/QuickAdd.h"

#include "agent/office/OfficeService.h"
#include "core/record/Enum.h"
#include "ui/app/AppModel.h"
#include "ui/model/OfficeContext.h"
#include "ui/model/QtValues.h"
#include "ui/model/Text.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace didid {

QuickAddModel::QuickAddModel(QObject* parent) : AppBound(nullptr, nullptr, parent) {}

QuickAddModel::QuickAddModel(AppModel* model, QObject* parent)
    : QuickAddModel(model, model ? model->office() : nullptr, parent) {}

QuickAddModel::QuickAddModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent) {
    start();
}

void QuickAddModel::start() {
    if (!model_) return;
    model_->onSnap(snap_part::people, this, [this] {
        // The chosen employee may have left or been renamed.
        Q_EMIT assigneeChanged();
        Q_EMIT employeesChanged();
    });
}

void QuickAddModel::setStatus(const QString& status) {
    if (status == status_) return;
    status_ = status;
    Q_EMIT statusChanged();
}

void QuickAddModel::setProjectId(const QString& id) {
    if (id == projectId_) return;
    projectId_ = id;
    Q_EMIT projectIdChanged();
}

void QuickAddModel::setTitle(const QString& text) {
    if (text == title_) return;
    bool could = canCreate();
    title_ = text;
    Q_EMIT titleChanged();
    if (could != canCreate()) Q_EMIT canCreateChanged();
}

void QuickAddModel::setAssigneeId(const QString& id) {
    if (id == assigneeId_) return;
    assigneeId_ = id;
    Q_EMIT assigneeChanged();
}

bool QuickAddModel::assigneeKnown() const {
    return model_ && model_->snap().employee(text::nonEmpty(assigneeId_)) != nullptr;
}

QString QuickAddModel::assigneeName() const {
    const Employee* e = model_ ? model_->snap().employee(text::nonEmpty(assigneeId_)) : nullptr;
    return e ? qText(e->name) : QStringLiteral("Unassigned");
}

QVariantList QuickAddModel::employees() const {
    QVariantList out;
    if (!model_) return out;
    for (const Employee& e : model_->snap().employees)
        out << QVariantMap{{QStringLiteral("id"), qText(e.id)}, {QStringLiteral("name"), qText(e.name)}};
    return out;
}

QVariantList QuickAddModel::fileRows() const {
    QVariantList out;
    for (const QString& path : files_)
        out << QVariantMap{{QStringLiteral("path"), path}, {QStringLiteral("name"), QFileInfo(path).fileName()}};
    return out;
}

bool QuickAddModel::addUrls(const QList<QUrl>& urls) {
    QStringList added;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        // A folder's URL may end in a slash; the path names it without one.
        QString path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
        if (path.isEmpty() || files_.contains(path) || added.contains(path)) continue;
        added << path;
    }
    if (added.isEmpty()) return false;
    files_ << added;
    Q_EMIT filesChanged();
    return true;
}

void QuickAddModel::removeFile(const QString& path) {
    if (files_.removeAll(path) > 0) Q_EMIT filesChanged();
}

void QuickAddModel::setCreating(bool on) {
    if (on == creating_) return;
    bool could = canCreate();
    creating_ = on;
    Q_EMIT creatingChanged();
    if (could != canCreate()) Q_EMIT canCreateChanged();
}

void QuickAddModel::create() {
    if (!model_ || !office() || !canCreate()) return;
    const std::optional<std::string>& company = model_->selectedCompanyId();
    if (!company) return;
    auto status = fromString<TaskStatus>(status_.toStdString());
    if (!status) return;
    TaskDraft draft;
    draft.title = title_.trimmed().toStdString();
    draft.priority = 2;
    draft.status = *status;
    draft.assigneeId = text::nonEmpty(assigneeId_);
    for (const QString& f : files_) draft.attachments.emplace_back(f.toStdString());
    if (!projectId_.isEmpty())
        draft.projectId = projectId_.toStdString();
    else if (const Project* p = model_->currentProject())
        draft.projectId = p->id;

    QString sentTitle = title_;
    QStringList sentFiles = files_;
    setCreating(true);
    // A refused task keeps what was typed; the failure is told to the CEO.
    actOnService([company = *company,
                  draft](OfficeService& s) { return s.createTask(Caller::human(), company, draft).id; },
                 [this, sentTitle, sentFiles](std::string id) {
                     // What was typed or added while the task was stored stays for the next one.
                     if (title_ == sentTitle) setTitle(QString());
                     qsizetype before = files_.size();
                     for (const QString& f : sentFiles) files_.removeAll(f);
                     if (files_.size() != before) Q_EMIT filesChanged();
                     Q_EMIT created(qText(id));
                 },
                 [this](bool) {
                     setCreating(false);
                     Q_EMIT attempted();
                 });
}

} // namespace didid
