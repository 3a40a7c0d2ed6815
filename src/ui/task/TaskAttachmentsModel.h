#pragma once

// The Attachments section of one task: its attached paths from the snapshot, the help of
// the attach button, attaching chosen or dropped files (copied off the main thread) and
// removing one. The list changes only when the snapshot brings the stored one. While a
// write runs, further ones are dropped. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/PageModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace didid {

class AppModel;

class TaskAttachmentsModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString taskId READ taskId WRITE setTaskId NOTIFY taskIdChanged)
    Q_PROPERTY(QStringList paths READ paths NOTIFY shownChanged)
    Q_PROPERTY(bool hasAssignee READ hasAssignee NOTIFY shownChanged)
    Q_PROPERTY(QString attachHelp READ attachHelp NOTIFY shownChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit TaskAttachmentsModel(QObject* parent = nullptr);
    TaskAttachmentsModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    QString taskId() const { return taskId_; }
    void setTaskId(const QString& id);
    QStringList paths() const { return paths_; }
    bool hasAssignee() const { return hasAssignee_; }
    QString attachHelp() const;
    bool busy() const { return busy_; }

    // The local files and folders among `urls`; false when there is none. Files chosen
    // while a copy runs are attached after it.
    Q_INVOKABLE bool attach(const QList<QUrl>& urls);
    Q_INVOKABLE void remove(const QString& path);

Q_SIGNALS:
    void taskIdChanged();
    void shownChanged();
    void busyChanged();

private:
    // Observes the model's snapshot (when there is one).
    void start() override;
    void rebuild();
    void setBusy(bool on);
    // A write ended: the files chosen meanwhile are attached now.
    void settle();

    QString taskId_;
    QStringList paths_;
    bool hasAssignee_ = false;
    bool busy_ = false;
    std::vector<QList<QUrl>> queued_;
};

} // namespace didid
