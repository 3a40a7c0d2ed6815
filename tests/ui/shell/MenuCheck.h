#pragma once

// Whether an open menu or popover reads on its background as drawn: each of its texts, its
// colour laid over the background's pixel beside it and its strongest pixel in the window's
// picture, against that background; and the menu inside the window.

#include "WindowTestSupport.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QSize>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace didid::test {

// The contrast ratio of two colours (1 the same, 21 black on white).
inline double relativeLuminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
inline double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// A colour with its alpha laid over an opaque one.
inline QColor over(const QColor& top, const QColor& below) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + below.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + below.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + below.blueF() * (1 - a)));
}

// The faintest text a menu holds on purpose (a section's title, a disabled entry) reads at
// about 2.6; the theme's text on a background of the desktop's reads at under 1.5.
constexpr double kReadable = 2.5;

inline void collectOpenMenus(QObject* object, std::set<QObject*>& seen, std::vector<QObject*>& out) {
    if (!object || !seen.insert(object).second) return;
    if (object->inherits("QQuickMenu") && object->property("opened").toBool()) out.push_back(object);
    for (auto* child : object->children()) collectOpenMenus(child, seen, out);
    if (auto* item = qobject_cast<QQuickItem*>(object))
        for (auto* child : item->childItems()) collectOpenMenus(child, seen, out);
}

inline void collectOpenPopups(QObject* object, std::set<QObject*>& seen, std::vector<QObject*>& out) {
    if (!object || !seen.insert(object).second) return;
    if (object->inherits("QQuickPopup") && !object->inherits("QQuickMenu") && !object->inherits("QQuickToolTip") &&
        object->property("opened").toBool())
        out.push_back(object);
    for (auto* child : object->children()) collectOpenPopups(child, seen, out);
    if (auto* item = qobject_cast<QQuickItem*>(object))
        for (auto* child : item->childItems()) collectOpenPopups(child, seen, out);
}

// The menus (QQuickMenu) and the other popups open in the window.
inline std::vector<QObject*> openMenusIn(QQuickItem* root) {
    std::set<QObject*> seen;
    std::vector<QObject*> out;
    collectOpenMenus(root, seen, out);
    return out;
}
inline std::vector<QObject*> openPopupsIn(QQuickItem* root) {
    std::set<QObject*> seen;
    std::vector<QObject*> out;
    collectOpenPopups(root, seen, out);
    return out;
}

inline void collectShownTexts(QQuickItem* item, std::vector<QQuickItem*>& out) {
    if (!item || !item->isVisible() || item->opacity() <= 0) return;
    if (item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty() && item->width() > 0)
        out.push_back(item);
    for (auto* child : item->childItems()) collectShownTexts(child, out);
}

// A text of a menu and the point beside it where nothing but the menu's background is drawn.
struct ShownText {
    QQuickItem* text;
    QPointF backgroundAt;
};

// The texts of an open Menu: each visible entry's label, with the point at the entry's left
// edge (the menu's background whether or not the entry is highlighted).
inline std::vector<ShownText> menuTexts(QObject* menu) {
    std::vector<ShownText> out;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
        if (!entry || !entry->isVisible() || entry->height() < 1) continue;
        auto* content = entry->property("contentItem").value<QQuickItem*>();
        if (!content) continue;
        // A label, or a row of a symbol and labels.
        std::vector<QQuickItem*> labels;
        if (content->inherits("QQuickText")) {
            if (!content->property("text").toString().isEmpty()) labels.push_back(content);
        } else {
            collectShownTexts(content, labels);
        }
        const QRectF box = sceneRect(entry);
        for (auto* label : labels) out.push_back({label, QPointF(box.left() + 1, box.center().y())});
    }
    return out;
}

// The texts of a panel of our own, with the point just inside its left edge.
inline std::vector<ShownText> panelTexts(QQuickItem* panel) {
    std::vector<QQuickItem*> texts;
    collectShownTexts(panel, texts);
    std::vector<ShownText> out;
    const double left = sceneRect(panel).left() + 3;
    for (auto* t : texts) out.push_back({t, QPointF(left, sceneRect(t).center().y())});
    return out;
}

// The texts of a popover, with the point just before each: a text on a button or a chip of
// its own is read on that. A placeholder is faint on purpose and gives way to the typed
// text; a text scrolled out of a list's view is not drawn.
inline std::vector<ShownText> popoverTexts(QQuickItem* content, QQuickItem* background) {
    std::vector<QQuickItem*> texts;
    collectShownTexts(content, texts);
    std::vector<ShownText> out;
    const double left = sceneRect(background).left() + 3;
    auto clippedAway = [&](QQuickItem* t) {
        const QPointF centre = sceneRect(t).center();
        for (auto* up = t->parentItem(); up && up != content; up = up->parentItem())
            if (up->clip() && !sceneRect(up).contains(centre)) return true;
        return false;
    };
    for (auto* t : texts) {
        auto* field = t->parentItem();
        const bool placeholder = field && field->property("placeholderText") == t->property("text");
        if (placeholder || clippedAway(t)) continue;
        const QRectF box = sceneRect(t);
        out.push_back({t, QPointF(std::max(left, box.left() - 2), box.center().y())});
    }
    return out;
}

// Every text of the menu at `box` reads on its background in `picture` (of a window of
// `window` points), and the menu lies inside the window.
inline void expectReadableInside(const std::string& what, const QRectF& box, const std::vector<ShownText>& texts,
                                 const QImage& picture, const QSize& window) {
    SCOPED_TRACE(what);
    const QRectF inside(QPointF(0, 0), QSizeF(window));
    EXPECT_TRUE(inside.contains(box)) << "the menu at " << box.x() << "," << box.y() << " " << box.width() << "x"
                                      << box.height() << " runs past the window of " << inside.width() << "x"
                                      << inside.height();
    ASSERT_FALSE(texts.empty()) << "the menu shows no text";
    const double scale = picture.devicePixelRatio();
    for (const auto& shown : texts) {
        const std::string label = shown.text->property("text").toString().toStdString();
        const QPoint at = (shown.backgroundAt * scale).toPoint();
        ASSERT_TRUE(picture.rect().contains(at)) << label;
        const QColor background = picture.pixelColor(at);
        const QColor ink = over(shown.text->property("color").value<QColor>(), background);
        EXPECT_GE(contrastRatio(ink, background), kReadable)
            << label << ": " << ink.name().toStdString() << " on " << background.name().toStdString();
        // And it is drawn so: the text's strongest pixel stands out from the background.
        const QRect glyphs = QRectF(sceneRect(shown.text).topLeft() * scale, sceneRect(shown.text).size() * scale)
                                 .toAlignedRect()
                                 .intersected(picture.rect());
        double strongest = 1;
        for (int y = glyphs.top(); y <= glyphs.bottom(); ++y)
            for (int x = glyphs.left(); x <= glyphs.right(); ++x)
                strongest = std::max(strongest, contrastRatio(picture.pixelColor(x, y), background));
        EXPECT_GE(strongest, kReadable * 0.8) << label << " is hardly drawn on " << background.name().toStdString();
    }
}

} // namespace didid::test
