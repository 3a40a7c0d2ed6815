// The picker's glow picture: a tone fading evenly from a point to nothing at a radius,
// premultiplied, served by address at the size asked for.

#include "ui/design/DesignImages.h"
#include "ui/design/DesignMath.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

TEST(DesignGlowTest, FadesEvenlyFromItsCentreToNothingAtTheRadius) {
    // 0.05 of white round (100, 20), gone 200 pixels out.
    QImage img = DesignImages::glowImage(QColor(255, 255, 255), 0.05, QSize(400, 300), QPointF(100, 20), 200);
    ASSERT_EQ(img.size(), QSize(400, 300));
    ASSERT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
    struct Case {
        const char* where;
        QPoint at;
        int alpha;
    };
    for (const auto& c : std::vector<Case>{
             {"centre", {100, 20}, 13},
             {"half way right", {200, 20}, 6},
             {"half way down", {100, 120}, 6},
             {"left edge, a radius off centre by half", {0, 20}, 6},
             {"at the radius", {300, 20}, 0},
             {"beyond it", {399, 299}, 0},
         }) {
        QRgb px = img.pixel(c.at);
        EXPECT_NEAR(qAlpha(px), c.alpha, 1) << c.where;
        // White, premultiplied: each channel equals the alpha.
        EXPECT_EQ(qRed(px), qAlpha(px)) << c.where;
    }
    // A tone keeps its hue, premultiplied.
    QRgb blue = DesignImages::glowImage(QColor(0, 0, 255), 1, QSize(8, 8), QPointF(4, 4), 100).pixel(4, 4);
    EXPECT_EQ(qRed(blue), 0);
    EXPECT_GT(qBlue(blue), 250);
    EXPECT_EQ(qBlue(blue), qAlpha(blue));
}

TEST(DesignGlowTest, ServedByTheAddressDesignMathGivesAtTheSizeAskedFor) {
    QColor tone(0x12, 0x34, 0x56);
    QString source = DesignMath::create(nullptr, nullptr)->glowSource(tone, 0.05, QPointF(0.25, 0.1), 700);
    const QString scheme = QStringLiteral("image://design/");
    ASSERT_TRUE(source.startsWith(scheme));
    QString id = source.mid(scheme.size());
    EXPECT_EQ(DesignImages::fromId(id, QSize(1320, 840)),
              DesignImages::glowImage(tone, 0.05, QSize(1320, 840), QPointF(330, 84), 700));
    // Nothing without a size, or from an address that does not read.
    EXPECT_TRUE(DesignImages::fromId(id).isNull());
    for (const char* bad : {"glow/zz?alpha=0.05&x=0&y=0&radius=9", "glow/12345?alpha=0.05&x=0&y=0&radius=9",
                            "glow/123456?alpha=0.05&x=0&y=0", "glow/123456?alpha=x&x=0&y=0&radius=9",
                            "glow/123456?alpha=0.05&x=0&y=0&radius=0"})
        EXPECT_TRUE(DesignImages::fromId(QString::fromLatin1(bad), QSize(10, 10)).isNull()) << bad;
}

// An item can ask before both of its sides are laid out: it gets a clear pixel (no failed
// request) and asks again at its size.
TEST(DesignGlowTest, AnItemNotLaidOutGetsAClearPixel) {
    const QString id = QStringLiteral("glow/345678?alpha=0.05&x=0.25&y=0.1&radius=700");
    const QImage none = DesignImages::fromId(id, QSize(0, 840));
    EXPECT_EQ(none.size(), QSize(1, 1));
    EXPECT_EQ(qAlpha(none.pixel(0, 0)), 0);
}

} // namespace
} // namespace didid
