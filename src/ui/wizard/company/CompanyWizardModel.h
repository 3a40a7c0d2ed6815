#pragma once

// The workspace wizard and its step list as QML reads them: the draft's fields, written
// back into the draft only when they change; the stage's and the sidebar's values; the
// review card's lines; and the moves between steps and the commit, which go through the
// workspace flow. While a commit runs the primary action does nothing. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/wizard/firsthires/FirstHiresModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace didid {

class AppModel;
class CompanyFlow;
class MainAnchor;

class CompanyWizardModel : public AppBound<QObject> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(bool open READ open NOTIFY draftChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY draftChanged)
    // The draft's fields.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY draftChanged)
    Q_PROPERTY(QString mission READ mission WRITE setMission NOTIFY draftChanged)
    Q_PROPERTY(QString cosName READ cosName WRITE setCosName NOTIFY draftChanged)
    Q_PROPERTY(QString projectName READ projectName WRITE setProjectName NOTIFY draftChanged)
    // "" while no folder is chosen.
    Q_PROPERTY(QString projectPath READ projectPath NOTIFY draftChanged)
    // {mode, colors:[{x,y}], grain, intensity}
    Q_PROPERTY(QVariantMap theme READ theme WRITE setTheme NOTIFY draftChanged)
    // The stage.
    Q_PROPERTY(int step READ step NOTIFY draftChanged)
    Q_PROPERTY(int stepKey READ stepKey NOTIFY draftChanged)
    Q_PROPERTY(bool forward READ forward NOTIFY draftChanged)
    Q_PROPERTY(double progress READ progress NOTIFY draftChanged)
    Q_PROPERTY(QString title READ title NOTIFY draftChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY draftChanged)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY draftChanged)
    // The step's rule, also while a commit runs.
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY draftChanged)
    Q_PROPERTY(bool wide READ wide NOTIFY draftChanged)
    Q_PROPERTY(bool hasBack READ hasBack NOTIFY draftChanged)
    Q_PROPERTY(bool committing READ committing NOTIFY committingChanged)
    Q_PROPERTY(QString namePlaceholder READ namePlaceholder CONSTANT)
    // The chief's avatar follows the typed name, "Chief" while it is empty.
    Q_PROPERTY(QString chiefAvatarName READ chiefAvatarName NOTIFY draftChanged)
    // The outside-apps key is stored and accepted: the team step mentions apps.
    Q_PROPERTY(bool appsKeyOk READ appsKeyOk NOTIFY appsKeyOkChanged)
    // The sidebar.
    Q_PROPERTY(QString sidebarTitle READ sidebarTitle NOTIFY draftChanged)
    Q_PROPERTY(QStringList steps READ steps NOTIFY draftChanged)
    Q_PROPERTY(int current READ current NOTIFY draftChanged)
    Q_PROPERTY(QVariantList jumpable READ jumpable NOTIFY draftChanged)
    Q_PROPERTY(QString summaryName READ summaryName NOTIFY draftChanged)
    // The review card.
    Q_PROPERTY(QString projectTitle READ projectTitle NOTIFY draftChanged)
    Q_PROPERTY(QString folderLine READ folderLine NOTIFY draftChanged)
    Q_PROPERTY(int hireTotal READ hireTotal NOTIFY draftChanged)
    Q_PROPERTY(QString hireCount READ hireCount NOTIFY draftChanged)
    Q_PROPERTY(QString hireDepartments READ hireDepartments NOTIFY draftChanged)
    // The first four hires {name, hue}.
    Q_PROPERTY(QVariantList hireFaces READ hireFaces NOTIFY draftChanged)
    // The team step's outline, bound to the draft.
    Q_PROPERTY(FirstHiresModel* team READ team CONSTANT)

public:
    // Made by QML: bound to its engine's model as QML begins it.
    explicit CompanyWizardModel(QObject* parent = nullptr);
    CompanyWizardModel(AppModel* model, QObject* parent);
    ~CompanyWizardModel() override;

    bool open() const;
    bool editing() const;
    QString name() const;
    void setName(const QString& v);
    QString mission() const;
    void setMission(const QString& v);
    QString cosName() const;
    void setCosName(const QString& v);
    QString projectName() const;
    void setProjectName(const QString& v);
    QString projectPath() const;
    QVariantMap theme() const;
    void setTheme(const QVariantMap& v);
    int step() const;
    int stepKey() const;
    bool forward() const;
    double progress() const;
    QString title() const;
    QString subtitle() const;
    QString primaryTitle() const;
    bool primaryEnabled() const;
    bool wide() const;
    bool hasBack() const;
    bool committing() const;
    QString namePlaceholder() const { return QStringLiteral("Northwind Studio"); }
    QString chiefAvatarName() const;
    bool appsKeyOk() const { return appsKeyOk_; }
    // Follows the apps centre's key; tests set it themselves.
    void setAppsKeyOk(bool ok);
    QString sidebarTitle() const;
    QStringList steps() const;
    int current() const;
    QVariantList jumpable() const;
    QString summaryName() const;
    QString projectTitle() const;
    QString folderLine() const;
    int hireTotal() const;
    QString hireCount() const;
    QString hireDepartments() const;
    QVariantList hireFaces() const;
    FirstHiresModel* team() const { return team_; }

    // The primary button, Return and Ctrl+Return: the next step, or the commit on the last.
    // Nothing while the step's rule forbids it or a commit runs.
    Q_INVOKABLE void primary();
    Q_INVOKABLE void back();
    // A click on row `index` of the step list, when that row may be clicked.
    Q_INVOKABLE void jump(int index);
    Q_INVOKABLE void cancel();
    // Return in the name field: on to the purpose step once the name is not empty.
    Q_INVOKABLE void submitName();
    // Return in the chief's name field: straight to the review.
    Q_INVOKABLE void submitChief();
    // A folder chosen or dropped for the first project; anything but a folder is ignored (the
    // check runs off the GUI thread). An empty project name takes the folder's display name.
    Q_INVOKABLE void choosePath(const QString& path);

Q_SIGNALS:
    void draftChanged();
    void committingChanged();
    void appsKeyOkChanged();

private:
    // Follows the workspace flow and the apps key of the model (when there is one).
    void start() override;
    // The open draft, else an empty one; read afresh by every getter, so not copied.
    const CompanyDraft& draft() const;
    // Writes the draft when it changed; nothing while the wizard is closed.
    void write(const CompanyDraft& d);
    CompanyFlow* flow() const;

    FirstHiresModel* team_ = nullptr;
    bool appsKeyOk_ = false;
    std::shared_ptr<MainAnchor> anchor_;
};

} // namespace didid
