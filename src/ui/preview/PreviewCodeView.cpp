/*
 * Draws the part of a long text that falls inside the item and turns points into text offsets and
 * back. The work rests on rowStarts_, a running total of visual rows that relayout() rebuilds from
 * the column counts in code_ when the text, the wrapping or the wrapped width changes. paint() and
 * offsetAt() search it for the line holding a row, and offsetY() reads it the other way, so it
 * must match code_ before they run. Mouse, keyboard and find() meet in select(), which keeps the
 * selection as anchor_ and cursor_.
 */
#include "ui/preview/PreviewCodeView.h"

#include "ui/platform/DesktopActions.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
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
    // One digit's width stands for a column in the arithmetic below, which holds only while the
    // font is fixed-pitch.
    advance_ = metrics.horizontalAdvance(QLatin1Char('0'));
    // Rounded up to a whole number: a font height of 15 gives 17.7, hence 18.
    lineHeight_ = std::ceil(metrics.height() * 1.18);
    ascent_ = metrics.ascent() + (lineHeight_ - metrics.height()) / 2;
    setAntialiasing(true);
    setClip(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setActiveFocusOnTab(true);
    // The lone zero means no rows, since rowCount() reads the last entry.
    rowStarts_ = {0};
}

void PreviewCodeView::setCode(const QVariant& code) { setText(code.value<CodeHandle>().code); }

void PreviewCodeView::setText(std::shared_ptr<const CodeText> code) {
    // Pointers are compared, not texts, so a new CodeText with equal content is still laid out
    // again.
    if (code == code_) return;
    // The same file read again keeps the reader's place; the view's owner decides that.
    code_ = std::move(code);
    int length = code_ ? static_cast<int>(code_->text.size()) : 0;
    // The selection survives if both ends fit the new text: 10 to 20 stays with a length of 20 and
    // falls back to 0 with 19.
    if (anchor_ > length || cursor_ > length) {
        anchor_ = cursor_ = 0;
        Q_EMIT selectionChanged();
    }
    relayout();
    Q_EMIT codeChanged();
    update();
}

void PreviewCodeView::setWrap(bool wrap) {
    if (wrap == wrap_) return;
    wrap_ = wrap;
    // This also emits layoutChanged, the notify signal of wrap.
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
    // Row breaks depend on the width only while wrapping; a change of height alone moves none.
    if (wrap_ && next.width() != old.width()) relayout();
}

// With a width of 500, a gutter of 40 and an advance of 7, 444 pixels remain and give 63 columns.
// The floor of 8 keeps the divisions in relayout() and offsetY() away from zero in a very narrow
// item.
int PreviewCodeView::columnsPerRow() const {
    double room = width() - gutter() - 2 * padding - 8;
    return std::max(8, static_cast<int>(room / advance_));
}

// Stores one entry more than there are columns entries, the last being the total of rows. With 80
// columns a row, lines of 30, 200 and 0 columns take 1, 3 and 1 rows, giving {0, 1, 4, 5}; an
// empty line still takes a row. paint() reads entry line + 1, so code_->columns must hold one
// count per line.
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
    // Reset before the early returns, so a paint that draws nothing reports zero.
    lastLaidOut_ = 0;
    if (!code_) return;
    const auto& text = code_->text;
    const auto& spans = code_->spans;
    const double g = gutter();
    const int per = wrap_ ? columnsPerRow() : 0;
    // With scrollY_ 100, a height of 300 and rows of 18, this gives row 4 and the next line row
    // 22. The extra row at the end covers one cut by the bottom edge.
    const int firstRow = std::max(0, static_cast<int>((scrollY_ - topInset) / lineHeight_));
    const int lastRow = std::min(rowCount() - 1, static_cast<int>((scrollY_ + height() - topInset) / lineHeight_) + 1);
    if (lastRow < firstRow) return;
    QColor numberColor = textColor_;
    numberColor.setAlphaF(0.3f);
    // One column early, so a character cut by the left edge is still drawn; the three extra
    // columns below make up for it on the right.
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
        // A wrapped line may begin above the viewport; its hidden rows are skipped here, and the
        // bound on lastRow stops it below.
        for (int r = std::max(0, firstRow - lineRow); r < rows && lineRow + r <= lastRow; ++r) {
            int fromColumn = wrap_ ? r * per : firstColumn;
            int toColumn = wrap_ ? fromColumn + per : firstColumn + visibleColumns;
            int from = code_->offsetOfColumn(line, fromColumn);
            int to = code_->offsetOfColumn(line, toColumn);
            // An empty slice, such as a blank line, has no text to lay out, so a selection across
            // it is shown as a block one column wide.
            if (to <= from) {
                bool feed = selectionStart() <= from && selectionEnd() > from && from < static_cast<int>(text.size());
                if (feed)
                    painter->fillRect(QRectF(g + padding, top + r * lineHeight_, advance_, lineHeight_), selectionColor_);
                continue;
            }
            // Only the visible slice is shaped, which keeps a very long unwrapped line cheap.
            QTextLayout layout(text.mid(from, to - from), font_);
            layout.setTextOption(option);
            QList<QTextLayout::FormatRange> formats;
            // Finds the first span ending after the slice's start. The search needs spans sorted
            // and not overlapping.
            auto span = std::lower_bound(spans.begin(), spans.end(), from,
                                         [](const TintSpan& s, int at) { return s.start + s.length <= at; });
            for (; span != spans.end() && span->start < to; ++span) {
                // Spans use offsets in the whole text, formats use offsets in the slice: a span
                // from 8 to 12 in a slice starting at 10 becomes start 0, length 2.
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
            // Unwrapped, the slice starts at a whole column while scrollX_ need not: with an
            // advance of 7 and scrollX_ 100 it starts at column 13, 9 pixels left of the text
            // edge.
            double x = g + padding + (wrap_ ? 0 : fromColumn * advance_ - scrollX_);
            double y = top + r * lineHeight_ + (lineHeight_ - QFontMetricsF(font_).height()) / 2;
            painter->save();
            // Keeps text scrolled sideways from running over the line numbers; restore() lifts the
            // clip before the next number is drawn.
            painter->setClipRect(QRectF(g, 0, width() - g, height()));
            int selFrom = std::max(selectionStart(), from), selTo = std::min(selectionEnd(), to);
            // A selected line feed shows as one column after the row's text.
            bool feed = selectionEnd() > to && selectionStart() <= to && r == rows - 1 &&
                        to < static_cast<int>(text.size()) && text[to] == QLatin1Char('\n');
            if (selTo > selFrom || feed) {
                // For a row "abc" at 10 to 13 with 11 to 14 selected, the block starts at column 1
                // and is three wide: two letters and the line feed. It is filled first so the text
                // stays on top.
                double sx = x + (selTo > selFrom ? columnsBetween(from, selFrom) : columnsBetween(from, to)) * advance_;
                double sw = (selTo > selFrom ? columnsBetween(selFrom, selTo) : 0) * advance_ + (feed ? advance_ : 0);
                painter->fillRect(QRectF(sx, top + r * lineHeight_, sw, lineHeight_), selectionColor_);
            }
            painter->setPen(textColor_);
            layout.draw(painter, QPointF(x, y));
            painter->restore();
        }
    }
}

} // namespace didid

namespace didid {

void PreviewCodeView::setSelectionColor(const QColor& color) {
    if (color == selectionColor_) return;
    selectionColor_ = color;
    Q_EMIT appearanceChanged();
    update();
}

int PreviewCodeView::columnsBetween(int from, int to) const {
    if (!code_) return 0;
    int columns = 0;
    for (int i = from; i < to && i < code_->text.size(); ++i) columns += code_->text[i] == QLatin1Char('\t') ? 4 : 1;
    return columns;
}

int PreviewCodeView::offsetAt(double x, double y) const {
    if (!code_ || rowCount() == 0) return 0;
    // Undoes the placement in paint(); points above or below the text land on the first or last
    // row.
    int row = std::clamp(static_cast<int>(std::floor((y + scrollY_ - topInset) / lineHeight_)), 0, rowCount() - 1);
    int line = static_cast<int>(std::upper_bound(rowStarts_.begin(), rowStarts_.end(), row) - rowStarts_.begin()) - 1;
    line = std::clamp(line, 0, code_->lines.count() - 1);
    int inLine = row - rowStarts_[static_cast<size_t>(line)];
    double along = (x - gutter() - padding + (wrap_ ? 0 : scrollX_)) / advance_;
    // Rounding picks the nearest gap between characters: 3.4 columns gives 3, 3.6 gives 4.
    int column = std::max(0, static_cast<int>(std::lround(along)));
    if (wrap_) {
        int per = columnsPerRow();
        // A point right of a wrapped row stops at that row's end: with 80 columns, row 2 and
        // column 95 give 240, not 255.
        column = inLine * per + std::min(column, per);
    }
    return code_->offsetOfColumn(line, column);
}

// The order of the ends is kept, so from may lie after to, as in a drag backwards; readers go
// through selectionStart() and selectionEnd().
void PreviewCodeView::select(int from, int to) {
    int length = code_ ? static_cast<int>(code_->text.size()) : 0;
    from = std::clamp(from, 0, length);
    to = std::clamp(to, 0, length);
    if (from == anchor_ && to == cursor_) return;
    anchor_ = from;
    cursor_ = to;
    Q_EMIT selectionChanged();
    update();
}

void PreviewCodeView::selectAll() { select(0, code_ ? static_cast<int>(code_->text.size()) : 0); }

QString PreviewCodeView::selectedText() const {
    if (!code_) return {};
    return code_->text.mid(selectionStart(), selectionEnd() - selectionStart());
}

void PreviewCodeView::copy() {
    if (selectionEnd() > selectionStart()) DesktopActions::shared().copyText(selectedText());
}

int PreviewCodeView::find(const QString& needle, bool backwards) {
    if (!code_ || needle.isEmpty()) return -1;
    const auto& text = code_->text;
    qsizetype at = -1;
    if (backwards) {
        qsizetype from = selectionStart() - 1;
        // The start position bounds where a match may begin, so it lies before the selection. From
        // offset 0 nothing does, and the search below starts at the end of the text.
        if (from >= 0) at = text.lastIndexOf(needle, from, Qt::CaseInsensitive);
        if (at < 0) at = text.lastIndexOf(needle, -1, Qt::CaseInsensitive);
    } else {
        // From the selection's start + 1: a match already selected is passed over.
        qsizetype from = selectionEnd() > selectionStart() ? selectionStart() + 1 : selectionEnd();
        // In "ab ab" with the first "ab" selected, the search starts at 1 and finds 3; the next
        // starts at 4, finds nothing and wraps to 0.
        at = text.indexOf(needle, from, Qt::CaseInsensitive);
        if (at < 0) at = text.indexOf(needle, 0, Qt::CaseInsensitive);
    }
    if (at < 0) return -1;
    select(static_cast<int>(at), static_cast<int>(at + needle.size()));
    return static_cast<int>(at);
}

double PreviewCodeView::offsetY(int offset) const {
    if (!code_) return 0;
    int line = code_->lines.lineAt(offset);
    int row = rowStarts_[static_cast<size_t>(line)];
    // An offset 170 columns into its line, at 80 a row, stands two rows below the line's first.
    if (wrap_) row += columnsBetween(code_->lines.starts[static_cast<size_t>(line)], offset) / columnsPerRow();
    return topInset + row * lineHeight_;
}

void PreviewCodeView::mousePressEvent(QMouseEvent* event) {
    forceActiveFocus(Qt::MouseFocusReason);
    // The drag selects: the surrounding flickable must not take it for scrolling.
    setKeepMouseGrab(true);
    int at = offsetAt(event->position().x(), event->position().y());
    // Shift keeps the old anchor and moves only the cursor; a plain press sets both, which clears
    // the selection and fixes the anchor for the drag.
    if (event->modifiers() & Qt::ShiftModifier)
        select(anchor_, at);
    else
        select(at, at);
    event->accept();
}

void PreviewCodeView::mouseMoveEvent(QMouseEvent* event) {
    select(anchor_, offsetAt(event->position().x(), event->position().y()));
    event->accept();
}

void PreviewCodeView::mouseReleaseEvent(QMouseEvent* event) {
    setKeepMouseGrab(false);
    event->accept();
}

void PreviewCodeView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
    } else if (event->matches(QKeySequence::Find)) {
        Q_EMIT findRequested();
        event->accept();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
    } else {
        // Other keys go to the base class, which leaves them unaccepted for parent items.
        QQuickPaintedItem::keyPressEvent(event);
    }
}

} // namespace didid
