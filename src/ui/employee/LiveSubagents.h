#pragma once

// The sub-agents an employee has running now, from the live events, as rows for the
// "Running now" list: {taskId, description, summary} in the order the live maps keep.
// Main thread only.

#include "ui/app/AppBound.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace didid {

class AppModel;

class LiveSubagents : public AppBound<QObject> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString employeeId READ employeeId WRITE setEmployeeId NOTIFY employeeIdChanged)
    Q_PROPERTY(QVariantList agents READ agents NOTIFY agentsChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit LiveSubagents(QObject* parent = nullptr);
    explicit LiveSubagents(AppModel* model, QObject* parent = nullptr);

    QString employeeId() const { return employeeId_; }
    void setEmployeeId(const QString& id);
    QVariantList agents() const { return agents_; }

Q_SIGNALS:
    void employeeIdChanged();
    void agentsChanged();

private:
    // What the constructors given a model do with it.
    void start() override;
    void read();

    QString employeeId_;
    QVariantList agents_;
};

} // namespace didid
