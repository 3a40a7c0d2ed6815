#pragma once

// The employee's tasks tab: its four groups ("In progress", "Up next", "Delegated", "Done
// recently") worked out once per snapshot from the tasks in view, each a keyed list that
// changes row by row, the header's counts, and the quick-add field that creates a task for
// the employee through the office. A title typed there is cleared only once its task was
// stored; a failure keeps it and reaches the CEO. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/shared/TasksGroups.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace didid {

class AppModel;

class EmployeeTasksModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString employeeId READ qEmployeeId WRITE qSetEmployeeId NOTIFY employeeChanged)
    Q_PROPERTY(QString firstName READ firstName NOTIFY employeeChanged)
    // Rows {taskId, key, title, status, statusLabel, note, dim, assignee, finished,
    // finishedAt, due, overdue, help}, keyed by task id, in group order.
    Q_PROPERTY(KeyedListBase* inProgress READ inProgressModel CONSTANT)
    Q_PROPERTY(KeyedListBase* upNext READ upNextModel CONSTANT)
    Q_PROPERTY(KeyedListBase* delegated READ delegatedModel CONSTANT)
    // The first five, or all of them while showAllDone.
    Q_PROPERTY(KeyedListBase* done READ doneModel CONSTANT)
    // The size of "Done recently" when it has more than five tasks, else 0 (no button).
    Q_PROPERTY(int doneMore READ doneMore NOTIFY countsChanged)
    Q_PROPERTY(int openCount READ openCount NOTIFY countsChanged)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY countsChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY countsChanged)
    // All four groups are empty.
    Q_PROPERTY(bool nothing READ nothing NOTIFY countsChanged)
    Q_PROPERTY(bool showAllDone READ showAllDone WRITE setShowAllDone NOTIFY showAllDoneChanged)
    Q_PROPERTY(QString moreLabel READ moreLabel NOTIFY moreLabelChanged)

    // The quick-add field.
    Q_PROPERTY(bool composing READ composing NOTIFY composingChanged)
    Q_PROPERTY(QString newTitle READ newTitle WRITE setNewTitle NOTIFY newTitleChanged)
    // A task is being stored; the field's Add and Return wait for it.
    Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY canAddChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY employeeChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY employeeChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit EmployeeTasksModel(QObject* parent = nullptr);
    explicit EmployeeTasksModel(AppModel* model, QObject* parent = nullptr);
    EmployeeTasksModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    const std::string& employeeId() const { return employeeId_; }
    void setEmployeeId(std::string id);
    QString firstName() const;

    KeyedListBase* inProgressModel() const { return inProgress_; }
    KeyedListBase* upNextModel() const { return upNext_; }
    KeyedListBase* delegatedModel() const { return delegated_; }
    KeyedListBase* doneModel() const { return done_; }
    const std::vector<TasksGroups::Row>& inProgressRows() const { return inProgress_->items(); }
    const std::vector<TasksGroups::Row>& upNextRows() const { return upNext_->items(); }
    const std::vector<TasksGroups::Row>& delegatedRows() const { return delegated_->items(); }
    const std::vector<TasksGroups::Row>& doneRows() const { return done_->items(); }

    int doneMore() const { return doneCount_ > static_cast<int>(TasksGroups::doneLimit) ? doneCount_ : 0; }
    int openCount() const { return openCount_; }
    int doneCount() const { return doneCount_; }
    QString summary() const { return TasksGroups::summary(openCount_, doneCount_); }
    bool nothing() const { return nothing_; }
    bool showAllDone() const { return showAllDone_; }
    void setShowAllDone(bool on);
    QString moreLabel() const;

    bool composing() const { return composing_; }
    QString newTitle() const { return newTitle_; }
    void setNewTitle(const QString& text);
    bool creating() const { return creating_; }
    bool canAdd() const { return !creating_ && !newTitle_.trimmed().isEmpty(); }
    QString placeholder() const;
    QString emptyTitle() const;

    // ---- Actions
    Q_INVOKABLE void toggleShowAllDone() { setShowAllDone(!showAllDone_); }
    // Opens the quick-add field.
    Q_INVOKABLE void compose();
    // Discards the typed title and closes the field.
    Q_INVOKABLE void discard();
    // Creates a todo task for the employee in the project in view from the trimmed title.
    Q_INVOKABLE void create();
    // Opens the task's page.
    Q_INVOKABLE void openTask(const QString& taskId);

Q_SIGNALS:
    void employeeChanged();
    void countsChanged();
    void showAllDoneChanged();
    void moreLabelChanged();
    void composingChanged();
    void newTitleChanged();
    void creatingChanged();
    void canAddChanged();
    // A create() that stored its task (the field stays open for the next title).
    void created();

private:
    // What the constructors given a model do with it.
    void start() override;
    QString qEmployeeId() const { return QString::fromStdString(employeeId_); }
    void qSetEmployeeId(const QString& id) { setEmployeeId(id.toStdString()); }

    void rebuild();
    // The assignee's name for a delegated row: from the snapshot, else the name a lookup
    // brought (asked once per id), "Former employee" until then.
    QString assigneeName(const std::optional<std::string>& id);
    void setComposing(bool on);
    void setCreating(bool on);

    std::string employeeId_;
    int openCount_ = 0;
    int doneCount_ = 0;
    bool nothing_ = true;
    bool showAllDone_ = false;
    bool composing_ = false;
    bool creating_ = false;
    QString newTitle_;
    std::map<std::string, QString> formerNames_;
    TasksGroups::RowMaker rowMaker_;
    std::set<std::string> askedNames_;
    KeyedListModel<TasksGroups::Row>* inProgress_;
    KeyedListModel<TasksGroups::Row>* upNext_;
    KeyedListModel<TasksGroups::Row>* delegated_;
    KeyedListModel<TasksGroups::Row>* done_;
};

} // namespace didid
