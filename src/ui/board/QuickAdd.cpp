/*
 * Holds the typed state of one task form, mirrors it into settings under the selected company's
 * key, and turns it into a createTask call. start() loads a kept draft once; after that, each
 * change of title, assignee or files goes through keep(), which rewrites the whole draft or
 * deletes it when nothing is left. create() copies the fields, raises creating_ to block a second
 * call, and on success removes only what it sent, so edits made in the meantime survive.
 */
#include "ui/board/QuickAdd.h"

#include "agent/office/OfficeService.h"
#include "core/record/Enum.h"
#include "ui/app/AppModel.h"
#include "ui/model/AppSettings.h"
#include "ui/model/OfficeContext.h"
#include "ui/model/QtValues.h"
#include "ui/model/Text.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace didid {

namespace {

// The prefix shared by the draft's settings, one set per company: id "c1" gives
// "quickAddDraft.c1", and the title is stored under "quickAddDraft.c1.title". Without a selected
// company there is no key, and reading, keeping and forgetting all do nothing.
std::optional<std::string> quickAddKey(AppModel& model) {
    const auto& company = model.selectedCompanyId();
    if (!company) return std::nullopt;
    return "quickAddDraft." + *company;
}

} // namespace

std::optional<QuickAddDraft> keptQuickAdd(AppModel& model) {
    auto key = quickAddKey(model);
    if (!key) return std::nullopt;
    // The status entry marks that a draft exists: keepQuickAdd always writes it, so its absence
    // means none is kept. The other entries fall back to empty.
    auto status = model.settings().string(*key + ".status");
    if (!status) return std::nullopt;
    QuickAddDraft draft;
    draft.status = qText(*status);
    draft.title = qText(model.settings().string(*key + ".title").value_or(""));
    for (const auto& f : model.settings().stringList(*key + ".files").value_or(std::vector<std::string>{}))
        draft.files << qText(f);
    draft.assigneeId = qText(model.settings().string(*key + ".assignee").value_or(""));
    return draft;
}

void keepQuickAdd(AppModel& model, const QuickAddDraft& draft) {
    auto key = quickAddKey(model);
    if (!key) return;
    // A chosen assignee alone does not keep a draft: with the title "  " and no files, the stored
    // entries are removed.
    if (draft.title.trimmed().isEmpty() && draft.files.isEmpty()) return forgetQuickAdd(model);
    auto& settings = model.settings();
    settings.setString(*key + ".status", draft.status.toStdString());
    settings.setString(*key + ".title", draft.title.toStdString());
    std::vector<std::string> files;
    for (const QString& f : draft.files) files.push_back(f.toStdString());
    settings.setStringList(*key + ".files", files);
    settings.setString(*key + ".assignee", draft.assigneeId.toStdString());
}

void forgetQuickAdd(AppModel& model) {
    auto key = quickAddKey(model);
    if (!key) return;
    // These suffixes must match the ones keepQuickAdd writes; one left out here would outlive its
    // draft.
    for (const char* part : {".status", ".title", ".files", ".assignee"}) model.settings().remove(*key + part);
}

QuickAddModel::QuickAddModel(QObject* parent) : AppBound(nullptr, nullptr, parent) {}

QuickAddModel::QuickAddModel(AppModel* model, QObject* parent)
    : QuickAddModel(model, model ? model->office() : nullptr, parent) {}

QuickAddModel::QuickAddModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent) {
    // Called from a constructor, this runs this class's start() even if a subclass overrides it.
    start();
}

void QuickAddModel::start() {
    if (!model_) return;
    // The card the CEO left open comes back with what it held.
    if (auto kept = keptQuickAdd(*model_)) {
        title_ = kept->title;
        files_ = kept->files;
        assigneeId_ = kept->assigneeId;
    }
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
    // canCreate() is derived, so it is compared before and after the change: going from "" to "a"
    // signals it, going from "a" to "ab" does not.
    bool could = canCreate();
    title_ = text;
    keep();
    Q_EMIT titleChanged();
    if (could != canCreate()) Q_EMIT canCreateChanged();
}

void QuickAddModel::setAssigneeId(const QString& id) {
    if (id == assigneeId_) return;
    assigneeId_ = id;
    keep();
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

// The path identifies a row, since names can repeat: /a/x.txt and /b/x.txt both show x.txt.
// removeFile takes the path.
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
        // files_ grows only after the loop, so `added` is checked too; otherwise one drop holding
        // both /a/b and /a/b/ would list the folder twice.
        if (path.isEmpty() || files_.contains(path) || added.contains(path)) continue;
        added << path;
    }
    if (added.isEmpty()) return false;
    files_ << added;
    keep();
    Q_EMIT filesChanged();
    return true;
}

void QuickAddModel::removeFile(const QString& path) {
    if (files_.removeAll(path) == 0) return;
    keep();
    Q_EMIT filesChanged();
}

void QuickAddModel::keep() {
    // The values follow the field order of QuickAddDraft; swapping two strings here would still
    // compile.
    if (model_) keepQuickAdd(*model_, {status_, title_, files_, assigneeId_});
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
    // A status that names no TaskStatus ends the call before anything is marked as running.
    auto status = fromString<TaskStatus>(status_.toStdString());
    if (!status) return;
    TaskDraft draft;
    draft.title = title_.trimmed().toStdString();
    draft.priority = 2;
    draft.status = *status;
    draft.assigneeId = text::nonEmpty(assigneeId_);
    for (const QString& f : files_) draft.attachments.emplace_back(f.toStdString());
    // The card's own project wins, then the project in view; with neither, projectId stays as
    // TaskDraft sets it.
    if (!projectId_.isEmpty())
        draft.projectId = projectId_.toStdString();
    else if (const Project* p = model_->currentProject())
        draft.projectId = p->id;

    // Copies of what is being sent, untrimmed, so that the success callback can compare them with
    // the fields as they are by then.
    QString sentTitle = title_;
    QStringList sentFiles = files_;
    setCreating(true);
    // A refused task keeps what was typed; the failure is told to the CEO.
    actOnService([company = *company,
                  draft](OfficeService& s) { return s.createTask(Caller::human(), company, draft).id; },
                 [this, sentTitle, sentFiles](std::string id) {
                     // What was typed or added while the task was stored stays for the next one.
                     if (title_ == sentTitle) setTitle(QString());
                     // With a and b sent and c added meanwhile, only c remains. setTitle may
                     // already have stored the draft with the sent files still in it, so keep()
                     // runs again after the removal and forgets the draft if nothing is left.
                     qsizetype before = files_.size();
                     for (const QString& f : sentFiles) files_.removeAll(f);
                     keep();
                     if (files_.size() != before) Q_EMIT filesChanged();
                     Q_EMIT created(qText(id));
                 },
                 [this](bool) {
                     // Lowers the flag raised before the call; while it is up, canCreate() is
                     // false whatever the title.
                     setCreating(false);
                     Q_EMIT attempted();
                 });
}

} // namespace didid
