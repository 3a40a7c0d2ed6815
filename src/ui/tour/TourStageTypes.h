#pragma once

// What the stage's views share: the clock of the frame on screen (one per stage, set by the
// tour's view each display frame, or by tests at fixed moments), the tour's actions, and
// the base of every element's model, which recomputes its pose from the clock.

#include "ui/tour/StageClock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace didid {

class TourClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString scene READ scene NOTIFY ticked)
    Q_PROPERTY(double t READ t NOTIFY ticked)
    Q_PROPERTY(bool hasHired READ hasHired NOTIFY ticked)
    Q_PROPERTY(double hired READ hired NOTIFY ticked)
    Q_PROPERTY(bool hasSwitched READ hasSwitched NOTIFY ticked)
    Q_PROPERTY(double switched READ switched NOTIFY ticked)
    Q_PROPERTY(int project READ project NOTIFY ticked)
    Q_PROPERTY(int projectStep READ projectStep NOTIFY ticked)
    Q_PROPERTY(bool userSwitched READ userSwitched NOTIFY ticked)
    Q_PROPERTY(QString name READ name NOTIFY ticked)
    Q_PROPERTY(QString chief READ chief NOTIFY ticked)
    Q_PROPERTY(QString chiefFirst READ chiefFirst NOTIFY ticked)
    // The cast's ids in drawing order.
    Q_PROPERTY(QStringList cast READ cast CONSTANT)

public:
    explicit TourClock(QObject* parent = nullptr) : QObject(parent) {}

    const StageClock& clock() const { return clock_; }
    void set(StageClock clock);
    // For tests and QML: a moment of a scene ("hello" … "welcome"); other fields kept.
    Q_INVOKABLE void setMoment(const QString& scene, double t);
    Q_INVOKABLE void setHired(double seconds);   // < 0: none
    Q_INVOKABLE void setSwitched(double seconds); // < 0: none
    Q_INVOKABLE void setProject(int project, int step, bool byYou);
    Q_INVOKABLE void setNames(const QString& name, const QString& chief);

    QString scene() const;
    double t() const { return clock_.t; }
    bool hasHired() const { return clock_.hired.has_value(); }
    double hired() const { return clock_.hired.value_or(-1); }
    bool hasSwitched() const { return clock_.switched.has_value(); }
    double switched() const { return clock_.switched.value_or(-1); }
    int project() const { return clock_.project; }
    int projectStep() const { return clock_.projectStep; }
    bool userSwitched() const { return clock_.userSwitched; }
    QString name() const { return QString::fromStdString(clock_.name); }
    QString chief() const { return QString::fromStdString(clock_.chief); }
    QString chiefFirst() const { return QString::fromStdString(clock_.chiefFirst()); }
    static QStringList cast();

Q_SIGNALS:
    void ticked();

private:
    StageClock clock_;
};

// The tour's actions as the stage sees them, and what the tools check found. Outside the
// tour both actions do nothing and every tool is missing.
class TourActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool divozo READ divozo NOTIFY toolsChanged)
    Q_PROPERTY(QString divozoVersion READ divozoVersion NOTIFY toolsChanged)
    Q_PROPERTY(bool git READ git NOTIFY toolsChanged)
    Q_PROPERTY(bool gh READ gh NOTIFY toolsChanged)
    // null while undetermined, else true or false
    Q_PROPERTY(QVariant ghSignedIn READ ghSignedIn NOTIFY toolsChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY toolsChanged)

public:
    struct Tools {
        bool divozo = false;
        std::optional<std::string> divozoVersion;
        bool git = false;
        bool gh = false;
        std::optional<bool> ghSignedIn;
        bool operator==(const Tools&) const = default;
    };

    explicit TourActions(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE void hire() {
        if (onHire) onHire();
    }
    Q_INVOKABLE void pickProject(int index) {
        if (onPick) onPick(index);
    }
    Q_INVOKABLE void recheck() {
        if (onRecheck) onRecheck();
    }

    const Tools& tools() const { return tools_; }
    void setTools(Tools tools);
    void setChecking(bool checking);

    bool divozo() const { return tools_.divozo; }
    QString divozoVersion() const { return QString::fromStdString(tools_.divozoVersion.value_or("")); }
    bool git() const { return tools_.git; }
    bool gh() const { return tools_.gh; }
    QVariant ghSignedIn() const { return tools_.ghSignedIn ? QVariant(*tools_.ghSignedIn) : QVariant(); }
    bool checking() const { return checking_; }

    std::function<void()> onHire;
    std::function<void(int)> onPick;
    std::function<void()> onRecheck;

Q_SIGNALS:
    void toolsChanged();

private:
    Tools tools_;
    bool checking_ = false;
};

// Base of the models of the stage's elements: holds the clock and recomputes on each tick.
class StageElement : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(didid::TourClock* clock READ clock WRITE setClock NOTIFY clockChanged)

public:
    explicit StageElement(QObject* parent = nullptr) : QObject(parent) {}

    TourClock* clock() const { return clock_; }
    void setClock(TourClock* clock);
    // The clock's value, or a hello-scene clock at 0 without one.
    const StageClock& now() const;

Q_SIGNALS:
    void clockChanged();
    // The pose changed (emitted after every recompute).
    void frame();

protected:
    // Computes the pose from now(); called on every tick and when the clock is set.
    virtual void recompute() {}
    void update() {
        recompute();
        Q_EMIT frame();
    }

private:
    QPointer<TourClock> clock_;
    QMetaObject::Connection tick_;
};

} // namespace didid
