#pragma once

// The Repositories settings pane of the open workspace: its git repositories, each with
// the untracked files copied into new worktrees, a setup script and whether pull requests
// wait for the CEO; adding one from a folder (checked with git) and forgetting one. The
// list is kept by id from the snapshot; each write is one office operation on the stored
// row; while a repository's write runs its controls do nothing. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/KeyedListModel.h"
#include "ui/settings/panes/SettingsPaneModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;
struct CompanySnapshot;
struct Repo;

// The committed "Files to copy" text as patterns: split at commas, each piece trimmed of
// spaces and tabs, empty pieces dropped, order and repeats kept.
std::vector<std::string> repoPatterns(const QString& text);
// A setup script as stored: none when only white space.
std::optional<std::string> repoScript(const QString& text);
// "Default branch main · default for 2 employees · git@…".
QString repoSummary(const Repo& repo, const CompanySnapshot& snap);
QString repoRemoveMessage(const Repo& repo, const CompanySnapshot& snap);

struct RepoSettingsItem {
    QString id;
    QString name;
    QString path;
    QString summary;
    QString patterns;
    QString script;
    bool prApproval = true;
    QString removeTitle;
    QString removeMessage;
    // A write of the row runs (Remove waits for it); the switch waits only for its own.
    bool busy = false;
    bool approvalBusy = false;
    bool operator==(const RepoSettingsItem&) const = default;
};

class RepositoriesSettingsModel : public AppBound<SettingsPaneModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(bool hasCompany READ hasCompany NOTIFY changed)
    Q_PROPERTY(bool adding READ adding NOTIFY changed)
    // {repoId, name, path, summary, patterns, script, prApproval, removeTitle,
    // removeMessage, busy, approvalBusy}, by id, by name.
    Q_PROPERTY(KeyedListBase* repos READ reposModel CONSTANT)

public:
    explicit RepositoriesSettingsModel(QObject* parent = nullptr);
    RepositoriesSettingsModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    bool hasCompany() const;
    bool adding() const { return adding_; }
    KeyedListBase* reposModel() const { return repos_; }
    const std::vector<RepoSettingsItem>& rows() const { return repos_->items(); }

    // Asks for a folder, then adds it.
    Q_INVOKABLE void addRepository();
    // Adds the repository the folder belongs to (its work tree's top).
    Q_INVOKABLE void addFolder(const QString& folder);
    Q_INVOKABLE void commitPatterns(const QString& repoId, const QString& text);
    Q_INVOKABLE void commitScript(const QString& repoId, const QString& text);
    Q_INVOKABLE void setApproval(const QString& repoId, bool on);
    // After the CEO confirmed.
    Q_INVOKABLE void remove(const QString& repoId);
    Q_INVOKABLE void reveal(const QString& repoId);

Q_SIGNALS:
    void changed();

private:
    // What a constructor given a model does with it.
    void start() override;
    const Repo* stored(const QString& id) const;
    void rebuild() override;
    void setAdding(bool on);

    bool adding_ = false;
    KeyedListModel<RepoSettingsItem>* repos_;
};

} // namespace didid
