#pragma once

// The board's quick-add card: a title, an assignee and files to attach, and the creation
// of one task per Return in the card's column through the office, as the CEO. A created
// task empties the title and the files and keeps the assignee for the next one; a refused
// one keeps everything and reaches the CEO as a toast. While a task is being stored the
// card creates nothing more. What it holds is kept for the workspace (quickAddDraft) while
// the CEO is elsewhere, and the board opens the card again with it; a created task, the
// card's cancel or an emptied card forgets it. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

namespace didid {

class AppModel;

// An open quick add's content, kept for the workspace in view.
struct QuickAddDraft {
    QString status;
    QString title;
    QStringList files;
    QString assigneeId;
};
std::optional<QuickAddDraft> keptQuickAdd(AppModel& model);
// An empty draft (a blank title and no files) is forgotten.
void keepQuickAdd(AppModel& model, const QuickAddDraft& draft);
void forgetQuickAdd(AppModel& model);

class QuickAddModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The column's status ("backlog", "todo", …): every task created gets it.
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    // The project the tasks go to; empty: the project in view when the task is created.
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY projectIdChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    // Empty: unassigned.
    Q_PROPERTY(QString assigneeId READ assigneeId WRITE setAssigneeId NOTIFY assigneeChanged)
    // The chosen employee's name while the workspace has them, else "Unassigned".
    Q_PROPERTY(QString assigneeName READ assigneeName NOTIFY assigneeChanged)
    Q_PROPERTY(bool assigneeKnown READ assigneeKnown NOTIFY assigneeChanged)
    // The menu's employees {id, name}, in the workspace's order.
    Q_PROPERTY(QVariantList employees READ employees NOTIFY employeesChanged)
    // Files to attach {path, name}, in the order they were added.
    Q_PROPERTY(QVariantList files READ fileRows NOTIFY filesChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)
    // A title to create and no create running.
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY canCreateChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit QuickAddModel(QObject* parent = nullptr);
    explicit QuickAddModel(AppModel* model, QObject* parent = nullptr);
    QuickAddModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    QString status() const { return status_; }
    void setStatus(const QString& status);
    QString projectId() const { return projectId_; }
    void setProjectId(const QString& id);
    QString title() const { return title_; }
    void setTitle(const QString& text);
    QString assigneeId() const { return assigneeId_; }
    void setAssigneeId(const QString& id);
    QString assigneeName() const;
    bool assigneeKnown() const;
    QVariantList employees() const;
    const QStringList& files() const { return files_; }
    QVariantList fileRows() const;
    bool creating() const { return creating_; }
    bool canCreate() const { return !creating_ && !title_.trimmed().isEmpty(); }

    // Adds the local files (folders too) among `urls` that are not listed yet, in their
    // order; false when none was added (a drop is refused then).
    Q_INVOKABLE bool addUrls(const QList<QUrl>& urls);
    Q_INVOKABLE void removeFile(const QString& path);
    // Creates a task from the trimmed title, unless it is blank, no workspace is open or a
    // create is running.
    Q_INVOKABLE void create();

Q_SIGNALS:
    void statusChanged();
    void projectIdChanged();
    void titleChanged();
    void assigneeChanged();
    void employeesChanged();
    void filesChanged();
    void creatingChanged();
    void canCreateChanged();
    // The task was stored.
    void created(const QString& taskId);
    // A create reached the office and ended, either way: the title field takes focus again.
    void attempted();

private:
    // Observes the model's people (when there is one).
    void start() override;
    void setCreating(bool on);
    void keep();

    QString status_ = QStringLiteral("todo");
    QString projectId_;
    QString title_;
    QString assigneeId_;
    QStringList files_;
    bool creating_ = false;
};

} // namespace didid
