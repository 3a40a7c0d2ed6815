/*
 * Draws pictures for QML from a text id: colour meshes, soft glows and avatars. install registers
 * a provider under the name "design"; its requests go to DesignImages::fromId, which splits the id
 * into a kind and its parameters and hands them to meshImage, roundedCut, glowImage or the avatar
 * store. meshId writes the colour part of a mesh id in the form fromId reads back, so the two must
 * change together. A malformed id gives a null image.
 */
#include "ui/design/DesignImages.h"

#include "ui/design/GlyphAvatarStore.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace didid {

namespace {

// The Image type makes Qt call requestImage, possibly on a thread other than the interface thread.
class DesignImageProvider final : public QQuickImageProvider {
public:
    DesignImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override {
        QImage img = DesignImages::fromId(id, requested);
        // Qt wants the picture's real size here, which can differ from the requested one: a mesh
        // without a corner is 48 by 48 whatever was asked.
        if (size) *size = img.size();
        return img;
    }
};

// Lagrange quadratic through (0, a), (0.5, b), (1, c).
double quad(double a, double b, double c, double t) {
    // The weights add up to 1 but can be negative, so the curve may leave the range of its points:
    // 0, 1, 1 at t = 0.75 gives 1.125.
    return a * (2 * t - 1) * (t - 1) + b * 4 * t * (1 - t) + c * t * (2 * t - 1);
}

} // namespace

void DesignImages::install(QQmlEngine* engine) {
    static bool fontSet = false;
    // Without an application object the flag stays unset, so a later call can still set the font.
    if (!fontSet && qGuiApp) {
        fontSet = true;
        // Named, not looked up: asking whether it is installed reads the system's fonts,
        // which the window's first frame (no text with motion) does not otherwise wait for;
        // without it the font configuration's stand-in draws, as for the tokens' fonts.
        QFont f(QStringLiteral("Inter"));
        f.setPixelSize(13);
        QGuiApplication::setFont(f);
    }
    // The engine takes ownership of the provider. The lookup keeps a second call for the same
    // engine from replacing it.
    if (engine && !engine->imageProvider(QStringLiteral("design")))
        engine->addImageProvider(QStringLiteral("design"), new DesignImageProvider);
}

QString DesignImages::meshId(const std::vector<Rgba>& colors) {
    QStringList parts;
    for (const auto& c : colors) {
        // 0.5 becomes 128, written "80". The clamp keeps each channel to two digits; fromId
        // rejects a colour that is not six characters long. Alpha is dropped.
        auto ch = [](double v) { return std::clamp(static_cast<int>(std::lround(v * 255)), 0, 255); };
        parts << QStringLiteral("%1%2%3")
                     .arg(ch(c.r), 2, 16, QLatin1Char('0'))
                     .arg(ch(c.g), 2, 16, QLatin1Char('0'))
                     .arg(ch(c.b), 2, 16, QLatin1Char('0'));
    }
    return parts.join(QLatin1Char('-'));
}

QImage DesignImages::meshImage(const std::vector<Rgba>& nine, int size) {
    // Nine colours in row order are needed, and at least two pixels a side because the positions
    // divide by size - 1.
    if (nine.size() != 9 || size < 2) return {};
    QImage img(size, size, QImage::Format_RGB32);
    for (int py = 0; py < size; ++py) {
        double v = static_cast<double>(py) / (size - 1);
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(py));
        for (int px = 0; px < size; ++px) {
            double u = static_cast<double>(px) / (size - 1);
            double rgb[3];
            for (int ch = 0; ch < 3; ++ch) {
                auto at = [&](int row, int col) {
                    const auto& c = nine[static_cast<size_t>(row * 3 + col)];
                    return ch == 0 ? c.r : ch == 1 ? c.g : c.b;
                };
                double rows[3];
                // Blends along the three rows at u, then down those results at v. The corner
                // pixels get their corner colours exactly, as u and v reach 0 and 1.
                for (int row = 0; row < 3; ++row) rows[row] = quad(at(row, 0), at(row, 1), at(row, 2), u);
                // The curve can overshoot, and a value outside 0 to 1 would spill out of its byte
                // in the pixel.
                rgb[ch] = std::clamp(quad(rows[0], rows[1], rows[2], v), 0.0, 1.0);
            }
            line[px] = qRgb(static_cast<int>(std::lround(rgb[0] * 255)), static_cast<int>(std::lround(rgb[1] * 255)),
                            static_cast<int>(std::lround(rgb[2] * 255)));
        }
    }
    return img;
}

QImage DesignImages::roundedCut(const QImage& picture, double corner) {
    if (picture.isNull()) return {};
    QImage out = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage shape(out.size(), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The block ends this painter before the mask is drawn from.
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // corner is a fraction of the shorter side: 0.25 on 48 pixels is a radius of 12, and 0.5
        // turns a square into a circle.
        double r = std::clamp(corner, 0.0, 0.5) * std::min(out.width(), out.height());
        p.drawRoundedRect(QRectF(0, 0, out.width(), out.height()), r, r);
    }
    QPainter p(&out);
    // Keeps the picture in proportion to the mask's alpha, so the antialiased edge stays smooth.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, shape);
    return out;
}

QImage DesignImages::glowImage(const QColor& tone, double alpha, QSize size, QPointF centre, double radius) {
    // Written as !(radius > 0) so that NaN is refused too.
    if (size.isEmpty() || size.width() > 16384 || size.height() > 16384 || !tone.isValid() || !std::isfinite(alpha) ||
        !std::isfinite(centre.x()) || !std::isfinite(centre.y()) || !(radius > 0) || !std::isfinite(radius))
        return {};
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return {};
    img.fill(Qt::transparent);
    // Made on the interface thread when the picker shows and at each step of a resize: only
    // the disc is computed, in single precision and integers.
    const float a = static_cast<float>(std::clamp(alpha, 0.0, 1.0)) * 255;
    const float cx = static_cast<float>(centre.x()), cy = static_cast<float>(centre.y());
    const float r = static_cast<float>(radius);
    const int red = tone.red(), green = tone.green(), blue = tone.blue();
    const int y0 = std::clamp(static_cast<int>(std::floor(cy - r)), 0, size.height());
    const int y1 = std::clamp(static_cast<int>(std::ceil(cy + r)), 0, size.height());
    for (int py = y0; py < y1; ++py) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(py));
        const float dy = static_cast<float>(py) + 0.5f - cy;
        // Half the disc's width on this row. The max keeps rounding at the top and bottom rows
        // from giving the root of a negative number.
        const float half = std::sqrt(std::max(0.0f, r * r - dy * dy));
        const int x0 = std::clamp(static_cast<int>(std::floor(cx - half)), 0, size.width());
        const int x1 = std::clamp(static_cast<int>(std::ceil(cx + half)), 0, size.width());
        for (int px = x0; px < x1; ++px) {
            const float dx = static_cast<float>(px) + 0.5f - cx;
            // Fades evenly from the centre to the rim: alpha 0.5 at half the radius gives 63.75,
            // stored as level 64.
            const float at = a * (1 - std::sqrt(dx * dx + dy * dy) / r);
            if (at <= 0) continue;
            const int level = static_cast<int>(at + 0.5f);
            // The format is premultiplied, so each channel is scaled by level; adding 127 rounds
            // to the nearest.
            line[px] = qRgba((red * level + 127) / 255, (green * level + 127) / 255, (blue * level + 127) / 255, level);
        }
    }
    return img;
}

QImage DesignImages::fromId(const QString& id, const QSize& requested) {
    QString kind = id.section(QLatin1Char('/'), 0, 0);
    QString rest = id.section(QLatin1Char('/'), 1);
    if (kind == QStringLiteral("mesh")) {
        // mesh/<nine colours>[?corner=<fraction of the side>]
        QString colours = rest.section(QLatin1Char('?'), 0, 0);
        QUrlQuery query(rest.section(QLatin1Char('?'), 1));
        std::vector<Rgba> nine;
        for (const auto& part : colours.split(QLatin1Char('-'))) {
            bool ok = false;
            uint v = part.toUInt(&ok, 16);
            // The length is checked as well because "fff" is valid hex. The count of nine is left
            // to meshImage.
            if (!ok || part.size() != 6) return {};
            nine.push_back({((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, 1});
        }
        if (!query.hasQueryItem(QStringLiteral("corner"))) return meshImage(nine, 48);
        // A rounded picture is drawn at the size asked for, so its edge stays sharp.
        int side = requested.isValid() ? std::max(requested.width(), requested.height()) : 48;
        side = std::clamp(side, 16, 512);
        return roundedCut(meshImage(nine, side), query.queryItemValue(QStringLiteral("corner")).toDouble());
    }
    if (kind == QStringLiteral("glow")) {
        // glow/<rrggbb>?alpha=<0…1>&x=<fraction>&y=<fraction>&radius=<pixels>, at the size asked for
        QString hex = rest.section(QLatin1Char('?'), 0, 0);
        QUrlQuery query(rest.section(QLatin1Char('?'), 1));
        bool ok = false;
        uint v = hex.toUInt(&ok, 16);
        if (!ok || hex.size() != 6 || !requested.isValid()) return {};
        // The item can ask before both of its sides are laid out; it asks again at its size.
        if (requested.isEmpty()) {
            // A null image would count as a failed load, so a blank pixel stands in.
            QImage none(1, 1, QImage::Format_ARGB32_Premultiplied);
            none.fill(Qt::transparent);
            return none;
        }
        double values[4];
        int i = 0;
        for (const char* name : {"alpha", "x", "y", "radius"}) {
            // A missing parameter reads as an empty string, fails to convert and gives a null
            // image.
            values[i++] = query.queryItemValue(QString::fromLatin1(name)).toDouble(&ok);
            if (!ok) return {};
        }
        // x and y scale with the picture, so 0.5 on a width of 400 is 200; the radius is already
        // in pixels.
        return glowImage(QColor::fromRgb(v), values[0], requested,
                         QPointF(values[1] * requested.width(), values[2] * requested.height()), values[3]);
    }
    if (kind == QStringLiteral("avatar")) {
        // Decoded after the cut at "?", so a key may contain that character if it is
        // percent-encoded.
        QString key = QUrl::fromPercentEncoding(rest.section(QLatin1Char('?'), 0, 0).toUtf8());
        return GlyphAvatarStore::imageForKey(key);
    }
    return {};
}

} // namespace didid
