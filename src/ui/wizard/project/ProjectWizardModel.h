#pragma once

// The project flow as QML reads it: the draft's fields (each setter writes the draft only
// when the value changed, and nothing once the flow is closed), the stage of the current
// step, its sidebar, the chosen folder's facts (read off the main thread, kept per path)
// and the flow's actions. The wizard and its sidebar each make one. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/Drafts.h"
#include "ui/model/KeyedListModel.h"
#include "ui/wizard/project/ProjectWizardRules.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace didid {

class AppModel;
class MainAnchor;

class ProjectWizardModel : public AppBound<QObject> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(bool open READ open NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(bool forward READ forward NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(int stepKey READ step NOTIFY changed)
    Q_PROPERTY(bool wide READ wide NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY changed)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)
    Q_PROPERTY(bool hasBack READ hasBack NOTIFY changed)
    // "archive", "withoutFolder" or "" for none.
    Q_PROPERTY(QString leading READ leading NOTIFY changed)
    // A commit or an archive runs: the buttons and Return do nothing meanwhile.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY changed)
    Q_PROPERTY(bool ownLook READ ownLook WRITE setOwnLook NOTIFY changed)
    Q_PROPERTY(QVariantMap theme READ theme WRITE setTheme NOTIFY changed)
    // The chosen folder; "" for none.
    Q_PROPERTY(QString path READ path NOTIFY changed)
    // The folder's last component as on disk, and its path with the home folder as "~".
    Q_PROPERTY(QString folderName READ folderName NOTIFY changed)
    Q_PROPERTY(QString shortPath READ shortPath NOTIFY changed)

    // The sidebar.
    Q_PROPERTY(QString sidebarTitle READ sidebarTitle NOTIFY changed)
    Q_PROPERTY(QStringList steps READ steps CONSTANT)
    Q_PROPERTY(QVariantList jumpable READ jumpable NOTIFY changed)
    // The name, "Untitled" only when empty.
    Q_PROPERTY(QString summaryName READ summaryName NOTIFY changed)

    // Looks: the project's as it will be, and the workspace's.
    Q_PROPERTY(QVariantMap shownTheme READ shownTheme NOTIFY changed)
    Q_PROPERTY(QVariantMap workspaceTheme READ workspaceTheme NOTIFY changed)
    Q_PROPERTY(QString workspaceDetail READ workspaceDetail NOTIFY changed)

    // The folder's facts: rows {key, on, title, detail}; known once read.
    Q_PROPERTY(bool factsKnown READ factsKnown NOTIFY factsChanged)
    Q_PROPERTY(KeyedListBase* factRows READ factRows CONSTANT)
    // The review's tags {key, text, symbol}, its faces (the first six) and its sentence.
    Q_PROPERTY(KeyedListBase* tags READ tags CONSTANT)
    Q_PROPERTY(QVariantList people READ people NOTIFY changed)
    Q_PROPERTY(QString teamSentence READ qTeamSentence NOTIFY changed)
    // Whether this instance reads folders (the sidebar's does not).
    Q_PROPERTY(bool readsFacts READ readsFacts WRITE setReadsFacts NOTIFY readsFactsChanged)

public:
    // On the application's model (QML).
    // Made by QML: bound to its engine's model as QML begins it.
    explicit ProjectWizardModel(QObject* parent = nullptr);
    ProjectWizardModel(AppModel* app, QObject* parent);
    ~ProjectWizardModel() override;

    bool open() const;
    bool editing() const;
    int step() const;
    bool forward() const;
    double progress() const { return stage().progress; }
    bool wide() const { return stage().wide; }
    QString title() const;
    QString subtitle() const;
    QString primaryTitle() const;
    bool primaryEnabled() const;
    bool hasBack() const { return stage().hasBack; }
    QString leading() const;
    bool busy() const;

    QString name() const;
    void setName(const QString& v);
    QString notes() const;
    void setNotes(const QString& v);
    bool ownLook() const;
    void setOwnLook(bool v);
    QVariantMap theme() const;
    void setTheme(const QVariantMap& v);
    QString path() const;
    QString folderName() const;
    QString shortPath() const;

    QString sidebarTitle() const;
    QStringList steps() const;
    QVariantList jumpable() const;
    QString summaryName() const;

    QVariantMap shownTheme() const;
    QVariantMap workspaceTheme() const;
    QString workspaceDetail() const;

    bool factsKnown() const { return facts_.has_value(); }
    KeyedListBase* factRows() const { return factRows_; }
    KeyedListBase* tags() const { return tags_; }
    const std::vector<FactRowValue>& factRowItems() const { return factRows_->items(); }
    const std::vector<ReviewTag>& tagItems() const { return tags_->items(); }
    QVariantList people() const;
    QString qTeamSentence() const;
    bool readsFacts() const { return readsFacts_; }
    void setReadsFacts(bool v);

    // The step's primary action (also Return in the name field); nothing while disabled or busy.
    Q_INVOKABLE void primary();
    Q_INVOKABLE void back();
    // A click on the sidebar's row.
    Q_INVOKABLE void jump(int index);
    // "Cancel" and Escape: closes the flow, saving nothing.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void archive();
    Q_INVOKABLE void continueWithoutFolder();
    // The folder chooser, starting in the chosen folder (else the home folder).
    Q_INVOKABLE void chooseFolder();
    // A drop of file URLs: refused when empty; otherwise the first is taken when it is a folder.
    Q_INVOKABLE bool dropUrls(const QList<QUrl>& urls);
    // Takes the folder into the draft once its facts are read.
    Q_INVOKABLE void applyFolder(const QString& path);

Q_SIGNALS:
    void changed();
    void busyChanged();
    void factsChanged();
    void readsFactsChanged();
    // A folder was taken into the draft.
    void folderApplied();

private:
    // Follows the project flow of the model (when there is one).
    void start() override;
    std::optional<ProjectDraft> draft() const;
    ProjectDraft shown() const;
    ProjectStage stage() const { return projectStage(shown()); }
    template <class F> void write(F change);
    void draftChanged();
    void refreshFacts(bool fresh);
    void factsArrived();

    FolderFactsCache* cache_ = nullptr;
    std::shared_ptr<MainAnchor> anchor_;
    KeyedListModel<FactRowValue>* factRows_;
    KeyedListModel<ReviewTag>* tags_;
    std::optional<FolderFacts> facts_;
    std::optional<std::string> lastPath_;
    std::optional<ProjectDraft::Step> lastStep_;
    bool readsFacts_ = true;
    // Counts closings of the flow and folders applied: a late folder lands only in the
    // draft it was chosen for, and only the latest.
    uint64_t generation_ = 0;
    uint64_t applying_ = 0;
};

} // namespace didid
