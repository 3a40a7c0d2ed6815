#pragma once

// The routines page of the open workspace: its recurring routines as cards and the
// employees' pending one-off follow-ups as rows, both kept by id from the snapshot; the
// new-routine menu's templates and a card's edit open the routine editor on a draft. A
// card pauses, resumes, runs now and deletes; a follow-up row cancels. Each write is one
// office operation applied to the stored row; while it runs, that row's buttons do
// nothing; a failure reaches the CEO as a toast and the row keeps showing the stored
// record. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"
#include "ui/routines/RoutineDraft.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <set>
#include <string>

namespace didid {

class AppModel;
class RoutineEditorModel;
struct CompanySnapshot;

// Whom a routine wakes, as a row shows it: a person ("person", their id), a department
// ("department", its name and symbol), or a plain name ("text").
struct RoutineTargetView {
    QString kind;
    QString employeeId;
    QString name;
    QString symbol;
    bool operator==(const RoutineTargetView&) const = default;
};
RoutineTargetView routineTarget(const Routine& routine, const CompanySnapshot& snap);

// "now" within 45 seconds either way, else the locale's short relative phrase.
QString upcomingText(Timestamp date, Timestamp now, const std::string& locale);

struct RoutineCardItem {
    QString id;
    QString name;
    QString kindLabel;
    bool createsTask = false;
    RoutineTargetView target;
    QString schedule;
    QString scheduleTip;
    // Why the stored schedule cannot be read; empty when it can.
    QString problem;
    // "Next: …", "Next: —", "Paused" or "Broken: " and the problem, and the full date of
    // the next run (or nothing).
    QString nextText;
    QString nextTip;
    // "Last: …" with the stored status, or nothing for a routine that never ran.
    QString lastText;
    bool enabled = true;
    bool busy = false;
    bool operator==(const RoutineCardItem&) const = default;
};

struct FollowUpItem {
    QString id;
    QString name;
    RoutineTargetView target;
    QString note;
    QString when;
    QString whenTip;
    bool busy = false;
    bool operator==(const FollowUpItem&) const = default;
};

class RoutinesPageModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // {routineId, name, kindLabel, createsTask, targetKind, targetEmployeeId, targetName,
    // targetSymbol, schedule, scheduleTip, nextText, nextTip, lastText, enabled, busy}, by id.
    Q_PROPERTY(KeyedListBase* routines READ routinesModel CONSTANT)
    // {routineId, name, targetKind, targetEmployeeId, targetName, targetSymbol, note, when,
    // whenTip, busy}, by id, soonest first.
    Q_PROPERTY(KeyedListBase* followUps READ followUpsModel CONSTANT)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY staffChanged)
    Q_PROPERTY(QString menuHelp READ menuHelp NOTIFY staffChanged)
    Q_PROPERTY(RoutineEditorModel* editor READ editor CONSTANT)

public:
    explicit RoutinesPageModel(QObject* parent = nullptr);
    RoutinesPageModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);
    ~RoutinesPageModel() override;

    KeyedListBase* routinesModel() const { return routines_; }
    KeyedListBase* followUpsModel() const { return followUps_; }
    const std::vector<RoutineCardItem>& cards() const { return routines_->items(); }
    const std::vector<FollowUpItem>& followUpRows() const { return followUps_->items(); }
    bool canCreate() const;
    QString menuHelp() const;
    RoutineEditorModel* editor() const { return editor_; }

    // Opens the editor on a template's draft: "standup", "retro", "sweep" or "custom".
    Q_INVOKABLE void startTemplate(const QString& which);
    // Opens the editor on the stored routine.
    Q_INVOKABLE void edit(const QString& routineId);
    Q_INVOKABLE void setEnabled(const QString& routineId, bool enabled);
    Q_INVOKABLE void runNow(const QString& routineId);
    // After the CEO confirmed.
    Q_INVOKABLE void remove(const QString& routineId);
    Q_INVOKABLE void cancelFollowUp(const QString& routineId);
    // The relative times read again (the view calls it every 30 seconds).
    Q_INVOKABLE void refresh() { rebuild(); }
    // The confirmation's title for a routine: Delete “name”?
    Q_INVOKABLE QString deleteTitle(const QString& routineId) const;

Q_SIGNALS:
    void staffChanged();

private:
    // Makes the editor over the model and follows the snapshot.
    void start() override;
    const Routine* stored(const QString& id) const;
    void rebuild();
    // Runs `work` for the routine unless one of its writes runs already.
    void write(const QString& id, std::function<void(OfficeService&)> work);

    RoutineEditorModel* editor_ = nullptr;
    std::set<QString> busy_;
    KeyedListModel<RoutineCardItem>* routines_;
    KeyedListModel<FollowUpItem>* followUps_;
};

} // namespace didid
