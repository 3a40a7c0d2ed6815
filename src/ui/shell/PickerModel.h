#pragma once

// The workspace picker's state for QML: the rows with their figures, the greeting, the
// agent tool's version, the start-up error, and the keyboard and pointer selection. Made
// fresh each time the picker comes on screen (which also ends any theme preview); it
// observes the workspaces' figures only while it lives. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#ifndef Q_MOC_RUN
#include "ui/model/CompanySnapshot.h"
#endif

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;

class PickerModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The rows keyed by workspace id: {id, name, mission, initial, hint, theme, hasStats,
    // badge, badgeText, projectsText, people}.
    Q_PROPERTY(KeyedListBase* workspaces READ workspacesModel CONSTANT)
    // The same rows as one list (the picker's view reads these until it moves to the keyed
    // list).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY rowsChanged)
    // "Divozo Code <version>", or empty.
    Q_PROPERTY(QString versionText READ versionText NOTIFY rowsChanged)
    Q_PROPERTY(int selected READ selected WRITE setSelected NOTIFY selectionChanged)
    Q_PROPERTY(QString hovered READ hovered NOTIFY selectionChanged)
    // The highlighted row's index, or -1.
    Q_PROPERTY(int highlighted READ highlighted NOTIFY selectionChanged)
    // The start-up error (a database that could not be opened, a server that could not
    // start), or empty: the picker shows it as a notice.
    Q_PROPERTY(QString startupError READ startupError NOTIFY startupErrorChanged)

public:
    // Made by QML: bound to its engine's model and office as QML begins it.
    explicit PickerModel(QObject* parent = nullptr);
    PickerModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    QVariantList rows() const;
    int count() const { return workspaces_->count(); }
    const std::vector<QVariantMap>& workspaceRows() const { return workspaces_->items(); }
    QString greeting() const;
    QString versionText() const;
    int selected() const { return selected_; }
    void setSelected(int v);
    QString hovered() const { return hovered_ ? QString::fromStdString(*hovered_) : QString(); }
    int highlighted() const;
    QString startupError() const;

    // The hour the greeting is for (tests fix it; otherwise the local time's).
    void setHour(std::optional<int> hour) { hour_ = hour; }

    Q_INVOKABLE void moveUp();
    Q_INVOKABLE void moveDown();
    // Opens the workspace at that index; nothing outside the list.
    Q_INVOKABLE void openIndex(int index);
    Q_INVOKABLE void openSelected() { openIndex(selected_); }
    Q_INVOKABLE void hoverEnter(const QString& id, int index);
    Q_INVOKABLE void hoverLeave(const QString& id);
    Q_INVOKABLE void newWorkspace();

Q_SIGNALS:
    void rowsChanged();
    void selectionChanged();
    void startupErrorChanged();

private:
    // Follows the model (when there is one) and lists its workspaces.
    void start() override;
    void rebuild();
    KeyedListBase* workspacesModel() const { return workspaces_; }

    KeyedListModel<QVariantMap>* workspaces_;
    std::map<std::string, WorkspaceStats> stats_;
    int selected_ = 0;
    std::optional<std::string> hovered_;
    std::optional<int> hour_;
};

} // namespace didid
