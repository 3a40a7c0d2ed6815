// The glyph reveal drawn into pictures: nothing at 0, exactly the laid-out text at 1, every
// glyph at half strength and half its rise low when all reveal together halfway, lines
// placed by the alignment.

#include "ui/UiTestSupport.h"

#include "ui/tour/fx/GlyphReveal.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

namespace didid::test {
namespace {

QFont revealFont() {
    QFont f(QStringLiteral("Inter"));
    f.setPixelSize(30);
    return f;
}

QImage paintAt(const RevealLayout& layout, RevealStyle style, QSize size = {360, 140}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(20, 30);
    paintReveal(p, layout, style);
    return image;
}

struct Ink {
    double sum = 0; // total alpha
    double cy = 0;  // alpha-weighted centre row
    QRect box;
};

Ink ink(const QImage& image) {
    Ink out;
    double rows = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            int a = qAlpha(image.pixel(x, y));
            if (a == 0) continue;
            out.sum += a;
            rows += a * y;
            out.box |= QRect(x, y, 1, 1);
        }
    if (out.sum > 0) out.cy = rows / out.sum;
    return out;
}

struct GlyphRevealPaint : ::testing::Test {
    void SetUp() override { qtApp(); }
};

TEST_F(GlyphRevealPaint, NothingAtZeroAndTheWholeLaidOutTextAtOne) {
    auto layout = RevealLayout::make(QStringLiteral("Didid is here"), revealFont(), 0, 0, 0);
    ASSERT_GE(layout.glyphs.size(), 13u);
    RevealStyle style;
    style.window = 0.5;
    style.rise = 12;
    style.blur = 10;

    style.progress = 0;
    EXPECT_EQ(ink(paintAt(layout, style)).sum, 0);

    style.progress = 1;
    QImage revealed = paintAt(layout, style);
    // The same text drawn in one go by the text engine, at the same origin.
    QImage plain(revealed.size(), QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::transparent);
    {
        QPainter p(&plain);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::white);
        QTextLayout tl(QStringLiteral("Didid is here"), revealFont());
        tl.beginLayout();
        auto line = tl.createLine();
        line.setLineWidth(1e7);
        tl.endLayout();
        tl.draw(&p, QPointF(20, 30));
    }
    Ink a = ink(revealed);
    Ink b = ink(plain);
    ASSERT_GT(b.sum, 0);
    EXPECT_EQ(a.box, b.box);
    EXPECT_NEAR(a.sum, b.sum, b.sum * 0.01);
}

TEST_F(GlyphRevealPaint, EmptyTextDrawsNothing) {
    auto layout = RevealLayout::make(QString(), revealFont(), 0, 0, 0);
    EXPECT_TRUE(layout.glyphs.empty());
    RevealStyle style;
    style.progress = 1;
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    EXPECT_EQ(paintReveal(p, layout, style), 0);
}

TEST_F(GlyphRevealPaint, WindowOneHalfwayIsHalfStrengthAndHalfTheRiseLow) {
    auto layout = RevealLayout::make(QStringLiteral("Team"), revealFont(), 0, 0, 0);
    RevealStyle style;
    style.window = 1;
    style.rise = 20;
    style.blur = 0; // the blur spreads ink; without it the centre shows the drop exactly
    style.progress = 1;
    Ink whole = ink(paintAt(layout, style));
    style.progress = 0.5;
    Ink half = ink(paintAt(layout, style));
    EXPECT_NEAR(half.sum, whole.sum * 0.5, whole.sum * 0.02);
    EXPECT_NEAR(half.cy - whole.cy, 10, 0.6);

    // With the blur the glyphs are spread but keep their strength.
    style.blur = 6;
    Ink blurred = ink(paintAt(layout, style));
    EXPECT_NEAR(blurred.sum, whole.sum * 0.5, whole.sum * 0.05);
    EXPECT_GT(blurred.box.height(), half.box.height() + 4);
}

TEST_F(GlyphRevealPaint, LinesSitWhereTheAlignmentPutsThem) {
    auto layout = RevealLayout::make(QStringLiteral("A longer first line\nshort"), revealFont(), 0, 0, 0);
    ASSERT_EQ(layout.lineWidths.size(), 2u);
    EXPECT_GT(layout.lineWidths[0], layout.lineWidths[1]);
    EXPECT_DOUBLE_EQ(layout.naturalWidth, layout.lineWidths[0]);
    RevealStyle style;
    style.progress = 1;
    style.alignment = Qt::AlignHCenter;
    style.width = 320;
    QImage image = paintAt(layout, style, {360, 140});
    // The second line's ink is centred on the width (origin at x = 20).
    QImage second = image.copy(0, 30 + static_cast<int>(layout.height / 2) + 2, image.width(), 60);
    Ink low = ink(second);
    ASSERT_GT(low.sum, 0);
    EXPECT_NEAR(low.box.center().x(), 20 + 160, 4);

    // Wrapping at a width breaks the text into more lines, each no wider than the width.
    auto wrapped = RevealLayout::make(QStringLiteral("one two three four five six"), revealFont(), 120,
                                      QTextOption::WordWrap, 2);
    EXPECT_GE(wrapped.lineWidths.size(), 3u);
    for (double w : wrapped.lineWidths) EXPECT_LE(w, 120);
}

TEST_F(GlyphRevealPaint, TheItemTakesTheTextsSizeAndWrapsOnlyAtAnExplicitWidth) {
    GlyphReveal item;
    item.setFont(revealFont());
    item.setText(QStringLiteral("one two three four five six"));
    const double natural = item.implicitWidth();
    const double oneLine = item.implicitHeight();
    EXPECT_GT(natural, 200);
    EXPECT_EQ(item.width(), natural);

    // Wrapping without a width of its own keeps one line, as Text does.
    item.setWrapMode(QTextOption::WordWrap);
    EXPECT_EQ(item.implicitHeight(), oneLine);
    item.setWidth(120);
    EXPECT_GT(item.implicitHeight(), oneLine * 2.5);
    EXPECT_EQ(item.implicitWidth(), natural);

    // The reveal changes what is drawn, never the size.
    item.setProgress(0.3);
    item.setRise(14);
    item.setBlur(9);
    EXPECT_EQ(item.implicitWidth(), natural);
    EXPECT_GT(item.implicitHeight(), oneLine * 2.5);
}

} // namespace
} // namespace didid::test
