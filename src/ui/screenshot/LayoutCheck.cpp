/*
 * Finds text faults in a Qt Quick scene: text that leaves the space it may use, text drawn over
 * other text, and lines broken inside a word. problems() makes a Walker, whose walk() goes through
 * the items in paint order and notes texts, opaque rectangles and overflows under one running
 * number. Then run() drops the texts hidden by a later rectangle and judges the rest, comparing
 * pictures of the window where two boxes meet. Those pictures need a scene that stands still
 * during the run. unusedRow() and breaksInsideWord() lie outside the Walker's namespace but serve
 * it too.
 */
#include "ui/screenshot/LayoutCheck.h"

#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace didid::LayoutCheck {

// Named, not anonymous: the folder's files are compiled together.
namespace layoutcheck {

// Rounding and antialiasing: a point either way is not a fault.
constexpr double kSlack = 1.0;
// Line boxes hold leading above and below the glyphs: stacked lines may touch by that much.
constexpr double kOverlapHeight = 3.0;
// In scene points, like the height: a shared area must exceed both limits to go on to the closer
// tests.
constexpr double kOverlapWidth = 2.0;

// The item is borrowed, not owned, so the scene must outlive the run.
struct TextEntry {
    QQuickItem* item;
    QRectF ink;     // where its text is drawn, in scene points
    QRectF shown;   // the part of it left by the clipping parents
    int order;      // paint order
};

// The part of an opaque rectangle that surely hides what lies below it. Its order comes from the
// same counter as TextEntry's, so the two can be compared.
struct Occluder {
    QRectF rect;
    int order;
};

// Passed down the walk by value, so each branch narrows its own copy. The two rectangles part at a
// scrolling area: visible shrinks to the viewport while limit grows with the content.
struct Bounds {
    QRectF visible;  // what the clipping parents leave
    QRectF limit;    // what a text must stay inside
    double opacity = 1;
};

// Matches by class name, which takes in subclasses such as the text controls built on these items.
bool isText(const QQuickItem* item) {
    return item->inherits("QQuickText") || item->inherits("QQuickTextEdit") || item->inherits("QQuickTextInput");
}

QString shownText(const QQuickItem* item) {
    // The displayed text is what the field draws, so a masked field is reported by its mask
    // characters.
    if (item->inherits("QQuickTextInput")) return item->property("displayText").toString();
    return item->property("text").toString();
}

// Names a text for the report: up to 40 characters of it, the nearest object name going upwards
// ("-" if there is none), its class and its scene rectangle. A longer text keeps 39 characters and
// gets an ellipsis, which makes 40 again.
QString label(const QQuickItem* item) {
    QString text = shownText(item).simplified();
    if (text.size() > 40) text = text.left(39) + QChar(0x2026);
    QString where;
    for (const QQuickItem* at = item; at && where.isEmpty(); at = at->parentItem())
        where = at->objectName();
    QRectF r = item->mapRectToScene(item->boundingRect());
    return QStringLiteral("\"%1\" [%2 %3] at (%4,%5 %6x%7)")
        .arg(text, where.isEmpty() ? QStringLiteral("-") : where, QString::fromLatin1(item->metaObject()->className()))
        .arg(std::round(r.x()))
        .arg(std::round(r.y()))
        .arg(std::round(r.width()))
        .arg(std::round(r.height()));
}

// With an outer right edge at 100, an inner one at 101 still passes and one at 101.5 is beyond.
// One side is enough.
bool beyond(const QRectF& inner, const QRectF& outer) {
    return inner.left() < outer.left() - kSlack || inner.top() < outer.top() - kSlack ||
           inner.right() > outer.right() + kSlack || inner.bottom() > outer.bottom() + kSlack;
}

bool covers(const QRectF& outer, const QRectF& inner) {
    // The inner rectangle is shrunk first, so a panel from 0 to 100 covers a text from -1 to 101.
    return outer.contains(inner.adjusted(kSlack, kSlack, -kSlack, -kSlack));
}

// Good for one run: the counter and the collected lists are not reset, so a second run() would add
// to the first.
class Walker {
public:
    explicit Walker(QQuickItem* root) : root_(root) {}

    std::vector<Problem> run() {
        // The root's own rectangle is the first bound, both for what is visible and for where a
        // text may go.
        QRectF page = root_->mapRectToScene(QRectF(0, 0, root_->width(), root_->height()));
        walk(root_, Bounds{page, page, 1});
        std::vector<Problem> out;
        std::vector<const TextEntry*> shown;
        // Can be asked only after the whole walk, because a panel painted later may cover a text
        // noted earlier. For the same reason overflows are collected in the walk but reported
        // here. The pointers lead into texts_, which must not grow from here on.
        for (const auto& t : texts_)
            if (!hidden(t.shown, t.order, INT32_MAX)) shown.push_back(&t);
        for (const auto* t : shown)
            if (overflows_.contains(t->item))
                out.push_back({Problem::Kind::overflow, "overflow: " + label(t->item).toStdString() + " leaves " +
                                                                  overflows_.at(t->item).toStdString()});
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j) {
                const auto* a = shown[i];
                const auto* b = shown[j];
                // A text inside another text item, such as a placeholder that is a child of its
                // field, is meant to share its place.
                if (a->item->isAncestorOf(b->item) || b->item->isAncestorOf(a->item)) continue;
                QRectF both = a->shown.intersected(b->shown);
                if (both.width() <= kOverlapWidth || both.height() <= kOverlapHeight) continue;
                // A panel painted between the two covers the lower one there: with texts at 5 and
                // 9, one at 7 will do. This comes before the ink test, which has to draw the
                // window.
                if (hidden(both, std::min(a->order, b->order), std::max(a->order, b->order))) continue;
                // Two boxes may meet where neither draws (a run of text set after another's
                // last word): only ink of both in the same place is a fault.
                if (!inkIn(a->item, both) || !inkIn(b->item, both)) continue;
                out.push_back({Problem::Kind::overlap,
                               "overlap: " + label(a->item).toStdString() + " and " + label(b->item).toStdString()});
            }
        for (const auto* t : shown)
            if (auto at = brokenWordAt(t->item); !at.isEmpty())
                out.push_back({Problem::Kind::brokenWord,
                               "broken word: " + label(t->item).toStdString() + " breaks \"" + at.toStdString() + "\""});
        return out;
    }

private:
    // Follows Qt Quick's paint order: children with negative z, then the item itself, then its
    // other children. The order numbers, and with them every question of what hides what, depend
    // on it.
    void walk(QQuickItem* item, Bounds bounds) {
        if (!item->isVisible() || unusedRow(item)) return;
        // Opacity multiplies down the tree: 0.5 inside 0.5 leaves 0.25. An item that is all but
        // transparent drops out with its whole subtree.
        bounds.opacity *= item->opacity();
        if (bounds.opacity < 0.01) return;
        QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // Clipping narrows the limit too, so a text cut off by its parent counts as an overflow. A
        // subtree with nothing left to see is skipped and not judged.
        if (item->clip()) {
            bounds.visible = bounds.visible.intersected(rect);
            bounds.limit = bounds.limit.intersected(rect);
            if (bounds.visible.isEmpty()) return;
        }

        auto children = item->childItems();
        // Siblings of equal z are painted in their given order, which a plain sort might lose.
        std::stable_sort(children.begin(), children.end(),
                         [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
        auto child = children.begin();
        for (; child != children.end() && (*child)->z() < 0; ++child)
            walk(*child, bounds);

        // Taken between the two groups of children, so the item numbers above those behind it and
        // below those in front.
        const int order = order_++;
        if (isText(item)) note(item, rect, bounds, order);
        else if (item->inherits("QQuickRectangle")) noteOccluder(item, rect, bounds, order);

        Bounds inner = bounds;
        if (item->inherits("QQuickFlickable")) {
            // A scrolling area shows its viewport; along an axis it scrolls, a text may run
            // past the viewport as far as the content goes.
            inner.visible = inner.visible.intersected(rect);
            if (inner.visible.isEmpty()) return;
            QRectF content = rect;
            if (auto* contentItem = item->property("contentItem").value<QQuickItem*>())
                // A list that grew upwards begins above its content item's top.
                content = contentItem->mapRectToScene(QRectF(item->property("originX").toReal(), item->property("originY").toReal(),
                                                             item->property("contentWidth").toReal(),
                                                             item->property("contentHeight").toReal()));
            // Starts as the viewport and is widened only along an axis that scrolls. A viewport at
            // y 100, 300 tall, with content 1000 tall scrolled by 200, has content from -100 to
            // 900; these become the limit's top and bottom, while left and right stay the
            // viewport's.
            QRectF limit = inner.limit.intersected(rect);
            if (item->property("contentWidth").toReal() > item->width() + 0.5) {
                limit.setLeft(std::min(limit.left(), content.left()));
                limit.setRight(std::max(limit.right(), content.right()));
            }
            if (item->property("contentHeight").toReal() > item->height() + 0.5) {
                limit.setTop(std::min(limit.top(), content.top()));
                limit.setBottom(std::max(limit.bottom(), content.bottom()));
            }
            inner.limit = limit;
        }
        for (; child != children.end(); ++child)
            walk(*child, inner);
    }

    // Records a text that draws something visible and decides whether it overflows. The full ink
    // is held against the limit, not the clipped part, as the clipped part could not show that
    // anything was cut.
    void note(QQuickItem* item, const QRectF& rect, const Bounds& bounds, int order) {
        if (shownText(item).trimmed().isEmpty()) return;
        QRectF ink = item->mapRectToScene(item->boundingRect());
        // A field scrolls its text inside itself.
        if (item->inherits("QQuickTextInput")) ink = ink.intersected(rect);
        if (ink.isEmpty()) return;
        QRectF shown = ink.intersected(bounds.visible);
        if (shown.isEmpty()) return;
        texts_.push_back({item, ink, shown, order});
        // A field at rest shows the start of what it holds (a password's dots aside).
        if (item->inherits("QQuickTextInput") && !item->hasActiveFocus() && item->property("echoMode").toInt() == 0 &&
            startScrolledAway(item))
            overflows_[item] = QStringLiteral("its field at the start");
        else if (beyond(ink, bounds.limit)) {
            QRectF l = bounds.limit;
            overflows_[item] = QStringLiteral("(%1,%2 %3x%4)")
                                   .arg(std::round(l.x()))
                                   .arg(std::round(l.y()))
                                   .arg(std::round(l.width()))
                                   .arg(std::round(l.height()));
        }
    }

    static bool startScrolledAway(QQuickItem* field) {
        QRectF first;
        // If the call fails, the field counts as not scrolled and goes on to the ordinary limit
        // test.
        if (!QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, 0)))
            return false;
        // Measured from where the text starts inside the padding.
        return first.x() < -kSlack;
    }

    void noteOccluder(QQuickItem* item, const QRectF& rect, const Bounds& bounds, int order) {
        // A see-through panel hides nothing, whether through its own or inherited opacity or
        // through its colour.
        if (bounds.opacity < 0.999) return;
        auto colour = item->property("color").value<QColor>();
        if (colour.alphaF() < 0.999) return;
        // The rounded corners let through what lies under them.
        double radius = item->property("radius").toReal() / 2;
        // Half the radius is enough: with radius 12 the inset corner lies at (6,6), about 8.5 from
        // the arc's centre at (12,12), so it is inside the painted shape.
        QRectF solid = rect.adjusted(radius, radius, -radius, -radius).intersected(bounds.visible);
        if (!solid.isEmpty()) occluders_.push_back({solid, order});
    }

    // Whether the item draws in `region` (scene points): the window drawn without it differs
    // there. Transparent, not hidden, so that nothing moves into its place.
    bool inkIn(QQuickItem* item, const QRectF& region) {
        QQuickWindow* window = root_->window();
        // Without a window nothing can be drawn, so the meeting boxes alone decide.
        if (!window) return true;
        // Taken once with everything drawn and reused for each later comparison.
        if (base_.isNull()) base_ = window->grabWindow();
        double opacity = item->opacity();
        item->setOpacity(0);
        QImage without = window->grabWindow();
        // Put back before the pictures are compared, so that none of the returns below can leave
        // the item transparent.
        item->setOpacity(opacity);
        // Turns points into image pixels: an image 1600 wide of a window 800 wide gives 2, so a
        // region at (10,20) sized 30x5 becomes (20,40) sized 60x10. The result is cut to both
        // images because pixels outside them cannot be read.
        double scale = base_.width() / std::max(1.0, double(window->width()));
        QRect r = QRectF(region.x() * scale, region.y() * scale, region.width() * scale, region.height() * scale)
                      .toAlignedRect()
                      .intersected(base_.rect())
                      .intersected(without.rect());
        int changed = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                QRgb p = base_.pixel(x, y);
                QRgb q = without.pixel(x, y);
                // Small colour shifts do not count: 16 in each channel adds up to 48 and is
                // ignored, 20 in each makes 60 and counts. Three such pixels are needed.
                if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 48 &&
                    ++changed >= 3)
                    return true;
            }
        return false;
    }

    // Whether an opaque panel painted between `after` and `before` covers `region`.
    bool hidden(const QRectF& region, int after, int before) const {
        // One panel must cover the region by itself; several that cover it together do not count.
        // Both order bounds are exclusive.
        return std::any_of(occluders_.begin(), occluders_.end(), [&](const Occluder& o) {
            return o.order > after && o.order < before && covers(o.rect, region);
        });
    }

    // The word a wrapping text breaks inside, or empty.
    static QString brokenWordAt(QQuickItem* item) {
        int mode = item->property("wrapMode").toInt();
        if (mode != QTextOption::WrapAnywhere && mode != QTextOption::WrapAtWordBoundaryOrAnywhere) return {};
        auto font = item->property("font").value<QFont>();
        // Code is wrapped at any character on purpose.
        if (QFontInfo(font).fixedPitch()) return {};
        auto check = [](const QString& text, const std::vector<int>& starts) -> QString {
            // The excerpt is 24 characters from 12 before the break, or from the text's start when
            // the break comes earlier.
            for (int at : starts)
                if (breaksInsideWord(text, at)) return text.mid(std::max(0, at - 12), 24);
            return {};
        };
        // The item's own line starts are not among the properties read here, so the text is laid
        // out again with the same font, width and wrap mode.
        if (item->inherits("QQuickText")) {
            if (item->property("lineCount").toInt() < 2) return {};
            QString text = item->property("text").toString();
            int format = item->property("textFormat").toInt();
            bool plain = format == 0 || (format == 2 && !Qt::mightBeRichText(text));
            // Markup would be taken for words, so only plain text is laid out again.
            if (!plain) return {};
            // QTextLayout starts a new line at a line separator, not at a newline. One character
            // replaces one, so positions stay the same, and the separator counts as a space, so a
            // line begun there is no broken word.
            text.replace(QLatin1Char('\n'), QChar::LineSeparator);
            double width = item->width() - item->property("leftPadding").toReal() - item->property("rightPadding").toReal();
            int maxLines = item->property("maximumLineCount").toInt();
            QTextLayout layout(text, font);
            QTextOption option;
            option.setWrapMode(static_cast<QTextOption::WrapMode>(mode));
            layout.setTextOption(option);
            std::vector<int> starts;
            layout.beginLayout();
            for (int n = 0;; ++n) {
                QTextLine line = layout.createLine();
                // Lines past the item's maximum are not drawn, so their breaks do not matter.
                if (!line.isValid() || (maxLines > 0 && n >= maxLines)) break;
                line.setLineWidth(width);
                if (n > 0) starts.push_back(line.textStart());
            }
            layout.endLayout();
            return check(text, starts);
        }
        // An editor's document is laid out already, so its line starts are read block by block,
        // relative to the block's text. Each block's first line is left out, as it begins at a
        // paragraph and not at a wrap.
        if (item->inherits("QQuickTextEdit")) {
            auto* document = item->property("textDocument").value<QQuickTextDocument*>();
            if (!document || !document->textDocument()) return {};
            for (QTextBlock block = document->textDocument()->begin(); block.isValid(); block = block.next()) {
                auto* layout = block.layout();
                if (!layout) continue;
                std::vector<int> starts;
                for (int n = 1; n < layout->lineCount(); ++n)
                    starts.push_back(layout->lineAt(n).textStart());
                if (auto at = check(block.text(), starts); !at.isEmpty()) return at;
            }
        }
        return {};
    }

    QQuickItem* root_;
    // The window with every item drawn; null until the first ink test.
    QImage base_;
    int order_ = 0;
    std::vector<TextEntry> texts_;
    std::vector<Occluder> occluders_;
    // What each overflowing text leaves, worded to follow "leaves" in the report.
    std::map<QQuickItem*, QString> overflows_;
};

// Characters allowed inside a word: letters, both apostrophes and the hyphen. Anything else, such
// as a digit or a slash, makes the run something other than a word.
bool wordLetter(QChar c) {
    return c.isLetter() || c == QLatin1Char('\'') || c == QChar(0x2019) || c == QLatin1Char('-');
}

} // namespace layoutcheck

using layoutcheck::Walker;

// True for a row that a reusing list keeps but shows at no index. Such a row can still sit in the
// scene with old text, so the walk must leave it out.
bool unusedRow(const QQuickItem* item) {
    const QQuickItem* content = item->parentItem();
    const QQuickItem* view = content ? content->parentItem() : nullptr;
    // Only a list that reuses its rows keeps them past their row (none of those has sections,
    // whose items are not rows either).
    if (!view || !view->inherits("QQuickItemView") || !view->property("reuseItems").toBool() ||
        view->property("contentItem").value<QQuickItem*>() != content)
        return false;
    // The list's own items beside its rows.
    for (const char* own : {"headerItem", "footerItem", "highlightItem"})
        if (view->property(own).value<QQuickItem*>() == item) return false;
    // invokeMethod() takes a non-const object, though the call only asks for an item.
    auto* list = const_cast<QQuickItem*>(view);
    const int count = view->property("count").toInt();
    // Every index is asked; one without a row made for it gives null, which cannot equal the item.
    for (int row = 0; row < count; ++row) {
        QQuickItem* shown = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, shown), Q_ARG(int, row));
        if (shown == item) return false;
    }
    return true;
}

// Only a row's outermost item is a direct child of the list's content, so an item deep inside it
// is recognised through its parents.
bool keptForReuse(const QQuickItem* item) {
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (unusedRow(at)) return true;
    return false;
}

// The position is the index of the first character on the new line; a break at either end of the
// text is none.
bool breaksInsideWord(const QString& text, int position) {
    if (position <= 0 || position >= text.size()) return false;
    using layoutcheck::wordLetter;
    // A break beside a hyphen, space or other sign is an ordinary one, as in "well-" and "known".
    if (!text[position - 1].isLetter() || !text[position].isLetter()) return false;
    int start = position;
    while (start > 0 && !text[start - 1].isSpace()) --start;
    int end = position;
    while (end < text.size() && !text[end].isSpace()) ++end;
    // Punctuation around the word belongs to the sentence, not the word.
    while (start < end && !text[start].isLetter()) ++start;
    while (end > start && !text[end - 1].isLetter()) --end;
    // In "(planning)," broken at 5, trimming leaves "planning", so the break is a fault. In
    // "docs/planning" broken at 7, the slash rules it out: paths and the like may be cut.
    for (int i = start; i < end; ++i)
        if (!wordLetter(text[i])) return false;
    return true;
}

std::vector<Problem> problems(QQuickItem* root) {
    // No root means no problems, not an error.
    if (!root) return {};
    return Walker(root).run();
}

// One indented line for each problem, in the order found; an empty list gives an empty string.
std::string describe(const std::vector<Problem>& problems) {
    std::ostringstream out;
    for (const auto& p : problems) out << "  " << p.what << "\n";
    return out.str();
}

} // namespace didid::LayoutCheck
