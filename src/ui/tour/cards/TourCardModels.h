/*
 * Offers the two cards to the views as read-only properties backed by a stored pose, so the many
 * reads of a frame share one calculation. recompute() replaces the pose from the stage clock,
 * through hirePose() for the hire and enginePose() for the tools check, and the getters only pick
 * fields out of it. The hire card's wording comes separately from hireTexts() and does not take
 * part in the frame updates. The tools check has a second input, a TourActions object whose
 * findings can change independently of the clock.
 */
#pragma once

// The models behind the proposed hire card and the tools check card: each frame's pose as
// properties, recomputed on every tick of the stage's clock.

#include "ui/tour/cards/TourCards.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>

namespace didid {

// Numbers that move notify through frame, while the texts are CONSTANT because hireTexts() is
// built once. A text that could change during the tour would need a notifying property instead.
class ProposedHireModel : public StageElement {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active NOTIFY frame)
    Q_PROPERTY(bool hired READ hired NOTIFY frame)
    Q_PROPERTY(bool interactive READ interactive NOTIFY frame)
    Q_PROPERTY(double cardScale READ cardScale NOTIFY frame)
    Q_PROPERTY(double cardOpacity READ cardOpacity NOTIFY frame)
    Q_PROPERTY(double cardOffset READ cardOffset NOTIFY frame)
    Q_PROPERTY(double cardBlur READ cardBlur NOTIFY frame)
    Q_PROPERTY(double headerOpacity READ headerOpacity NOTIFY frame)
    Q_PROPERTY(double portraitOpacity READ portraitOpacity NOTIFY frame)
    Q_PROPERTY(double glowOpacity READ glowOpacity NOTIFY frame)
    Q_PROPERTY(double portraitScale READ portraitScale NOTIFY frame)
    Q_PROPERTY(double nameReveal READ nameReveal NOTIFY frame)
    Q_PROPERTY(double metaOpacity READ metaOpacity NOTIFY frame)
    Q_PROPERTY(double quoteReveal READ quoteReveal NOTIFY frame)
    Q_PROPERTY(QVariantList chipScales READ chipScales NOTIFY frame)
    Q_PROPERTY(QVariantList chipOpacities READ chipOpacities NOTIFY frame)
    Q_PROPERTY(double buttonOpacity READ buttonOpacity NOTIFY frame)
    Q_PROPERTY(double buttonGlow READ buttonGlow NOTIFY frame)

    Q_PROPERTY(QString managerName READ managerName CONSTANT)
    Q_PROPERTY(QString managerFirst READ managerFirst CONSTANT)
    Q_PROPERTY(QString candidateName READ candidateName CONSTANT)
    Q_PROPERTY(QString proposes READ proposes CONSTANT)
    Q_PROPERTY(QString department READ department CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QStringList meta READ meta CONSTANT)
    Q_PROPERTY(QString quote READ quote CONSTANT)
    Q_PROPERTY(QStringList skills READ skills CONSTANT)
    Q_PROPERTY(QString hireLabel READ hireLabel CONSTANT)
    Q_PROPERTY(QString hiredLabel READ hiredLabel CONSTANT)

public:
    using StageElement::StageElement;

    // Gives the whole pose by reference; its contents change with the next recompute, so a caller
    // that needs one frame's values later has to copy them.
    const HirePose& pose() const { return pose_; }
    bool active() const { return pose_.active; }
    // Follows the approval alone, whatever the scene, whereas active follows the scene alone.
    bool hired() const { return pose_.isHired; }
    // Needs both the hire scene and no approval yet, so the card stops taking input as soon as the
    // hire is approved, before its exit animation begins.
    bool interactive() const { return pose_.interactive; }
    double cardScale() const { return pose_.cardScale; }
    double cardOpacity() const { return pose_.cardOpacity; }
    // Starts at 36 and can briefly drop below 0: an entrance of 1.05 gives -1.8.
    double cardOffset() const { return pose_.cardOffset; }
    double cardBlur() const { return pose_.cardBlur; }
    double headerOpacity() const { return pose_.headerOpacity; }
    double portraitOpacity() const { return pose_.portraitOpacity; }
    // Swings between 0.4 and 1.0 for as long as the scene's time runs.
    double glowOpacity() const { return pose_.glowOpacity; }
    double portraitScale() const { return pose_.portraitScale; }
    double nameReveal() const { return pose_.nameReveal; }
    double metaOpacity() const { return pose_.metaOpacity; }
    double quoteReveal() const { return pose_.quoteReveal; }
    // Two entries in the order of skills(), as are the opacities below, so a view can use one
    // index for a chip's text, scale and opacity.
    QVariantList chipScales() const { return {pose_.chipScale[0], pose_.chipScale[1]}; }
    QVariantList chipOpacities() const { return {pose_.chipOpacity[0], pose_.chipOpacity[1]}; }
    double buttonOpacity() const { return pose_.buttonOpacity; }
    double buttonGlow() const { return pose_.buttonGlow; }

    // The text getters are static because the wording does not depend on an instance or a frame;
    // each converts from the shared std::string when read.
    static QString managerName() { return QString::fromStdString(hireTexts().managerName); }
    static QString managerFirst() { return QString::fromStdString(hireTexts().managerFirst); }
    static QString candidateName() { return QString::fromStdString(hireTexts().candidateName); }
    static QString proposes() { return QString::fromStdString(hireTexts().proposes); }
    static QString department() { return QString::fromStdString(hireTexts().department); }
    static QString title() { return QString::fromStdString(hireTexts().title); }
    static QStringList meta();
    static QString quote() { return QString::fromStdString(hireTexts().quote); }
    static QStringList skills();
    static QString hireLabel() { return QString::fromStdString(hireTexts().hireLabel); }
    static QString hiredLabel() { return QString::fromStdString(hireTexts().hiredLabel); }

protected:
    // The clock is the only input, so a clock set back gives the earlier pose again, with no
    // animation state to reset.
    void recompute() override { pose_ = hirePose(now()); }

private:
    HirePose pose_;
};

// Its pose depends on the clock for when a row reveals its result and on the actions object for
// what that result is.
class EngineCheckModel : public StageElement {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(didid::TourActions* actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(double scale READ scale NOTIFY frame)
    Q_PROPERTY(double opacity READ opacity NOTIFY frame)
    Q_PROPERTY(bool interactive READ interactive NOTIFY frame)
    // Three rows, top to bottom: label, opacity, offset, mark ("pending", "found", "failed",
    // "skipped"), status, statusOpacity, selectable.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY frame)

public:
    using StageElement::StageElement;

    TourActions* actions() const { return actions_; }
    // Passing the current object again does nothing, and null is accepted: the card then shows the
    // result of a default set of findings.
    void setActions(TourActions* actions);

    const EnginePose& pose() const { return pose_; }
    double scale() const { return pose_.scale; }
    double opacity() const { return pose_.opacity; }
    // True for the whole engine scene, including the moments before the card has faded in.
    bool interactive() const { return pose_.interactive; }
    // Builds a new list at each read, so a bound view gets a complete replacement every frame
    // rather than changes to single rows.
    QVariantList rows() const;

Q_SIGNALS:
    void actionsChanged();

protected:
    void recompute() override;

private:
    // Does not own the object. The pointer turns null when the object is destroyed, which
    // recompute() checks before asking for findings.
    QPointer<TourActions> actions_;
    // Kept so that setActions() can end exactly this connection when the source changes.
    QMetaObject::Connection toolsChanged_;
    EnginePose pose_;
};

} // namespace didid
