#pragma once

// The letter's drawn parts: the paper (a dark diagonal gradient, film grain, the brand's
// crescent as a watermark cut off by the card's edges, a soft glow that follows the
// pointer, and a fading rim), and the signature stroke drawn up to a fraction of its length.

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace didid {

class LetterPaper : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Centre of the glow as a unit point of the paper.
    Q_PROPERTY(double glowX READ glowX WRITE setGlowX NOTIFY glowChanged)
    Q_PROPERTY(double glowY READ glowY WRITE setGlowY NOTIFY glowChanged)

public:
    explicit LetterPaper(QQuickItem* parent = nullptr);

    double glowX() const { return glowX_; }
    void setGlowX(double v);
    double glowY() const { return glowY_; }
    void setGlowY(double v);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void glowChanged();

private:
    double glowX_ = 0.5;
    double glowY_ = 0.3;
    // Gradient, grain and watermark, kept while the size and pixel ratio stay.
    QImage paper_;
};

class SignatureStroke : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // How much of the signature's length is drawn, 0…1.
    Q_PROPERTY(double trim READ trim WRITE setTrim NOTIFY trimChanged)

public:
    explicit SignatureStroke(QQuickItem* parent = nullptr);

    double trim() const { return trim_; }
    void setTrim(double v);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void trimChanged();

private:
    double trim_ = 0;
};

} // namespace didid
