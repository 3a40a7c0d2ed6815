// The processor-drawn shadow: a blurred shape keeps its weight and spreads about as far as
// a Gaussian of that width would.

#include "ui/tour/people/SoftShadow.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

TEST(SoftShadowBlur, SpreadsAShapeWithoutLosingItsWeight) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 24; y < 40; ++y)
        for (int x = 24; x < 40; ++x) image.setPixel(x, y, qRgba(0, 0, 0, 255));
    blurAlpha(image, 4);
    long total = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) total += qAlpha(image.pixel(x, y));
    EXPECT_NEAR(double(total), 16.0 * 16 * 255, 16.0 * 16 * 255 * 0.03);
    EXPECT_GT(qAlpha(image.pixel(32, 32)), 180);       // the middle stays dark
    EXPECT_NEAR(qAlpha(image.pixel(24, 32)), 128, 20); // half at the edge
    EXPECT_GT(qAlpha(image.pixel(20, 32)), 0);         // a sigma outside: some
    EXPECT_EQ(qAlpha(image.pixel(8, 32)), 0);          // four sigmas out: none
    EXPECT_EQ(qAlpha(image.pixel(4, 4)), 0);
}

} // namespace
} // namespace didid
