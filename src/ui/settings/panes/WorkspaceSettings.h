#pragma once

// The Workspace settings pane of the open workspace: its name, mission, theme swatches,
// chief of staff, projects, spend, reply limit and archiving. It keeps no copy of office
// data: every value is read from the snapshot, and every write is one field-level office
// operation applied to the stored row, so what the engine changed meanwhile stays. While
// a write of a field runs, that field's control does nothing; a failure is a toast.
// Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/KeyedListModel.h"
#include "ui/settings/panes/SettingsPaneModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <string>

namespace didid {

class AppModel;
struct CompanySnapshot;
struct ThemeColor;

// A theme point's swatch colour ("#rrggbb").
QString workspaceSwatch(const ThemeColor& color);
// "<name> runs the team day to day …", or "None yet." when the chief is not on the team.
QString chiefCaption(const CompanySnapshot& snap);
QString archiveWorkspaceMessage(const CompanySnapshot& snap);

struct WorkspaceProjectItem {
    QString id;
    QString name;
    QString caption;
    bool canArchive = false;
    bool busy = false;
    bool operator==(const WorkspaceProjectItem&) const = default;
};

class WorkspaceSettingsModel : public AppBound<SettingsPaneModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(bool hasCompany READ hasCompany NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString mission READ mission NOTIFY changed)
    Q_PROPERTY(QStringList swatches READ swatches NOTIFY changed)
    Q_PROPERTY(QString chiefCaption READ qChiefCaption NOTIFY changed)
    // Empty when the chief of staff is not on the team.
    Q_PROPERTY(QString chiefId READ chiefId NOTIFY changed)
    Q_PROPERTY(QString spentToday READ spentToday NOTIFY changed)
    Q_PROPERTY(QString spentThisMonth READ spentThisMonth NOTIFY changed)
    Q_PROPERTY(int hopCap READ hopCap NOTIFY changed)
    Q_PROPERTY(QString archiveTitle READ archiveTitle NOTIFY changed)
    Q_PROPERTY(QString archiveMessage READ archiveMessage NOTIFY changed)
    // {projectId, name, caption, canArchive, busy}, by id.
    Q_PROPERTY(KeyedListBase* projects READ projectsModel CONSTANT)

public:
    explicit WorkspaceSettingsModel(QObject* parent = nullptr);
    WorkspaceSettingsModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    static constexpr int minHopCap = 1;
    static constexpr int maxHopCap = 30;

    bool hasCompany() const;
    QString name() const;
    QString mission() const;
    QStringList swatches() const;
    QString qChiefCaption() const;
    QString chiefId() const;
    QString spentToday() const;
    QString spentThisMonth() const;
    int hopCap() const;
    QString archiveTitle() const;
    QString archiveMessage() const;
    KeyedListBase* projectsModel() const { return projects_; }
    const std::vector<WorkspaceProjectItem>& projectRows() const { return projects_->items(); }

    // An empty name is ignored.
    Q_INVOKABLE void commitName(const QString& text);
    Q_INVOKABLE void commitMission(const QString& text);
    // Kept within 1…30; each accepted step is one write.
    Q_INVOKABLE void setHopCap(int value);
    Q_INVOKABLE void editTheme();
    Q_INVOKABLE void newProject();
    Q_INVOKABLE void editProject(const QString& projectId);
    Q_INVOKABLE void archiveProject(const QString& projectId);
    Q_INVOKABLE void openChief();
    // After the CEO confirmed; the workspace picker shows afterwards, whatever the outcome.
    Q_INVOKABLE void archiveWorkspace();

Q_SIGNALS:
    void changed();

private:
    // What a constructor given a model does with it.
    void start() override;
    void rebuild() override;

    KeyedListModel<WorkspaceProjectItem>* projects_;
};

} // namespace didid
