#pragma once

// The team step of the workspace wizard: the outline of the proposed first hires as a keyed
// list (a person keeps its row while it moves, so the view animates the move), the step's
// own state (the open add row, the row under a drag, the preset menu) and the edits, which
// change the workspace draft through the binding the host hands in and nothing else. The
// host calls refresh() when the draft changed elsewhere. Main thread only.

#include "ui/wizard/firsthires/FirstHires.h"
#include "ui/model/KeyedListModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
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
    // A person's or the chief's model, effort, fast mode and apps.
    QString model;
    QString effort;
    bool fast = false;
    QStringList apps;
    QString removeTip; // a person's remove button
    bool operator==(const FirstHireListRow&) const = default;
};

class FirstHiresModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the wizard")

    // Rows {key, kind, depth, hireId, leaderId, name, seatName, title, owns, hue, manager,
    // leaderName, department, modelId, effort, fast, apps, removeTip}, keyed by `key`, in
    // outline order.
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
    // The header: "Suggested" or "Your team", the source preset's name ("" unless it has
    // seats), the people counted with the chief, the subtitle.
    // The preset suggested for the draft's purpose and project.
    Q_PROPERTY(QString suggestedPreset READ suggestedId NOTIFY draftChanged)
    Q_PROPERTY(QString titleLead READ titleLead NOTIFY draftChanged)
    Q_PROPERTY(QString presetName READ presetName NOTIFY draftChanged)
    Q_PROPERTY(int headcount READ headcount NOTIFY draftChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY draftChanged)
    // "Everyone on Opus 5.5" or "Mixed models".
    Q_PROPERTY(QString everyoneLabel READ everyoneLabel NOTIFY draftChanged)
    // The menu of the header's model pill: {modelId, text} per current model.
    Q_PROPERTY(QVariantList everyoneChoices READ everyoneChoices CONSTANT)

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
    QString titleLead() const;
    QString presetName() const;
    int headcount() const;
    QString subtitle() const;
    QString everyoneLabel() const;
    QVariantList everyoneChoices() const;

    // "people" for any count but one.
    Q_INVOKABLE static QString countText(int headcount);
    // "Don't hire " and the first word of the name, or "them".
    static QString removeTip(const std::string& name);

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

    // One person's fields; `key` is "chief" or a hire's id. False when nothing changed.
    Q_INVOKABLE bool chooseModel(const QString& key, const QString& model);
    Q_INVOKABLE bool chooseEffort(const QString& key, const QString& effort);
    Q_INVOKABLE bool setFast(const QString& key, bool on);
    Q_INVOKABLE bool setApps(const QString& key, const QStringList& apps);

    // A drag entered or left the row with `key`: leaving clears the target only while it is
    // still that row (a neighbour's enter may come first).
    Q_INVOKABLE void enterDrop(const QString& key);
    Q_INVOKABLE void leaveDrop(const QString& key);
    // `payload` dropped on the row with `key`; false (refused) when empty or the row's own
    // key. Anything else is handed to reparent, which ignores what names no hire.
    Q_INVOKABLE bool dropOn(const QString& key, const QString& payload);

Q_SIGNALS:
    void addingChanged();
    void dropTargetChanged();
    void teamsOpenChanged();
    void draftChanged();

private:
    template <class Edit> auto edit(Edit&& change);
    template <class Change> bool editPerson(const QString& key, Change&& change);

    Binding draft_;
    CompanyDraft shown_;
    KeyedListModel<FirstHireListRow>* rows_;
    QString adding_;
    QString dropTarget_;
    bool teamsOpen_ = false;
};

} // namespace didid
