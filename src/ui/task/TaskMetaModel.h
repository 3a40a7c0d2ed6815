#pragma once

// The task page's meta line: the key and the status, assignee, priority and due-date
// choices of one task, read from the workspace snapshot by id, and each choice written at
// once through the office as the CEO. The line never holds a value of its own: after a
// write it shows the stored one until the snapshot brings the new one, and after a failed
// write (a toast) it goes on showing the stored one. A choice made while a write runs waits
// for it and is written after it, in order. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/PageModel.h"
#include "ui/shared/TaskMetaRules.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>

namespace didid {

class AppModel;
class OfficeService;
struct TaskUpdate;

class TaskMetaModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString taskId READ taskId WRITE setTaskId NOTIFY taskIdChanged)
    // The snapshot holds the task.
    Q_PROPERTY(bool found READ found NOTIFY shownChanged)
    Q_PROPERTY(QString taskKey READ taskKey NOTIFY shownChanged)
    Q_PROPERTY(QString status READ status NOTIFY shownChanged)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY shownChanged)
    // {value, label} of every status, in order.
    Q_PROPERTY(QVariantList statuses READ statuses CONSTANT)
    // The stored assignee id ("" for none), which may name someone the snapshot lacks.
    Q_PROPERTY(QString assigneeId READ assigneeId NOTIFY shownChanged)
    // The snapshot shows the assignee: their avatar and name; else "Unassigned".
    Q_PROPERTY(bool assigneeKnown READ assigneeKnown NOTIFY shownChanged)
    Q_PROPERTY(QString assigneeName READ assigneeName NOTIFY shownChanged)
    Q_PROPERTY(QVariantMap assigneeAvatar READ assigneeAvatar NOTIFY shownChanged)
    // {id, text "<name> · <title>"} of the workspace's employees, in its order.
    Q_PROPERTY(QVariantList employees READ employees NOTIFY shownChanged)
    // Clamped to 0…3.
    Q_PROPERTY(int priority READ priority NOTIFY shownChanged)
    Q_PROPERTY(QString priorityText READ priorityText NOTIFY shownChanged)
    Q_PROPERTY(QStringList priorities READ priorities CONSTANT)
    Q_PROPERTY(bool hasDue READ hasDue NOTIFY shownChanged)
    Q_PROPERTY(QString dueText READ dueText NOTIFY shownChanged)
    Q_PROPERTY(bool dueOverdue READ dueOverdue NOTIFY shownChanged)
    Q_PROPERTY(QString dueHelp READ dueHelp NOTIFY shownChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit TaskMetaModel(QObject* parent = nullptr);
    TaskMetaModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    QString taskId() const { return taskId_; }
    void setTaskId(const QString& id);

    bool found() const { return shown_.found; }
    QString taskKey() const { return shown_.key; }
    QString status() const { return shown_.status; }
    QString statusLabel() const { return shown_.statusLabel; }
    QVariantList statuses() const;
    QString assigneeId() const { return shown_.assigneeId; }
    bool assigneeKnown() const { return shown_.assigneeKnown; }
    QString assigneeName() const { return shown_.assigneeName; }
    QVariantMap assigneeAvatar() const { return shown_.assigneeAvatar; }
    QVariantList employees() const { return shown_.employees; }
    int priority() const { return shown_.priority; }
    QString priorityText() const { return TaskMetaRules::priorityText(shown_.priority); }
    QStringList priorities() const;
    bool hasDue() const { return !shown_.due.none; }
    QString dueText() const { return shown_.due.text; }
    bool dueOverdue() const { return shown_.due.overdue; }
    QString dueHelp() const { return shown_.dueHelp; }
    bool busy() const { return busy_; }

    // ---- Choices (each a write unless it equals the stored value)
    Q_INVOKABLE void setStatus(const QString& status);
    // "" for none.
    Q_INVOKABLE void reassign(const QString& employeeId);
    Q_INVOKABLE void setPriority(int priority);
    // 17:00 local, `days` days from today.
    Q_INVOKABLE void setDueIn(int days);
    Q_INVOKABLE void setDueAt(const QDateTime& at);
    Q_INVOKABLE void clearDue();
    // Where the date popover opens: the stored due date, else tomorrow at 17:00.
    Q_INVOKABLE QDateTime draftDue() const;
    // Works the labels out again (the due texts depend on the time of day).
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void taskIdChanged();
    void shownChanged();
    void busyChanged();
    // A write ended either way; menus take the stored value again.
    void settled();

private:
    // Observes the model's snapshot (when there is one).
    void start() override;
    struct Shown {
        bool found = false;
        QString key, status, statusLabel, assigneeId, assigneeName;
        bool assigneeKnown = false;
        QVariantMap assigneeAvatar;
        QVariantList employees;
        int priority = 2;
        TaskMetaRules::DueLabel due;
        QString dueHelp;
        int64_t storedPriority = 2;
        bool operator==(const Shown&) const = default;
    };
    const WorkTask* task() const;
    void rebuild();
    void update(const TaskUpdate& change);
    // Writes through the office with the task as stored when the write starts; while
    // another write runs it waits its turn.
    void run(std::function<void(OfficeService&, const WorkTask&)> op);
    void next();
    void setBusy(bool on);

    QString taskId_;
    Shown shown_;
    bool busy_ = false;
    std::deque<std::function<void(OfficeService&, const WorkTask&)>> waiting_;
};

} // namespace didid
