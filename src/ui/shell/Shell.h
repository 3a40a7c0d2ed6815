#pragma once

// The window shell's state for QML: what the window, its content card and its sidebar
// column show, the routed page, the first-run tour's presence, and the window-wide
// actions (keyboard shortcuts, the Escape chain, links opened inside the window, the
// nudge). It reads and changes the window's state on the AppModel and starts the office's
// actions as a page does; the rules live in ShellRules. One per QML engine; main thread only.

#include "ui/model/PageModel.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace didid {

class AppModel;

class Shell : public PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // "tour", "picker" or "workspace".
    Q_PROPERTY(QString layer READ layer NOTIFY frameChanged)
    // "companyWizard", "hireWizard", "projectWizard", "welcome" or "routed".
    Q_PROPERTY(QString content READ content NOTIFY frameChanged)
    // "companyFlow", "hireFlow", "projectFlow" or "main".
    Q_PROPERTY(QString sidebarKind READ sidebarKind NOTIFY frameChanged)
    Q_PROPERTY(bool hasWorkspace READ hasWorkspace NOTIFY frameChanged)
    // The routed page: its route name ("floor", "employee" …), the page type, the title a
    // person reads, its argument (employee or task id) and the split employee (or empty).
    Q_PROPERTY(QString page READ page NOTIFY frameChanged)
    Q_PROPERTY(QString pageType READ pageType NOTIFY frameChanged)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY frameChanged)
    Q_PROPERTY(QString pageArgument READ pageArgument NOTIFY frameChanged)
    Q_PROPERTY(QString split READ split NOTIFY frameChanged)
    // What the placeholder of the routed page reads: the employee's name, the task's key and
    // title, or the page's title; and the split employee's name.
    Q_PROPERTY(QString pageHeading READ pageHeading NOTIFY frameChanged)
    Q_PROPERTY(QString splitHeading READ splitHeading NOTIFY frameChanged)
    Q_PROPERTY(bool hasInspector READ hasInspector NOTIFY frameChanged)
    Q_PROPERTY(QString inspectorKind READ inspectorKind NOTIFY frameChanged)
    Q_PROPERTY(QString inspectorValue READ inspectorValue NOTIFY frameChanged)
    Q_PROPERTY(bool editingCompany READ editingCompany NOTIFY frameChanged)
    Q_PROPERTY(bool editingProject READ editingProject NOTIFY frameChanged)
    // The first-run tour: shown, and finishing (the window is already built beneath it).
    Q_PROPERTY(bool tourShown READ tourShown NOTIFY tourChanged)
    Q_PROPERTY(bool tourFinishing READ tourFinishing NOTIFY tourChanged)
    Q_PROPERTY(bool tourMode READ tourMode NOTIFY tourChanged)
    Q_PROPERTY(int minimumWidth READ minimumWidth NOTIFY tourChanged)
    Q_PROPERTY(int minimumHeight READ minimumHeight NOTIFY tourChanged)
    // The main window's frame when it opens, centred in the free area of the screen it opens
    // on with room around it.
    Q_PROPERTY(QRect firstFrame READ firstFrame CONSTANT)
    // The employee whose page is made ahead of a press that may come
    // (Navigation::prepareEmployee); empty: none.
    Q_PROPERTY(QString preparedEmployee READ preparedEmployee NOTIFY preparedEmployeeChanged)

public:
    // With a model, the office is the model's, reached through it at each use.
    Shell(AppModel* model, OfficeContext* office, QObject* parent = nullptr);
    static Shell* create(QQmlEngine*, QJSEngine*);

    QString layer() const;
    QString content() const;
    QString sidebarKind() const;
    bool hasWorkspace() const;
    QString page() const;
    QString pageType() const;
    QString pageTitle() const;
    QString pageArgument() const;
    QString split() const;
    QString pageHeading() const;
    QString splitHeading() const;
    bool hasInspector() const;
    QString inspectorKind() const;
    QString inspectorValue() const;
    bool editingCompany() const;
    bool editingProject() const;
    bool tourShown() const;
    bool tourFinishing() const;
    bool tourMode() const { return tourShown() && !tourFinishing(); }
    int minimumWidth() const;
    int minimumHeight() const;
    QRect firstFrame() const;
    QString preparedEmployee() const;

    // ---- Keyboard shortcuts
    // Ctrl+K: opens the palette with an empty query, or closes it.
    Q_INVOKABLE void toggleCommandBar();
    // Ctrl+T and the sidebar's search button: opens the palette with an empty query.
    Q_INVOKABLE void openCommandBar();
    Q_INVOKABLE void toggleSidebar();
    // Ctrl+Shift+H: a fresh hire.
    Q_INVOKABLE void beginHire();
    // Escape: exactly one branch of the dismiss chain.
    Q_INVOKABLE void escape();
    // Ctrl+<digit>: selects the project at that position; nothing beyond the list.
    Q_INVOKABLE void selectProjectAt(int digit);

    // The welcome screen's and the picker's "Create a workspace".
    Q_INVOKABLE void beginNewCompany();

    // ---- Links opened inside the window
    // A didid-open link opens in the inspector, and so does a local file once it is found to
    // exist (looked for off the GUI thread): true for both; anything else is left to the
    // desktop (false).
    Q_INVOKABLE bool openUrl(const QUrl& url);

    // ---- Tour
    // A fresh tour, whatever was stored ("Take the tour").
    Q_INVOKABLE void startTour();
    // Ends the tour at once, without its finish sequence.
    Q_INVOKABLE void finishTour();

    // ---- Sidebar top bar
    // Wakes every employee with pending work (one sweep of the dispatcher now); a failure
    // is told.
    Q_INVOKABLE void nudge();

Q_SIGNALS:
    void frameChanged();
    void tourChanged();
    void preparedEmployeeChanged();

private:
    void openRequestedTask();
    void startTourIfNeeded();

    QPointer<AppModel> model_;
};

} // namespace didid
