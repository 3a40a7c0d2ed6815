#pragma once

// The projects scene's views read their poses from these: the carousel layer (whether it
// draws and takes input, and what a pointer or key asks for), one model per slot, the swipe
// hint, and the folder card with its status glyph.

#include "ui/tour/TourStageTypes.h"
#include "ui/tour/projects/ProjectStage.h"

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace didid {

class ProjectCarouselModel : public StageElement {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY frame)
    Q_PROPERTY(bool takesInput READ takesInput NOTIFY frame)

public:
    using StageElement::StageElement;

    bool shown() const { return shown_; }
    bool takesInput() const { return takesInput_; }

    // The index a pointer released at `released` after pressing at `pressed` asks for, or
    // null; canvas points.
    Q_INVOKABLE QVariant pointerPick(QPointF pressed, QPointF released) const;
    // The index an arrow key asks for: the front project and one step.
    Q_INVOKABLE int keyPick(int step) const { return now().project + step; }

protected:
    void recompute() override;

private:
    bool shown_ = false;
    bool takesInput_ = false;
};

class CarouselSlotModel : public StageElement {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int slot READ slot WRITE setSlot NOTIFY frame)
    Q_PROPERTY(int project READ project NOTIFY frame)
    Q_PROPERTY(double x READ x NOTIFY frame)
    Q_PROPERTY(double y READ y NOTIFY frame)
    Q_PROPERTY(double drop READ drop NOTIFY frame)
    Q_PROPERTY(double scale READ scale NOTIFY frame)
    Q_PROPERTY(double opacity READ opacity NOTIFY frame)
    Q_PROPERTY(double blur READ blur NOTIFY frame)
    Q_PROPERTY(double focus READ focus NOTIFY frame)
    Q_PROPERTY(double z READ z NOTIFY frame)

public:
    using StageElement::StageElement;

    int slot() const { return slot_; }
    void setSlot(int slot);
    int project() const { return pose_.project; }
    double x() const { return pose_.x; }
    double y() const { return pose_.y; }
    double drop() const { return pose_.drop; }
    double scale() const { return pose_.scale; }
    double opacity() const { return pose_.opacity; }
    double blur() const { return pose_.blur; }
    double focus() const { return pose_.focus; }
    double z() const { return pose_.z; }

protected:
    void recompute() override;

private:
    int slot_ = 0;
    CarouselSlotPose pose_;
};

class SwipeHintModel : public StageElement {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double visible READ visible NOTIFY frame)
    Q_PROPERTY(double slide READ slide NOTIFY frame)
    Q_PROPERTY(double dots READ dots NOTIFY frame)

public:
    using StageElement::StageElement;

    double visible() const { return pose_.visible; }
    double slide() const { return pose_.slide; }
    double dots() const { return pose_.dots; }

protected:
    void recompute() override;

private:
    SwipeHintPose pose_;
};

// One staged project as its card shows it. `work` rows: title, status (its name), done,
// hasAvatar, who (the member's name) and whoHue; `figures`: number and label.
class FolderCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(double focus READ focus WRITE setFocus NOTIFY focusChanged)
    Q_PROPERTY(QString name READ name NOTIFY projectChanged)
    Q_PROPERTY(QString path READ path NOTIFY projectChanged)
    Q_PROPERTY(double hue READ hue NOTIFY projectChanged)
    Q_PROPERTY(QVariantList work READ work NOTIFY projectChanged)
    Q_PROPERTY(QVariantList figures READ figures NOTIFY projectChanged)
    Q_PROPERTY(double glow READ glow NOTIFY focusChanged)
    Q_PROPERTY(double rimTop READ rimTop NOTIFY focusChanged)
    Q_PROPERTY(double paperLift READ paperLift NOTIFY focusChanged)

public:
    using QObject::QObject;

    int project() const { return project_; }
    void setProject(int project);
    double focus() const { return focus_; }
    void setFocus(double focus);

    QString name() const;
    QString path() const;
    double hue() const;
    QVariantList work() const;
    QVariantList figures() const;
    double glow() const { return folderCardLook(focus_).glow; }
    double rimTop() const { return folderCardLook(focus_).rimTop; }
    double paperLift() const { return folderCardLook(focus_).paperLift; }

Q_SIGNALS:
    void projectChanged();
    void focusChanged();

private:
    const ProjectCarousel::Proj& proj() const;
    int project_ = 0;
    double focus_ = 0;
};

// The card's surface: a dark rounded slab with a glow of the project's hue at its top
// corner and a rim brightest at the top.
class FolderCardSurface : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double hue READ hue WRITE setHue NOTIFY lookChanged)
    Q_PROPERTY(double glow READ glow WRITE setGlow NOTIFY lookChanged)
    Q_PROPERTY(double rimTop READ rimTop WRITE setRimTop NOTIFY lookChanged)

public:
    explicit FolderCardSurface(QQuickItem* parent = nullptr);

    double hue() const { return hue_; }
    void setHue(double v);
    double glow() const { return glow_; }
    void setGlow(double v);
    double rimTop() const { return rimTop_; }
    void setRimTop(double v);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void lookChanged();

private:
    double hue_ = 0;
    double glow_ = 0;
    double rimTop_ = 0.26;
};

// A task status as a small ring, part-filled ring or disc (the check is drawn over it by
// the view). Unknown names draw the dashed ring.
class StatusGlyphShapeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(bool disc READ disc NOTIFY statusChanged)

public:
    explicit StatusGlyphShapeItem(QQuickItem* parent = nullptr);

    QString status() const { return status_; }
    void setStatus(const QString& status);
    bool disc() const { return shape_.kind == StatusGlyphShape::disc; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void statusChanged();

private:
    QString status_;
    StatusGlyphShape shape_;
    QColor colour_;
};

} // namespace didid
