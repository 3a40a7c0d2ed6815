#pragma once

// The tour's backdrop and small drawn effects as QML items, and the closed forms the QML
// effects bind to.

#include "ui/tour/fx/TourFxMath.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace didid {

namespace tourfx {
// `coverage`'s alpha blurred by three box passes each way (close to a Gaussian of that
// radius; outside the picture is clear) and filled with `color`: a shape drawn in one
// colour is blurred without blurring its colour.
QImage blurredCoverage(const QImage& coverage, const QColor& color, int radius);
} // namespace tourfx

// The closed forms behind Haze and ButtonEntrance, for their QML.
class TourEffects : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static TourEffects* create(QQmlEngine*, QJSEngine*) { return new TourEffects; }
    // {blur, opacity, dx, scale}
    Q_INVOKABLE QVariantMap haze(double amount, double dx) const;
    // {opacity, drop, scale}
    Q_INVOKABLE QVariantMap entrance(double t) const;

private:
    TourEffects() = default;
};

// The tour's backdrop: a smooth 3 × 3 mesh of dark, slightly blue greys whose points drift
// with absolute time and whose levels ease to each scene's own over 1.4 s. The first scene
// it is given shows at once. `live` (default) takes the time from the system clock and
// redraws every frame; otherwise `time` (seconds since 1 January 2001 UTC) is set by the caller.
class LightFieldMesh : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString scene READ scene WRITE setScene NOTIFY sceneChanged)
    Q_PROPERTY(double time READ time WRITE setTime NOTIFY timeChanged)
    Q_PROPERTY(bool live READ live WRITE setLive NOTIFY liveChanged)
    // The nine levels on screen, row by row.
    Q_PROPERTY(QVariantList levels READ levels NOTIFY timeChanged)

public:
    explicit LightFieldMesh(QQuickItem* parent = nullptr);

    QString scene() const { return scene_; }
    void setScene(const QString& v);
    double time() const { return time_; }
    void setTime(double v);
    bool live() const { return live_; }
    void setLive(bool v);
    QVariantList levels() const;

    // Seconds since 1 January 2001 UTC by the system clock.
    static double systemTime();
    // The mesh rasterised into a picture of that size (the item shows it stretched and
    // smoothed; the gradient has no detail a small picture would lose). Works the same
    // on every scene graph backend.
    static QImage paintField(const std::array<QPointF, 9>& points, const tourfx::Levels& levels, QSize size);

Q_SIGNALS:
    void sceneChanged();
    void timeChanged();
    void liveChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    void follow();
    double now() const { return live_ ? systemTime() : time_; }

    QString scene_ = QStringLiteral("hello");
    double time_ = 0;
    bool live_ = true;
    bool shown_ = false;
    tourfx::FieldTransition transition_ = tourfx::FieldTransition::showing(OnboardingState::Scene::hello);
    QMetaObject::Connection frames_;
};

// The breathing glow and two orbiting satellites behind the brand mark, drawn on the whole
// item (the QML Corona places it 88 points beyond its frame).
class CoronaCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double t READ t WRITE setT NOTIFY tChanged)
    Q_PROPERTY(double bloom READ bloom WRITE setBloom NOTIFY bloomChanged)

public:
    explicit CoronaCanvas(QQuickItem* parent = nullptr);
    double t() const { return t_; }
    void setT(double v);
    double bloom() const { return bloom_; }
    void setBloom(double v);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void tChanged();
    void bloomChanged();

private:
    double t_ = 0;
    double bloom_ = 0;
    // The blurred ring and glow only change with size, so they are made once per size.
    QImage halo_;
    QImage glow_;
    QString cacheKey_;
};

// The frosted tile look: white 7 % behind the content, and a rim inside the edge fading from
// white 32 % at the top left to 6 % at the bottom right. Put it under the content, filling it.
class GlassTile : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit GlassTile(QQuickItem* parent = nullptr);
    double radius() const { return radius_; }
    void setRadius(double v);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void radiusChanged();

private:
    double radius_ = 16;
};

// A soft black shadow of a capsule, drawn on the CPU so it shows on every scene graph
// backend. The item is the capsule grown by `spread` on every side.
class CapsuleShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double spread READ spread WRITE setSpread NOTIFY shapeChanged)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY shapeChanged)
    Q_PROPERTY(double offsetY READ offsetY WRITE setOffsetY NOTIFY shapeChanged)
    Q_PROPERTY(double strength READ strength WRITE setStrength NOTIFY shapeChanged)

public:
    explicit CapsuleShadow(QQuickItem* parent = nullptr);
    double spread() const { return spread_; }
    void setSpread(double v);
    double blur() const { return blur_; }
    void setBlur(double v);
    double offsetY() const { return offsetY_; }
    void setOffsetY(double v);
    double strength() const { return strength_; }
    void setStrength(double v);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void shapeChanged();

private:
    double spread_ = 24;
    double blur_ = 8;
    double offsetY_ = 4;
    double strength_ = 0.35;
    QImage image_;
    QString cacheKey_;
};

} // namespace didid
