#pragma once

// Text revealed glyph by glyph: each glyph fades in from a blur while it rises into place,
// front to back, as `progress` goes from 0 (nothing) to 1 (the whole text, drawn plainly).
// The text keeps its normal layout and size (implicit size, wrapping at the item's width
// when `wrapMode` asks for it, like Text); the rise and blur draw outside the item's box.
// Always plain text.

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QQuickItem>
#include <QRawFont>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QPainter;

namespace didid {

class GlyphRevealCanvas;

// The laid-out glyphs of a text, one slice per glyph in reading order.
struct RevealLayout {
    struct Glyph {
        QRawFont font;
        quint32 index = 0;
        QPointF pos; // baseline origin, layout coordinates before alignment
        int line = 0;
    };
    std::vector<Glyph> glyphs;
    std::vector<double> lineWidths; // natural width of each line
    double naturalWidth = 0;        // widest line without wrapping
    double height = 0;

    // Lays out `text`; `wrapWidth` ≤ 0 breaks only at line breaks.
    static RevealLayout make(const QString& text, const QFont& font, double wrapWidth, int wrapMode,
                             double lineSpacing);
};

struct RevealStyle {
    double progress = 1;
    double window = 0.5;
    double rise = 0;
    double blur = 0;
    QColor color = Qt::white;
    int alignment = Qt::AlignLeft; // horizontal, within `width`
    double width = 0;
    double dpr = 1;
};

// Draws the layout at the painter's origin; returns how many glyphs were drawn at all.
int paintReveal(QPainter& painter, const RevealLayout& layout, const RevealStyle& style);

class GlyphReveal : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(double window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(double rise READ rise WRITE setRise NOTIFY riseChanged)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY blurChanged)
    // Text.AlignLeft, Text.AlignHCenter or Text.AlignRight: where each line sits in the width.
    Q_PROPERTY(int horizontalAlignment READ horizontalAlignment WRITE setHorizontalAlignment NOTIFY
                   horizontalAlignmentChanged)
    // Text.NoWrap (default) or Text.WordWrap etc.: wrapping at the item's width.
    Q_PROPERTY(int wrapMode READ wrapMode WRITE setWrapMode NOTIFY wrapModeChanged)
    // Points added between lines.
    Q_PROPERTY(double lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY lineSpacingChanged)
    Q_PROPERTY(int glyphCount READ glyphCount NOTIFY laidOut)

public:
    explicit GlyphReveal(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& v);
    QFont font() const { return font_; }
    void setFont(const QFont& v);
    QColor color() const { return style_.color; }
    void setColor(const QColor& v);
    double progress() const { return style_.progress; }
    void setProgress(double v);
    double window() const { return style_.window; }
    void setWindow(double v);
    double rise() const { return style_.rise; }
    void setRise(double v);
    double blur() const { return style_.blur; }
    void setBlur(double v);
    int horizontalAlignment() const { return style_.alignment; }
    void setHorizontalAlignment(int v);
    int wrapMode() const { return wrapMode_; }
    void setWrapMode(int v);
    double lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(double v);
    int glyphCount() const { return static_cast<int>(layout_.glyphs.size()); }

    const RevealLayout& revealLayout() const { return layout_; }
    RevealStyle revealStyle() const;

Q_SIGNALS:
    void textChanged();
    void fontChanged();
    void colorChanged();
    void progressChanged();
    void windowChanged();
    void riseChanged();
    void blurChanged();
    void horizontalAlignmentChanged();
    void wrapModeChanged();
    void lineSpacingChanged();
    void laidOut();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void relayout();
    void place();
    void repaint();

    QString text_;
    QFont font_;
    int wrapMode_ = 0;
    double lineSpacing_ = 0;
    RevealStyle style_;
    RevealLayout layout_;
    GlyphRevealCanvas* canvas_ = nullptr;
    bool layingOut_ = false;
};

} // namespace didid
