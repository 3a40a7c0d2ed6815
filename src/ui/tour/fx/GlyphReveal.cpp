/*
 * Breaks a text into single positioned glyphs once per layout, then paints them afresh with an
 * opacity, blur and drop that follow the reveal's progress. Changes to the text, font or wrapping
 * rebuild the layout, changes to rise or blur resize the child canvas, and changes to colour,
 * progress, window or alignment ask for a repaint. The item holds layout and style; the canvas
 * reads both through its owner when it paints. A completed relayout ends by placing the canvas, so
 * its size follows the new text.
 */
#include "ui/tour/fx/GlyphReveal.h"

#include "ui/tour/fx/TourEffects.h"
#include "ui/tour/fx/TourFxMath.h"

#include <QImage>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace didid {

// The drawing surface: the text's box grown on every side by what the rise and blur need.
class GlyphRevealCanvas : public QQuickPaintedItem {
public:
    explicit GlyphRevealCanvas(GlyphReveal* owner) : QQuickPaintedItem(owner), owner_(owner) {
        setAntialiasing(true);
        setAcceptedMouseButtons(Qt::NoButton);
    }
    // Set by GlyphReveal::place() together with the canvas position; paint() relies on the two
    // being equal and opposite.
    double margin = 0;

    void paint(QPainter* painter) override {
        // The canvas sits at (-margin, -margin) in its owner, so this shift puts the layout's
        // origin back on the owner's top left corner.
        painter->translate(margin, margin);
        auto style = owner_->revealStyle();
        // Without a window the style keeps its default ratio of 1.
        if (auto* w = window()) style.dpr = w->effectiveDevicePixelRatio();
        paintReveal(*painter, owner_->revealLayout(), style);
    }

private:
    GlyphReveal* owner_;
};

namespace {

// Shift that moves a line of lineWidth to its place in width. With width 200 and a line of 120,
// centring gives 40 and right alignment 80. A line wider than the box gives a negative shift and
// sticks out on the left.
double alignShift(int alignment, double width, double lineWidth) {
    if (alignment & Qt::AlignHCenter) return (width - lineWidth) / 2;
    if (alignment & Qt::AlignRight) return width - lineWidth;
    return 0;
}

} // namespace

RevealLayout RevealLayout::make(const QString& text, const QFont& font, double wrapWidth, int wrapMode,
                                double lineSpacing) {
    RevealLayout out;
    QString body = text;
    // QTextLayout starts a new line at a line separator, not at a newline character, so the text
    // is converted first.
    body.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // Breaks the text into lines, stacks them and returns the total height. The spacing goes
    // between lines only: three lines of 16 with a spacing of 4 give 56. Without wrapping each
    // line gets a width too large to fill, so only separators end it.
    auto layOut = [&](QTextLayout& tl, double width, bool wrap) {
        QTextOption option;
        option.setWrapMode(wrap ? static_cast<QTextOption::WrapMode>(wrapMode) : QTextOption::NoWrap);
        tl.setTextOption(option);
        tl.setCacheEnabled(true);
        tl.beginLayout();
        double y = 0;
        bool first = true;
        for (QTextLine line = tl.createLine(); line.isValid(); line = tl.createLine()) {
            if (!first) y += lineSpacing;
            first = false;
            line.setLineWidth(wrap ? width : 1e7);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        tl.endLayout();
        return y;
    };

    // The unwrapped layout is made even when the text wraps, because naturalWidth comes from it.
    QTextLayout natural(body, font);
    out.height = layOut(natural, 0, false);
    for (int i = 0; i < natural.lineCount(); ++i)
        out.naturalWidth = std::max(out.naturalWidth, natural.lineAt(i).naturalTextWidth());

    // Without wrapping the glyphs are the natural layout's.
    const bool wrap = wrapWidth > 0 && wrapMode != QTextOption::NoWrap;
    // Stays empty unless wrapping is wanted, which saves the second layout; when it is filled, its
    // height replaces the natural one.
    std::optional<QTextLayout> wrapped;
    if (wrap) out.height = layOut(wrapped.emplace(body, font), wrapWidth, true);
    const QTextLayout& tl = wrapped ? *wrapped : natural;
    for (int l = 0; l < tl.lineCount(); ++l) {
        QTextLine line = tl.lineAt(l);
        out.lineWidths.push_back(line.naturalTextWidth());
        // Flattens the runs to one entry per glyph, each with its own font, since font fallback
        // can give one line several fonts. The line number leads back to the line's width for
        // alignment.
        for (const QGlyphRun& run : line.glyphRuns()) {
            const auto indexes = run.glyphIndexes();
            const auto positions = run.positions();
            for (qsizetype k = 0; k < indexes.size() && k < positions.size(); ++k)
                out.glyphs.push_back({run.rawFont(), indexes[k], positions[k], l});
        }
    }
    return out;
}

// Draws each glyph in one of three ways: plainly, faded and dropped, or blurred through a small
// picture. The caller's painter opacity is the base for all of them and is restored after each
// glyph, so the fades don't multiply up.
int paintReveal(QPainter& painter, const RevealLayout& layout, const RevealStyle& style) {
    const int n = static_cast<int>(layout.glyphs.size());
    int drawn = 0;
    painter.setPen(style.color);
    const double base = painter.opacity();
    for (int i = 0; i < n; ++i) {
        auto pose = tourfx::glyphPose(style.progress, style.window, style.rise, style.blur, i, n);
        if (!pose.drawn) continue;
        ++drawn;
        const auto& g = layout.glyphs[static_cast<size_t>(i)];
        double lineWidth = layout.lineWidths[static_cast<size_t>(g.line)];
        QPointF at = g.pos + QPointF(alignShift(style.alignment, style.width, lineWidth), 0);
        QGlyphRun run;
        run.setRawFont(g.font);
        run.setGlyphIndexes({g.index});
        run.setPositions({at});
        if (pose.plain) {
            painter.drawGlyphRun(QPointF(0, 0), run);
            continue;
        }
        painter.setOpacity(base * pose.opacity);
        // The blur is given in points and the picture is in device pixels: a blur of 3 at ratio 2
        // is a radius of 6. A radius that rounds to 0 needs no picture, just the fade and drop.
        int radius = static_cast<int>(std::lround(pose.blur * style.dpr));
        if (radius < 1) {
            painter.drawGlyphRun(QPointF(0, pose.drop), run);
            painter.setOpacity(base);
            continue;
        }
        // Three box passes of half the radius spread the glyph by up to 1.5 times the blur; the 2
        // extra points cover rounding and smoothed edges. A blur of 4 gives a margin of 8. A
        // smaller margin would cut the blur off in a straight line.
        double margin = std::ceil(pose.blur * 1.5) + 2;
        QRectF box = g.font.boundingRect(g.index).translated(at).adjusted(-margin, -margin, margin, margin);
        QImage image(std::max(1, static_cast<int>(std::ceil(box.width() * style.dpr))),
                     std::max(1, static_cast<int>(std::ceil(box.height() * style.dpr))),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(style.dpr);
        image.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the picture is read for blurring.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // Any opaque colour would do, as blurredCoverage() reads alpha alone and fills in
            // style.color itself.
            p.setPen(Qt::white);
            p.drawGlyphRun(-box.topLeft(), run);
        }
        // The drop is added here and not inside the picture, so the margin need not allow for it.
        painter.drawImage(box.topLeft() + QPointF(0, pose.drop),
                          tourfx::blurredCoverage(image, style.color, radius));
        painter.setOpacity(base);
    }
    return drawn;
}

// The canvas is a child item and is deleted with this one. It must exist before relayout(), which
// ends by placing it.
GlyphReveal::GlyphReveal(QQuickItem* parent) : QQuickItem(parent), canvas_(new GlyphRevealCanvas(this)) {
    font_.setPixelSize(13);
    relayout();
}

RevealStyle GlyphReveal::revealStyle() const {
    RevealStyle s = style_;
    // The stored style's width is never kept up to date; the item's current width is filled in on
    // each call.
    s.width = width();
    return s;
}

void GlyphReveal::setText(const QString& v) {
    if (v == text_) return;
    text_ = v;
    relayout();
    Q_EMIT textChanged();
}

void GlyphReveal::setFont(const QFont& v) {
    if (v == font_) return;
    font_ = v;
    relayout();
    Q_EMIT fontChanged();
}

void GlyphReveal::setColor(const QColor& v) {
    if (v == style_.color) return;
    style_.color = v;
    repaint();
    Q_EMIT colorChanged();
}

void GlyphReveal::setProgress(double v) {
    if (v == style_.progress) return;
    style_.progress = v;
    repaint();
    Q_EMIT progressChanged();
}

void GlyphReveal::setWindow(double v) {
    if (v == style_.window) return;
    style_.window = v;
    repaint();
    Q_EMIT windowChanged();
}

// Rise and blur decide how far the drawing reaches beyond the box, so both setters place the
// canvas again instead of just repainting it.
void GlyphReveal::setRise(double v) {
    if (v == style_.rise) return;
    style_.rise = v;
    place();
    Q_EMIT riseChanged();
}

void GlyphReveal::setBlur(double v) {
    if (v == style_.blur) return;
    style_.blur = v;
    place();
    Q_EMIT blurChanged();
}

void GlyphReveal::setHorizontalAlignment(int v) {
    if (v == style_.alignment) return;
    style_.alignment = v;
    // Glyph positions are stored before alignment, so a repaint is enough.
    repaint();
    Q_EMIT horizontalAlignmentChanged();
}

void GlyphReveal::setWrapMode(int v) {
    if (v == wrapMode_) return;
    wrapMode_ = v;
    relayout();
    Q_EMIT wrapModeChanged();
}

void GlyphReveal::setLineSpacing(double v) {
    if (v == lineSpacing_) return;
    lineSpacing_ = v;
    relayout();
    Q_EMIT lineSpacingChanged();
}

void GlyphReveal::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size()) return;
    // A new width moves line breaks only when wrapping is on (0 is no wrapping). In other cases
    // the glyphs stay and the canvas alone follows the new size.
    if (wrapMode_ != 0 && newGeometry.width() != oldGeometry.width())
        relayout();
    else
        place();
}

void GlyphReveal::relayout() {
    // Setting the implicit size below can resize the item, and geometryChange() would then call
    // back in here. The flag stops that nested layout.
    if (layingOut_) return;
    layingOut_ = true;
    // Without an explicit width, width() is the implicit one that this method sets, so wrapping at
    // it would feed back on itself; 0 asks for the unwrapped layout.
    double wrapWidth = wrapMode_ != 0 && widthValid() ? width() : 0;
    layout_ = RevealLayout::make(text_, font_, wrapWidth, wrapMode_, lineSpacing_);
    // Like Text: the implicit width is the unwrapped one; an explicit width wraps.
    setImplicitWidth(std::ceil(layout_.naturalWidth));
    setImplicitHeight(std::ceil(layout_.height));
    // Cleared before the signal, so a handler of laidOut may change the text and get a fresh
    // layout.
    layingOut_ = false;
    place();
    Q_EMIT laidOut();
}

void GlyphReveal::place() {
    // Room for the blur's spread plus the rise, with negative values counted as 0. A blur of 8 and
    // a rise of 10 give 12 + 10 + 2 = 24 points on each side.
    double margin = std::ceil(std::max(0.0, style_.blur) * 1.5 + std::max(0.0, style_.rise)) + 2;
    canvas_->margin = margin;
    canvas_->setPosition(QPointF(-margin, -margin));
    canvas_->setSize(QSizeF(width() + 2 * margin, height() + 2 * margin));
    canvas_->update();
}

void GlyphReveal::repaint() { canvas_->update(); }

} // namespace didid
