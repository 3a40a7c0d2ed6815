/*
 * Holds the values QML binds to, computed ahead of the reads. Both models derive from StageElement
 * and override recompute, which replaces the stored results; the getters tied to the frame signal
 * then read those members without computing a pose. PersonNodeModel also depends on an id set from
 * outside, while YouChipModel depends on the clock alone. Until the first recompute the members
 * hold their defaults, and both opacities read 0.
 */
#pragma once

// The models behind the staged people and the CEO's chip: each recomputes its pose from
// the stage clock on every tick and hands QML plain numbers.

#include "ui/tour/TourStageTypes.h"
#include "ui/tour/people/PersonPose.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace didid {

// Splits its properties by what they depend on. role, hue and avatarName follow the id alone, look
// the cast member up on each read and notify with personChanged; the pose, name and badge values
// change with the clock and notify with frame. A new property needs the signal that matches its
// source, or its bindings go stale.
class PersonNodeModel : public StageElement {
    Q_OBJECT
    QML_ELEMENT
    // The cast member's id; an unknown id draws nothing.
    Q_PROPERTY(QString person READ person WRITE setPerson NOTIFY personChanged)
    Q_PROPERTY(QString firstName READ firstName NOTIFY frame)
    Q_PROPERTY(QString role READ role NOTIFY personChanged)
    Q_PROPERTY(double hue READ hue NOTIFY personChanged)
    Q_PROPERTY(QString avatarName READ avatarName NOTIFY personChanged)
    Q_PROPERTY(QPointF position READ position NOTIFY frame)
    Q_PROPERTY(double card READ card NOTIFY frame)
    Q_PROPERTY(double size READ size NOTIFY frame)
    Q_PROPERTY(double opacity READ opacity NOTIFY frame)
    Q_PROPERTY(double blur READ blur NOTIFY frame)
    Q_PROPERTY(double avatar READ avatar NOTIFY frame)
    Q_PROPERTY(double nodeWidth READ nodeWidth NOTIFY frame)
    Q_PROPERTY(double nodeHeight READ nodeHeight NOTIFY frame)
    Q_PROPERTY(double textOpacity READ textOpacity NOTIFY frame)
    Q_PROPERTY(double shadowOpacity READ shadowOpacity NOTIFY frame)
    Q_PROPERTY(bool badge READ badge NOTIFY frame)
    Q_PROPERTY(bool working READ working NOTIFY frame)
    Q_PROPERTY(double badgeOpacity READ badgeOpacity NOTIFY frame)

public:
    explicit PersonNodeModel(QObject* parent = nullptr) : StageElement(parent) {}

    QString person() const { return id_; }
    void setPerson(const QString& id);
    QString firstName() const { return firstName_; }
    QString role() const;
    double hue() const;
    QString avatarName() const;

    const PersonPose& pose() const { return pose_; }
    QPointF position() const { return pose_.position; }
    double card() const { return pose_.card; }
    double size() const { return pose_.size; }
    // Gated by found_ because recompute leaves the old pose in place for an unknown id: after a
    // person at opacity 1, an id outside the cast still reads 0 here.
    double opacity() const { return found_ ? pose_.opacity : 0; }
    double blur() const { return pose_.blur; }
    double avatar() const { return frame_.avatar; }
    double nodeWidth() const { return frame_.width; }
    double nodeHeight() const { return frame_.height; }
    double textOpacity() const { return frame_.textOpacity; }
    double shadowOpacity() const { return frame_.shadowOpacity; }
    bool badge() const { return frame_.badge; }
    bool working() const { return working_; }
    double badgeOpacity() const { return badgeOpacity_; }

Q_SIGNALS:
    void personChanged();

protected:
    void recompute() override;

private:
    QString id_;
    bool found_ = false;
    // frame_ is derived from this pose, so recompute has to replace the two together and in this
    // order.
    PersonPose pose_;
    NodeFrame frame_;
    QString firstName_;
    bool working_ = false;
    double badgeOpacity_ = 1;
};

class YouChipModel : public StageElement {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name NOTIFY frame)
    Q_PROPERTY(QString initial READ initial NOTIFY frame)
    Q_PROPERTY(double scale READ scale NOTIFY frame)
    Q_PROPERTY(double opacity READ opacity NOTIFY frame)
    Q_PROPERTY(double blur READ blur NOTIFY frame)
    Q_PROPERTY(QPointF position READ position CONSTANT)

public:
    explicit YouChipModel(QObject* parent = nullptr) : StageElement(parent) {}

    QString name() const { return pose_.name; }
    QString initial() const { return pose_.initial; }
    double scale() const { return pose_.scale; }
    double opacity() const { return pose_.opacity; }
    double blur() const { return pose_.blur; }
    // A compile-time constant, so the property is CONSTANT and needs no signal; the chip's
    // entrance changes its scale, opacity and blur but not its place.
    QPointF position() const { return youChipCentre; }

protected:
    void recompute() override { pose_ = youChipPose(now()); }

private:
    YouChipPose pose_;
};

} // namespace didid
