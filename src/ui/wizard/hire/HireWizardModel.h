#pragma once

// The hire wizard's bridge to QML: the hire draft's fields (a setter writes the draft only
// when its value changed), the stage and sidebar values worked out by HireRules, the
// placement step's people and departments as keyed lists, and the actions, each going
// through the hire flow. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/Drafts.h"
#include "ui/model/KeyedListModel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>

namespace didid {

class AppModel;
class HireFlow;

// One card of the "Reports to" grid; id "" is the CEO.
struct HirePersonRow {
    QString id;
    QString name;
    QString title;
    QVariantMap avatar;
    bool operator==(const HirePersonRow&) const = default;
};

// One chip of the department row; id "" is "None".
struct HireDepartmentRow {
    QString id;
    QString name;
    double hue = -1; // below 0: no dot
    bool operator==(const HireDepartmentRow&) const = default;
};

class HireWizardModel : public AppBound<QObject> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(bool open READ open NOTIFY changed)
    // The draft.
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(bool forward READ forward NOTIFY changed)
    Q_PROPERTY(QString need READ need WRITE setNeed NOTIFY changed)
    Q_PROPERTY(QString templateId READ templateId NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString jobTitle READ jobTitle NOTIFY changed)
    Q_PROPERTY(QVariantMap avatar READ avatar NOTIFY changed)
    // "" for the CEO.
    Q_PROPERTY(QString reportsToId READ reportsToId WRITE setReportsToId NOTIFY changed)
    // "" for none.
    Q_PROPERTY(QString departmentId READ departmentId WRITE setDepartmentId NOTIFY changed)
    Q_PROPERTY(bool designing READ designing NOTIFY changed)
    // The stage.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(int stepKey READ stepKey NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY changed)
    // Also off while the hire is being stored.
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)
    Q_PROPERTY(bool wide READ wide NOTIFY changed)
    Q_PROPERTY(bool hasBack READ hasBack NOTIFY changed)
    Q_PROPERTY(bool offersRetry READ offersRetry NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool committing READ committing NOTIFY changed)
    Q_PROPERTY(QStringList examples READ examples CONSTANT)
    Q_PROPERTY(QString quotedBrief READ quotedBrief NOTIFY changed)
    // Role cards {id, title, blurb}, the chief of staff left out.
    Q_PROPERTY(QVariantList roles READ roles CONSTANT)
    // The sidebar.
    Q_PROPERTY(QStringList steps READ steps NOTIFY changed)
    Q_PROPERTY(int current READ step NOTIFY changed)
    Q_PROPERTY(QVariantList jumpable READ jumpable NOTIFY changed)
    Q_PROPERTY(bool showsSummary READ showsSummary NOTIFY changed)
    // The placement step.
    Q_PROPERTY(KeyedListBase* people READ people CONSTANT)
    Q_PROPERTY(KeyedListBase* departments READ departments CONSTANT)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(bool addingDepartment READ addingDepartment WRITE setAddingDepartment NOTIFY departmentFieldChanged)
    Q_PROPERTY(QString newDepartment READ newDepartment WRITE setNewDepartment NOTIFY departmentFieldChanged)

public:
    // Made by QML: bound to its engine's model as QML begins it.
    explicit HireWizardModel(QObject* parent = nullptr);
    explicit HireWizardModel(AppModel* app, QObject* parent = nullptr);

    bool open() const;
    QString mode() const;
    void setMode(const QString& mode);
    int step() const;
    bool forward() const;
    QString need() const;
    void setNeed(const QString& need);
    QString templateId() const;
    QString name() const;
    QString jobTitle() const;
    QVariantMap avatar() const;
    QString reportsToId() const;
    // A change of manager brings the manager's department when none is chosen.
    void setReportsToId(const QString& id);
    QString departmentId() const;
    void setDepartmentId(const QString& id);
    bool designing() const;

    double progress() const;
    int stepKey() const;
    QString title() const;
    QString subtitle() const;
    QString primaryTitle() const;
    bool primaryEnabled() const;
    bool wide() const;
    bool hasBack() const;
    bool offersRetry() const;
    QString note() const;
    bool committing() const;
    QStringList examples() const;
    QString quotedBrief() const;
    QVariantList roles() const;

    QStringList steps() const;
    QVariantList jumpable() const;
    bool showsSummary() const;

    KeyedListBase* people() const { return people_; }
    KeyedListBase* departments() const { return departments_; }
    const std::vector<HirePersonRow>& peopleRows() const { return people_->items(); }
    const std::vector<HireDepartmentRow>& departmentRows() const { return departments_->items(); }
    QString hint() const;
    bool addingDepartment() const { return adding_; }
    void setAddingDepartment(bool on);
    QString newDepartment() const { return newDepartment_; }
    void setNewDepartment(const QString& text);

    // "Continue" or "Hire …"; nothing while it may not run.
    Q_INVOKABLE void primary();
    Q_INVOKABLE void back();
    // A sidebar row; nothing for a row that may not be clicked.
    Q_INVOKABLE void jump(int index);
    Q_INVOKABLE void cancel();
    // "Try someone else".
    Q_INVOKABLE void tryAgain();
    Q_INVOKABLE void useExample(int index);
    Q_INVOKABLE void chooseTemplate(const QString& id);
    // Return in the inline field: stores the typed department (trimmed of spaces and tabs)
    // and selects it; a blank name, or no workspace, only closes the field.
    Q_INVOKABLE void createDepartment();

Q_SIGNALS:
    void changed();
    void departmentFieldChanged();

private:
    // Follows the hire flow of the model (when there is one) and lists its people.
    void start() override;
    // The open draft, else an empty one; read afresh by every getter, so not copied.
    const HireState& draft() const;
    // The draft binding: stores `next` only when it differs.
    void write(const HireState& next);
    void refresh();
    void rebuildLists();

    HireFlow* flow_ = nullptr;
    KeyedListModel<HirePersonRow>* people_;
    KeyedListModel<HireDepartmentRow>* departments_;
    bool adding_ = false;
    QString newDepartment_;
    // A department is being stored: another press waits for it.
    bool creatingDepartment_ = false;
    std::optional<HireState::Step> shownStep_;
};

// The designing view's clock: seconds since it came up, on a monotonic clock, and the
// phase line for that moment. QML calls tick() on every frame.
class DesigningClock : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(double seconds READ seconds NOTIFY ticked)
    Q_PROPERTY(QString phase READ phase NOTIFY ticked)

public:
    explicit DesigningClock(QObject* parent = nullptr);
    // Seconds from an outside source, for tests.
    explicit DesigningClock(std::function<double()> now, QObject* parent = nullptr);

    double seconds() const { return seconds_; }
    QString phase() const;
    Q_INVOKABLE void tick();
    // Every clock reads this moment instead of its own while set (a screenshot run
    // pictures the view standing still, in one phase); nullopt lets them run again.
    static void holdAt(std::optional<double> seconds);

Q_SIGNALS:
    void ticked();

private:
    std::function<double()> now_;
    QElapsedTimer timer_;
    double seconds_ = 0;
};

} // namespace didid
