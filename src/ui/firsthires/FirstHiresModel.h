#pragma once

// The team step of the workspace wizard: the outline of the proposed first hires as a keyed
// list (a person keeps its row while it moves, so the view animates the move), the step's
// own state (the open add row, the row under a drag, the preset menu) and the edits, which
// change the workspace draft through the binding the host hands in and nothing else. The
// host calls refresh() when the draft changed elsewhere. Main thread only.

#include "ui/firsthires/FirstHires.h"
#include "ui/model/KeyedListModel.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace didid {

// One outline row as QML reads it.
struct FirstHireListRow {
    QString key;
    QString kind; // "chief", "person" or "add"
    int depth = 0;
    QString hireId;   // a person's id
    QString leaderId; // an add row's leader; empty at the chief's level
    QString name;     // the person's or the chief's name
    QString seatName; // the name the seat came with
    QString title;
    QString owns;
    double hue = 0;
    bool manager = false;
    QString leaderName; // an add row's
    QString department; // an add row's; empty at the chief's level
    bool operator==(const FirstHireListRow&) const = default;
};

class FirstHiresModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the wizard")

    // Rows {key, kind, depth, hireId, leaderId, name, seatName, title, owns, hue, manager,
    // leaderName, department}, keyed by `key`, in outline order.
    Q_PROPERTY(KeyedListBase* rows READ rows CONSTANT)
    // The key of the add row whose search is open; "" for none.
    Q_PROPERTY(QString adding READ adding WRITE setAdding NOTIFY addingChanged)
    // The key of the row a dragged person hovers; "" for none.
    Q_PROPERTY(QString dropTarget READ dropTarget WRITE setDropTarget NOTIFY dropTargetChanged)
    Q_PROPERTY(bool teamsOpen READ teamsOpen WRITE setTeamsOpen NOTIFY teamsOpenChanged)
    Q_PROPERTY(QString chiefName READ chiefName NOTIFY draftChanged)
    // The model everybody is on; "" when they differ.
    Q_PROPERTY(QString everyoneModel READ everyoneModel NOTIFY draftChanged)
    // The preset the hires came from; "" for none.
    Q_PROPERTY(QString teamSource READ teamSource NOTIFY draftChanged)
    // Each hire's id, ">" and its manager, in list order: changes exactly when the
    // reporting structure does.
    Q_PROPERTY(QString structure READ structure NOTIFY draftChanged)

public:
    struct Binding {
        std::function<CompanyDraft()> get;
        std::function<void(CompanyDraft)> set;
    };

    explicit FirstHiresModel(Binding draft, QObject* parent = nullptr);

    KeyedListBase* rows() const { return rows_; }
    const std::vector<FirstHireListRow>& rowItems() const { return rows_->items(); }
    QString adding() const { return adding_; }
    void setAdding(const QString& key);
    QString dropTarget() const { return dropTarget_; }
    void setDropTarget(const QString& key);
    bool teamsOpen() const { return teamsOpen_; }
    void setTeamsOpen(bool open);
    QString chiefName() const;
    QString everyoneModel() const;
    QString teamSource() const;
    QString structure() const;

    // Re-reads the draft.
    Q_INVOKABLE void refresh();

    // The step came on screen.
    Q_INVOKABLE void seed();
    // The suggested preset for the draft's purpose and project, with the reason.
    TeamPreset::Suggestion suggestion() const;
    Q_INVOKABLE QString suggestedId() const;
    Q_INVOKABLE QString suggestedReason() const;
    // A preset by id; false for an unknown one.
    Q_INVOKABLE bool use(const QString& presetId);
    void use(const TeamPreset& preset);
    // A hire for the role at `roleIndex` of the role catalogue, under `leaderId` ("" for the
    // chief); its id, "" for an index outside the catalogue.
    Q_INVOKABLE QString add(int roleIndex, const QString& leaderId);
    QString add(const TeamPreset::Role& role, const QString& leaderId);
    Q_INVOKABLE bool remove(const QString& id);
    // `targetId` "" for the chief.
    Q_INVOKABLE bool reparent(const QString& id, const QString& targetId);
    Q_INVOKABLE bool rename(const QString& id, const QString& name);
    Q_INVOKABLE void setChiefName(const QString& name);
    Q_INVOKABLE QString leaderName(const QString& leaderId) const;
    // "" at the chief's level or for an unknown leader.
    Q_INVOKABLE QString department(const QString& leaderId) const;
    Q_INVOKABLE void setEveryone(const QString& model);

Q_SIGNALS:
    void addingChanged();
    void dropTargetChanged();
    void teamsOpenChanged();
    void draftChanged();

private:
    template <class Edit> auto edit(Edit&& change);

    Binding draft_;
    CompanyDraft shown_;
    KeyedListModel<FirstHireListRow>* rows_;
    QString adding_;
    QString dropTarget_;
    bool teamsOpen_ = false;
};

} // namespace didid
