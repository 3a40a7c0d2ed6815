#pragma once

// The sub-agents an employee has running now, from the live events, as rows for the
// "Running now" list: {taskId, description, summary} in the order the live maps keep.
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace didid {

class AppModel;

class LiveSubagents : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString employeeId READ employeeId WRITE setEmployeeId NOTIFY employeeIdChanged)
    Q_PROPERTY(QVariantList agents READ agents NOTIFY agentsChanged)

public:
    explicit LiveSubagents(QObject* parent = nullptr);
    explicit LiveSubagents(AppModel* model, QObject* parent = nullptr);

    QString employeeId() const { return employeeId_; }
    void setEmployeeId(const QString& id);
    QVariantList agents() const { return agents_; }

Q_SIGNALS:
    void employeeIdChanged();
    void agentsChanged();

private:
    void read();

    QPointer<AppModel> model_;
    QString employeeId_;
    QVariantList agents_;
};

} // namespace didid
