#pragma once

// The sub-agents an employee has running now, from the live events, as rows for the
// "Running now" list: {taskId, description, summary} in the order the live maps keep.
// Main thread only.

#include "ui/app/PageContext.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace didid {

class AppModel;

class LiveSubagents : public QObject, public QmlBound {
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
    void bindTo(AppModel* app) override;
    // What the constructors given a model do with it.
    void start();
    void read();

    QPointer<AppModel> model_;
    QString employeeId_;
    QVariantList agents_;
};

} // namespace didid
