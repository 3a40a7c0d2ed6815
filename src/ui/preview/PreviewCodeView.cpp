#include "ui/preview/PreviewCodeView.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace didid {

namespace {
constexpr double topInset = 12;
constexpr double padding = 4;
} // namespace

PreviewCodeView::PreviewCodeView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font_.setPixelSize(12);
    numberFont_ = font_;
    numberFont_.setPixelSize(10);
    QFontMetricsF metrics(font_);
    advance_ = metrics.horizontalAdvance(QLatin1Char('0'));
    lineHeight_ = std::ceil(metrics.height() * 1.18);
    ascent_ = metrics.ascent() + (lineHeight_ - metrics.height()) / 2;
    setAntialiasing(true);
    setClip(true);
    rowStarts_ = {0};
}

void PreviewCodeView::setCode(const QVariant& code) { setText(code.value<CodeHandle>().code); }

void PreviewCodeView::setText(std::shared_ptr<const CodeText> code) {
    if (code == code_) return;
    // The same file read again keeps the reader's place; the view's owner decides that.
    code_ = std::move(code);
    relayout();
    Q_EMIT codeChanged();
    update();
}

void PreviewCodeView::setWrap(bool wrap) {
    if (wrap == wrap_) return;
    wrap_ = wrap;
    relayout();
    update();
}

void PreviewCodeView::setDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    Q_EMIT appearanceChanged();
    update();
}

void PreviewCodeView::setTextColor(const QColor& color) {
    if (color == textColor_) return;
    textColor_ = color;
    Q_EMIT appearanceChanged();
    update();
}

void PreviewCodeView::setScrollX(double x) {
    if (x == scrollX_) return;
    scrollX_ = x;
    Q_EMIT scrollChanged();
    update();
}

void PreviewCodeView::setScrollY(double y) {
    if (y == scrollY_) return;
    scrollY_ = y;
    Q_EMIT scrollChanged();
    update();
}

void PreviewCodeView::geometryChange(const QRectF& next, const QRectF& old) {
    QQuickPaintedItem::geometryChange(next, old);
    if (wrap_ && next.width() != old.width()) relayout();
}

int PreviewCodeView::columnsPerRow() const {
    double room = width() - gutter() - 2 * padding - 8;
    return std::max(8, static_cast<int>(room / advance_));
}

void PreviewCodeView::relayout() {
    rowStarts_.assign(1, 0);
    if (code_) {
        const auto& columns = code_->columns;
        rowStarts_.reserve(columns.size() + 1);
        int per = columnsPerRow();
        int at = 0;
        for (int c : columns) {
            at += wrap_ ? std::max(1, (c + per - 1) / per) : 1;
            rowStarts_.push_back(at);
        }
    }
    Q_EMIT layoutChanged();
}

double PreviewCodeView::contentWidth() const {
    if (wrap_ || !code_) return width();
    return std::max(width(), gutter() + padding * 2 + code_->widestColumns * advance_ + 16);
}

double PreviewCodeView::contentHeight() const { return rowCount() * lineHeight_ + 2 * topInset; }

void PreviewCodeView::paint(QPainter* painter) {
    lastLaidOut_ = 0;
    if (!code_) return;
    const auto& text = code_->text;
    const auto& spans = code_->spans;
    const double g = gutter();
    const int per = wrap_ ? columnsPerRow() : 0;
    const int firstRow = std::max(0, static_cast<int>((scrollY_ - topInset) / lineHeight_));
    const int lastRow = std::min(rowCount() - 1, static_cast<int>((scrollY_ + height() - topInset) / lineHeight_) + 1);
    if (lastRow < firstRow) return;
    QColor numberColor = textColor_;
    numberColor.setAlphaF(0.3f);
    const int firstColumn = wrap_ ? 0 : std::max(0, static_cast<int>((scrollX_) / advance_) - 1);
    const int visibleColumns = static_cast<int>(width() / advance_) + 3;
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(4 * advance_);

    int line = static_cast<int>(std::upper_bound(rowStarts_.begin(), rowStarts_.end(), firstRow) - rowStarts_.begin()) - 1;
    line = std::max(0, line);
    for (; line < code_->lines.count(); ++line) {
        const int lineRow = rowStarts_[static_cast<size_t>(line)];
        if (lineRow > lastRow) break;
        const int rows = rowStarts_[static_cast<size_t>(line) + 1] - lineRow;
        const double top = topInset + lineRow * lineHeight_ - scrollY_;
        ++lastLaidOut_;
        // The number stands once, beside the line's first row.
        painter->setFont(numberFont_);
        painter->setPen(numberColor);
        painter->drawText(QRectF(0, top, g - 12, lineHeight_), Qt::AlignRight | Qt::AlignVCenter,
                          QString::number(line + 1));
        for (int r = std::max(0, firstRow - lineRow); r < rows && lineRow + r <= lastRow; ++r) {
            int fromColumn = wrap_ ? r * per : firstColumn;
            int toColumn = wrap_ ? fromColumn + per : firstColumn + visibleColumns;
            int from = code_->offsetOfColumn(line, fromColumn);
            int to = code_->offsetOfColumn(line, toColumn);
            if (to <= from) continue;
            QTextLayout layout(text.mid(from, to - from), font_);
            layout.setTextOption(option);
            QList<QTextLayout::FormatRange> formats;
            auto span = std::lower_bound(spans.begin(), spans.end(), from,
                                         [](const TintSpan& s, int at) { return s.start + s.length <= at; });
            for (; span != spans.end() && span->start < to; ++span) {
                int s = std::max(span->start, from), e = std::min(span->start + span->length, to);
                if (e <= s) continue;
                QTextLayout::FormatRange range;
                range.start = s - from;
                range.length = e - s;
                range.format.setForeground(SyntaxTint::color(span->role, dark_));
                formats.push_back(range);
            }
            layout.setFormats(formats);
            layout.beginLayout();
            auto tl = layout.createLine();
            if (tl.isValid()) tl.setPosition(QPointF(0, 0));
            layout.endLayout();
            double x = g + padding + (wrap_ ? 0 : fromColumn * advance_ - scrollX_);
            double y = top + r * lineHeight_ + (lineHeight_ - QFontMetricsF(font_).height()) / 2;
            painter->save();
            painter->setClipRect(QRectF(g, 0, width() - g, height()));
            painter->setPen(textColor_);
            layout.draw(painter, QPointF(x, y));
            painter->restore();
        }
    }
}

} // namespace didid
