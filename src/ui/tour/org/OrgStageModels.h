#pragma once

// The models of the org chart's background layers, the sub-agents and the prompt pill: each
// recomputes its pose from the stage clock on every tick. `StageStrokes` paints the white
// lines an element lays out (QtQuick's shapes cannot cut a path to a fraction of its length).

#include "ui/tour/TourStageTypes.h"
#include "ui/tour/org/OrgPoses.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace didid {

// An element that lays out white strokes for a `StageStrokes` to paint.
class StrokeElement : public StageElement {
    Q_OBJECT
    QML_ANONYMOUS
    // How many strokes the frame holds (lines and pulses alike).
    Q_PROPERTY(int strokeCount READ strokeCount NOTIFY frame)
    // The part of the canvas the strokes can reach; the painted layer covers only that.
    Q_PROPERTY(QRectF area READ area CONSTANT)

public:
    using StageElement::StageElement;
    virtual QRectF area() const = 0;
    const std::vector<StageStroke>& strokes() const { return strokes_; }
    int strokeCount() const { return static_cast<int>(strokes_.size()); }
    // Changes only when the strokes do, so a still picture is not painted again.
    quint64 revision() const { return revision_; }

protected:
    void setStrokes(std::vector<StageStroke> strokes);

private:
    std::vector<StageStroke> strokes_;
    quint64 revision_ = 0;
};

// Paints in canvas points wherever it is placed on the canvas.
class StageStrokes : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(didid::StrokeElement* source READ source WRITE setSource NOTIFY sourceChanged)
    // Softens every line as a blur of about that radius would; painted, so it shows on any
    // scene graph backend and costs no offscreen pass.
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY blurChanged)

public:
    explicit StageStrokes(QQuickItem* parent = nullptr);
    StrokeElement* source() const { return source_; }
    void setSource(StrokeElement* source);
    double blur() const { return blur_; }
    void setBlur(double blur);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void sourceChanged();
    void blurChanged();

private:
    QPointer<StrokeElement> source_;
    QMetaObject::Connection frame_;
    quint64 painted_ = 0;
    StrokeCanvas canvas_;
    double blur_ = 0;
};

class OrgEdgesModel : public StrokeElement {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double layerOpacity READ layerOpacity NOTIFY frame)
    Q_PROPERTY(double blur READ blur NOTIFY frame)
    // Lines drawn (grown past 0) and pulses running.
    Q_PROPERTY(int lines READ lines NOTIFY frame)
    Q_PROPERTY(int pulses READ pulses NOTIFY frame)

public:
    explicit OrgEdgesModel(QObject* parent = nullptr);
    double layerOpacity() const { return look_.opacity; }
    double blur() const { return look_.blur; }
    int lines() const { return lines_; }
    int pulses() const { return strokeCount() - lines_; }
    QRectF area() const override { return orgStrokesArea(); }

protected:
    void recompute() override;

private:
    LayerLook look_;
    int lines_ = 0;
};

class DepartmentsModel : public StageElement {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double layerOpacity READ layerOpacity NOTIFY frame)
    Q_PROPERTY(double engineeringX READ engineeringX NOTIFY frame)
    Q_PROPERTY(double engineeringWidth READ engineeringWidth NOTIFY frame)
    Q_PROPERTY(double growthX READ growthX NOTIFY frame)
    Q_PROPERTY(double growthWidth READ growthWidth NOTIFY frame)
    Q_PROPERTY(double centreY READ centreY NOTIFY frame)
    Q_PROPERTY(double boxHeight READ boxHeight NOTIFY frame)

public:
    explicit DepartmentsModel(QObject* parent = nullptr);
    double layerOpacity() const { return boxes_.opacity; }
    double engineeringX() const { return boxes_.engineeringX; }
    double engineeringWidth() const { return boxes_.engineeringWidth; }
    double growthX() const { return boxes_.growthX; }
    double growthWidth() const { return boxes_.growthWidth; }
    double centreY() const { return boxes_.centreY; }
    double boxHeight() const { return boxes_.height; }

protected:
    void recompute() override;

private:
    DepartmentBoxes boxes_;
};

class SubAgentsModel : public StrokeElement {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY frame)
    Q_PROPERTY(double grow READ grow NOTIFY frame)
    Q_PROPERTY(bool done READ done NOTIFY frame)
    Q_PROPERTY(QPointF firstChip READ firstChip NOTIFY frame)
    Q_PROPERTY(QPointF secondChip READ secondChip NOTIFY frame)

public:
    explicit SubAgentsModel(QObject* parent = nullptr);
    bool shown() const { return pose_.shown; }
    double grow() const { return pose_.grow; }
    bool done() const { return pose_.done; }
    QPointF firstChip() const { return pose_.chips[0]; }
    QPointF secondChip() const { return pose_.chips[1]; }
    QRectF area() const override { return subAgentStrokesArea(); }

protected:
    void recompute() override;

private:
    SubAgentsPose pose_;
};

class PromptPillModel : public StageElement {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double pillOpacity READ pillOpacity NOTIFY frame)
    Q_PROPERTY(double contentOpacity READ contentOpacity NOTIFY frame)
    Q_PROPERTY(double pillWidth READ pillWidth NOTIFY frame)
    Q_PROPERTY(double pillScale READ pillScale NOTIFY frame)
    Q_PROPERTY(QString typed READ typed NOTIFY frame)
    Q_PROPERTY(bool cursorOn READ cursorOn NOTIFY frame)

public:
    explicit PromptPillModel(QObject* parent = nullptr);
    double pillOpacity() const { return pose_.opacity; }
    double contentOpacity() const { return pose_.contentOpacity; }
    double pillWidth() const { return pose_.width; }
    double pillScale() const { return pose_.scale; }
    QString typed() const { return QString::fromStdString(pose_.typed); }
    bool cursorOn() const { return pose_.cursorOn; }

protected:
    void recompute() override;

private:
    PromptPillPose pose_;
};

} // namespace didid
