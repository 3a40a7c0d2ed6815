/*
 * Serves one task's page: its fields are looked up in the model's current snapshot on each read,
 * and its timeline is kept as rows of its own. The task itself is not stored, so a snapshot change
 * has only to emit signals for the bindings to read again. Activity takes a longer path: setTaskId
 * clears the old rows and calls watch, a delivery replaces rows_, and rebuildLines turns rows_
 * into drawn lines. Names and theme feed those lines too, so a change of either runs rebuildLines
 * again over the same rows_, with no new query.
 */
#include "ui/task/TaskPageModel.h"
#include "ui/model/Text.h"
#include "ui/platform/DesktopActions.h"

#include "agent/office/OfficeService.h"
#include "core/query/QCompanion.h"
#include "ui/app/AppModel.h"
#include "ui/model/OfficeContext.h"
#include "ui/task/TaskActivityRules.h"
#include "ui/model/TaskPageOrigin.h"
#include "ui/views/MarkdownModel.h"
#include "ui/views/ViewValues.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLocale>

namespace didid {

namespace {

// A phrase of words alone ("moved this to In Progress") reads the same as its Markdown:
// it needs no parse, which most rows of a long history are spared.
bool plainPhrase(const QString& text) {
    // Letters and digits of every script pass, but a full stop, an underscore, an asterisk or a
    // backtick sends the phrase to the parser. So does an emoji outside the basic plane, whose
    // surrogate halves are not letters.
    for (QChar c : text)
        if (!c.isLetterOrNumber() && c != u' ' && c != u',' && c != u'-' && c != u'\u2192' && c != u'#' && c != u'\'')
            return false;
    return true;
}

// All four keys are set on every entry, so a reader need not test for one. The divider starts
// false, and menu() turns it on for its single separator.
QVariantMap menuEntry(const char* id, const QString& text, bool destructive = false) {
    return {{"id", QString::fromLatin1(id)}, {"text", text}, {"destructive", destructive}, {"divider", false}};
}

// The first function gives the key that identifies a row, and the table after it names the roles a
// delegate can read. The list belongs to the parent, so nothing here deletes it.
KeyedListModel<TaskActivityLine>* taskActivityList(QObject* parent) {
    auto* list = new KeyedListModel<TaskActivityLine>(
        [](const TaskActivityLine& l) { return l.id; },
        {{"rowId", [](const TaskActivityLine& l) { return QVariant(l.id); }},
         {"actorKind", [](const TaskActivityLine& l) { return QVariant(l.actorKind); }},
         {"actorId", [](const TaskActivityLine& l) { return QVariant(l.actorId); }},
         {"name", [](const TaskActivityLine& l) { return QVariant(l.name); }},
         {"nameHtml", [](const TaskActivityLine& l) { return QVariant(l.nameHtml); }},
         {"whatHtml", [](const TaskActivityLine& l) { return QVariant(l.whatHtml); }},
         {"showsBody", [](const TaskActivityLine& l) { return QVariant(l.showsBody); }},
         {"body", [](const TaskActivityLine& l) { return QVariant(l.body); }},
         {"ts", [](const TaskActivityLine& l) { return QVariant(l.ts); }}},
        parent);
    list->setRolesFollowItems(true);
    return list;
}

QString snapshotTaskTab() {
    // Unset becomes nullopt, while set but empty becomes an empty string; both end at the
    // overview.
    return TaskPageModel::initialTab(
        qEnvironmentVariableIsSet("DIDID_SNAPSHOT_TASK_TAB")
            ? std::optional<std::string>(qEnvironmentVariable("DIDID_SNAPSHOT_TASK_TAB").toStdString())
            : std::nullopt);
}

} // namespace

TaskPageModel::TaskPageModel(QObject* parent)
    : AppBound(nullptr, nullptr, parent), tab_(snapshotTaskTab()), activity_(taskActivityList(this)) {}

TaskPageModel::TaskPageModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), tab_(snapshotTaskTab()), activity_(taskActivityList(this)) {
    // The model is already at hand, so observing begins here. The call is made in the
    // constructor's body because start uses the members initialised above.
    start();
}

void TaskPageModel::start() {
    if (!model_) return;
    // The task, its parent and the people named in its header, menu and activity.
    model_->onSnap(snap_part::tasks | snap_part::people | snap_part::repos, this, [this] {
        Q_EMIT taskChanged();
        // A repository added or removed switches between the tabs' contents.
        Q_EMIT tabChanged();
        // Employee names are read from the snapshot, so a rename has to reach the rows already
        // drawn.
        rebuildLines();
    });
    // This is the second half of nameOf: a name it asked the directory for arrives through this
    // signal.
    connect(&model_->directory(), &WorkspaceDirectory::changed, this, &TaskPageModel::rebuildLines);
}

QString TaskPageModel::initialTab(const std::optional<std::string>& variable) {
    return variable && *variable == "changes" ? QStringLiteral("changes") : QStringLiteral("overview");
}

void TaskPageModel::setTaskId(const QString& id) {
    // Setting the same id again keeps the rows and the running observation.
    if (id.toStdString() == taskId_) return;
    taskId_ = id.toStdString();
    // Emptied before the signals go out, so a binding that reacts to the new id does not find the
    // former task's activity.
    rows_.clear();
    activity_->setItems({});
    Q_EMIT taskIdChanged();
    Q_EMIT taskChanged();
    Q_EMIT tabChanged();
    watch();
}

const WorkTask* TaskPageModel::task() const {
    // Both a missing model and an empty id read as not found, which the getters below turn into
    // empty values.
    if (!model_ || taskId_.empty()) return nullptr;
    return model_->snap().task(taskId_);
}

QString TaskPageModel::key() const {
    const WorkTask* t = task();
    return t ? qText(t->key) : QString();
}

QString TaskPageModel::title() const {
    const WorkTask* t = task();
    return t ? qText(t->title) : QString();
}

bool TaskPageModel::hasRepo() const {
    const WorkTask* t = task();
    return t && t->repoId.has_value();
}

void TaskPageModel::setTab(const QString& tab) {
    // An unknown name leaves the tab as it was, without a signal. "changes" is accepted even for a
    // task with no repository; showsChanges then stays false.
    if (tab != QLatin1String("overview") && tab != QLatin1String("changes")) return;
    if (tab == tab_) return;
    tab_ = tab;
    Q_EMIT tabChanged();
}

QString TaskPageModel::backTitle() const {
    // The same place back() falls to when there is no history.
    if (!model_) return QStringLiteral("Board");
    return qText(TaskPageOrigin::backTitle(taskId_, model_->snap()));
}

QVariantList TaskPageModel::menu() const {
    const WorkTask* t = task();
    if (!t) return {};
    QVariantList out{menuEntry("copyKey", QStringLiteral("Copy key")), menuEntry("copyTitle", QStringLiteral("Copy title")),
                     menuEntry("attachFiles", QStringLiteral("Attach files\u2026"))};
    // Offered only while the snapshot resolves the id, as is the assignee below; pick counts on
    // that when it dereferences them. A task with a parent but no assignee gets six entries: three
    // fixed ones, openParent, the divider and delete.
    if (const WorkTask* parent = model_->snap().task(t->parentTaskId))
        out << menuEntry("openParent", QStringLiteral("Open ") + qText(parent->key));
    if (const Employee* e = model_->snap().employee(t->assigneeId))
        out << menuEntry("openAssignee", QStringLiteral("Open ") + qText(e->name));
    QVariantMap divider = menuEntry("divider", QString());
    divider["divider"] = true;
    out << divider << menuEntry("delete", QStringLiteral("Delete task\u2026"), true);
    return out;
}

QString TaskPageModel::deleteTitle() const {
    const WorkTask* t = task();
    return t ? QStringLiteral("Delete ") + qText(t->key) + QStringLiteral("?") : QString();
}

QString TaskPageModel::dropLabel() const {
    const WorkTask* t = task();
    return t ? QStringLiteral("Drop to attach to ") + qText(t->key) : QString();
}

void TaskPageModel::setDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    // The cache compares phrases only and knows nothing of the theme, so it must be emptied before
    // rebuildLines, or rows would keep the old theme's colours.
    whatCache_.clear();
    Q_EMIT darkChanged();
    rebuildLines();
}

void TaskPageModel::back() {
    if (!model_) return;
    if (model_->canGoBack())
        model_->goBack();
    else
        model_->navigation().navigate(Route::page(Route::Kind::board));
}

bool TaskPageModel::pick(const QString& entryId) {
    const WorkTask* t = task();
    if (!t) return false;
    bool offered = false;
    // The menu is built anew from the present snapshot, since the task may have lost its parent or
    // assignee after the menu was shown. The divider has an id too, so it is ruled out by its
    // flag.
    for (const QVariant& e : menu())
        if (e.toMap().value("id").toString() == entryId && !e.toMap().value("divider").toBool()) offered = true;
    if (!offered) return false;
    if (entryId == QLatin1String("copyKey") || entryId == QLatin1String("copyTitle")) {
        DesktopActions::shared().copyText(qText(entryId == QLatin1String("copyKey") ? t->key : t->title));
    } else if (entryId == QLatin1String("attachFiles")) {
        Q_EMIT chooseFilesRequested(QStringLiteral("Choose files to attach"), taskId());
    } else if (entryId == QLatin1String("openParent")) {
        // The entry was offered because this id resolved to a task, so the optional holds a value.
        model_->showTask(*t->parentTaskId);
    } else if (entryId == QLatin1String("openAssignee")) {
        model_->navigation().navigate(Route::employee(*t->assigneeId));
    } else if (entryId == QLatin1String("delete")) {
        // Nothing is deleted yet: this asks for the confirmation, and deleteTask does the work.
        Q_EMIT confirmDeleteRequested();
    }
    return true;
}

void TaskPageModel::deleteTask() {
    const WorkTask* t = task();
    if (!t || !model_ || !office() || deleting_) return;
    setDeleting(true);
    // A copy, because the callbacks run after this method has returned, when the page may show
    // another task or the snapshot may have dropped this one.
    std::string id = t->id;
    // The page stays until the task is gone from the store: a refused delete leaves it
    // showing the task, and the CEO is told why.
    actOnService([id](OfficeService& s) { s.deleteTask(id); },
                 [this, id] {
                     // Only while the window still shows this task: the CEO may have moved on.
                     if (model_ && model_->navigation().route() == Route::task(id)) back();
                 },
                 [this](bool) { setDeleting(false); });
}

void TaskPageModel::setDeleting(bool on) {
    if (on == deleting_) return;
    deleting_ = on;
    Q_EMIT deletingChanged();
}

bool TaskPageModel::dropUrls(const QList<QUrl>& urls) {
    if (!found()) return false;
    QList<QUrl> files;
    // A mixed drop is accepted in part: two local files and a web link hand on two addresses.
    for (const QUrl& u : urls)
        if (u.isLocalFile()) files << u;
    if (files.isEmpty()) return false;
    Q_EMIT attachRequested(files, taskId());
    return true;
}

QString TaskPageModel::absoluteTime(const QDateTime& at) const {
    QLocale locale(QString::fromStdString(userLocale()));
    // Rows carry their time in UTC, so the change to local time happens here.
    QDateTime local = at.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

bool TaskPageModel::openLink(const QString& link) {
    return DesktopActions::shared().openWeb(QUrl(link));
}

void TaskPageModel::watch() {
    // With an empty id nothing new is observed, and a late delivery for the former id fails the
    // comparison below.
    if (taskId_.empty()) return;
    std::string id = taskId_;
    observe<std::vector<TaskActivity>>(
        [id](Connection& c) { return Q::taskActivityOldestFirst(c, id); },
        [this, id](std::vector<TaskActivity> rows) {
            // A delivery for an id the page no longer shows is dropped.
            if (id == taskId_) delivered(std::move(rows));
        },
        false);
}

void TaskPageModel::delivered(std::vector<TaskActivity> rows) {
    // Kept in raw form so that a later change of name or theme can redraw without asking the
    // store.
    rows_ = std::move(rows);
    rebuildLines();
}

QString TaskPageModel::nameOf(const TaskActivity& row) {
    // Names are tried from the nearest source outward: the actor's kind, the snapshot, then what
    // the directory already knows. The model is dereferenced without a test, so a caller must have
    // checked it, as rebuildLines does.
    if (row.actorKind != ActorKind::employee) return TaskActivityRules::actorName(row.actorKind, {});
    if (!row.actorId) return QStringLiteral("the CEO");
    if (const Employee* e = model_->snap().employee(row.actorId)) return qText(e->name);
    if (auto known = model_->directory().knownName(*row.actorId)) return qText(*known);
    // Read once off this thread; the directory's change rebuilds the rows.
    model_->directory().name(row.actorId, [](std::string) {});
    // Stands in until the directory answers; the rebuild that follows then finds the name through
    // knownName.
    return QStringLiteral("Former employee");
}

void TaskPageModel::rebuildLines() {
    if (!model_) return;
    InlineStyle style;
    style.size = 13;
    style.dark = dark_;
    style.primaryRgb = dark_ ? QStringLiteral("255,255,255") : QStringLiteral("0,0,0");
    style.webImages = false;
    std::vector<TaskActivityLine> lines;
    lines.reserve(rows_.size());
    for (const TaskActivity& row : rows_) {
        TaskActivityLine l;
        l.id = qText(row.id);
        l.actorKind = qText(std::string(toString(row.actorKind)));
        l.actorId = row.actorId ? qText(*row.actorId) : QString();
        l.name = nameOf(row);
        l.nameHtml = MarkdownModel::escape(l.name);
        const QString body = qText(row.bodyMD);
        const QString what = TaskActivityRules::what(row.kind, body);
        // A row not met before gets an empty pair here. A row whose phrase is still "moved this to
        // Done" reuses its rich text, while a changed phrase is converted again and replaces the
        // pair.
        auto& cached = whatCache_[l.id];
        if (cached.first != what || cached.second.isEmpty())
            cached = {what, plainPhrase(what) ? MarkdownModel::escape(what) : MarkdownModel::inlineHtml(what, style)};
        l.whatHtml = cached.second;
        l.showsBody = TaskActivityRules::showsBody(row.kind, body);
        l.body = TaskActivityRules::shownBody(row.kind, body);
        // In UTC: the instant alone, without a time-zone lookup per row (views show it local).
        l.ts = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(row.ts.time_since_epoch()).count(), Qt::UTC);
        lines.push_back(std::move(l));
    }
    // Compared afterwards so that a redraw of the same number of rows, such as a theme change,
    // does not announce a new count.
    int before = activity_->count();
    activity_->setItems(std::move(lines));
    if (activity_->count() != before) Q_EMIT activityCountChanged();
}

} // namespace didid
