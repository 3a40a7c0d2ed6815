#pragma once

// The live views' door to the agent browsers and their floating windows, for QML: an
// employee's open browser, the employees whose browser floats, and opening, fronting and
// docking a floating window. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace didid {

class AppModel;

class InspectorQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Inspector)
    QML_SINGLETON

    // Moves on whenever a browser opens or closes: bindings that look browsers up read it.
    Q_PROPERTY(int revision READ revision NOTIFY sessionsChanged)
    Q_PROPERTY(QStringList floating READ floating NOTIFY floatingChanged)
    // The employee whose browser the inspector shows, or empty.
    Q_PROPERTY(QString shownBrowser READ shownBrowser NOTIFY shownBrowserChanged)

public:
    explicit InspectorQml(AppModel* model, QObject* parent = nullptr);
    static InspectorQml* create(QQmlEngine*, QJSEngine*);

    int revision() const { return revision_; }
    QStringList floating() const;
    QString shownBrowser() const;

    // The employee's open browser, or null.
    Q_INVOKABLE QObject* session(const QString& employeeId) const;
    Q_INVOKABLE bool isFloating(const QString& employeeId) const;
    // Opens (or fronts) the employee's floating window.
    Q_INVOKABLE void showFloating(const QString& employeeId);
    // Closes the employee's floating window and shows the browser in the inspector.
    Q_INVOKABLE void dock(const QString& employeeId);
    Q_INVOKABLE bool front(const QString& employeeId);
    Q_INVOKABLE void openFile(const QString& path);
    Q_INVOKABLE void openBrowser(const QString& employeeId);
    // A view of the QML module by its path, or empty when the build has none.
    Q_INVOKABLE QUrl viewSource(const QString& path) const;
    // The tooltip of an employee's browser button.
    Q_INVOKABLE QString buttonHelp(const QString& name, bool showing, bool floating) const;

Q_SIGNALS:
    void sessionsChanged();
    void floatingChanged();
    void shownBrowserChanged();

private:
    QPointer<AppModel> model_;
    QPointer<QQmlEngine> engine_;
    int revision_ = 0;
};

} // namespace didid
