#include "ui/terminal/TerminalView.h"

#include "ui/terminal/TerminalSession.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace didid {

TerminalView::TerminalView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setFlag(ItemHasContents);
    setFlag(ItemIsFocusScope, false);
    setAcceptedMouseButtons(Qt::LeftButton);
    setOpaquePainting(true);
    setFillColor(QColor::fromRgb(TerminalScreen::kBackground));
    font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font_.setPointSizeF(12.5);
    font_.setStyleHint(QFont::Monospace);
    boldFont_ = font_;
    boldFont_.setBold(true);
    QFontMetricsF metrics(font_);
    cell_ = QSizeF(std::max(1.0, metrics.horizontalAdvance(QLatin1Char('M'))), std::max(1.0, std::ceil(metrics.height())));
    ascent_ = int(std::ceil(metrics.ascent()));
}

QObject* TerminalView::session() const { return session_.data(); }

void TerminalView::setSession(QObject* object) {
    auto* session = qobject_cast<TerminalSession*>(object);
    if (session == session_) return;
    if (session_) disconnect(session_, nullptr, this, nullptr);
    session_ = session;
    if (session_) connect(session_, &TerminalSession::damaged, this, &TerminalView::damaged);
    Q_EMIT sessionChanged();
    fit();
    update();
}

void TerminalView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) fit();
}

void TerminalView::fit() {
    int rows = std::max(1, int(height() / cell_.height()));
    int columns = std::max(1, int(width() / cell_.width()));
    if (width() <= 0 || height() <= 0) return;
    if (rows != rows_ || columns != columns_) {
        rows_ = rows;
        columns_ = columns;
        Q_EMIT gridChanged();
    }
    if (session_) session_->resize(rows_, columns_);
    update();
}

void TerminalView::damaged(const QRect& cells) {
    // Many updates before the next frame become one repaint of their union.
    update(QRectF(cells.x() * cell_.width(), cells.y() * cell_.height(), cells.width() * cell_.width(),
                  cells.height() * cell_.height())
               .toAlignedRect());
}

void TerminalView::paint(QPainter* painter) {
    const QRgb background = TerminalScreen::kBackground;
    QRectF area = painter->hasClipping() ? painter->clipBoundingRect() : QRectF(0, 0, width(), height());
    if (area.isEmpty()) area = QRectF(0, 0, width(), height());
    painter->fillRect(area, QColor::fromRgb(background));
    if (!session_) return;
    TerminalScreen& screen = session_->screen();
    int firstRow = std::max(0, int(area.top() / cell_.height()));
    int lastRow = std::min(screen.rows() - 1, int(area.bottom() / cell_.height()));
    int firstColumn = std::max(0, int(area.left() / cell_.width()) - 1);
    int lastColumn = std::min(screen.columns() - 1, int(area.right() / cell_.width()));
    QPoint cursor = screen.cursor();
    bool showCursor = screen.cursorVisible() && !session_->hasFinished();
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            TerminalCell cell = screen.cell(row, column);
            QRgb fg = cell.foreground, bg = cell.background;
            if (cell.reverse) std::swap(fg, bg);
            bool atCursor = showCursor && cursor == QPoint(column, row);
            if (atCursor && hasActiveFocus()) std::swap(fg, bg); // a block cursor
            QRectF box(column * cell_.width(), row * cell_.height(), cell_.width() * (cell.wide ? 2 : 1), cell_.height());
            if (bg != background) painter->fillRect(box, QColor::fromRgb(bg));
            if (atCursor && !hasActiveFocus()) {
                painter->setPen(QColor::fromRgb(TerminalScreen::kForeground));
                painter->drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
            }
            if (!cell.text.isEmpty() && cell.text != QLatin1String(" ")) {
                QFont f = cell.bold ? boldFont_ : font_;
                f.setItalic(cell.italic);
                f.setUnderline(cell.underline);
                painter->setFont(f);
                painter->setPen(QColor::fromRgb(fg));
                painter->drawText(QPointF(box.left(), box.top() + ascent_), cell.text);
            } else if (cell.underline) {
                painter->setPen(QColor::fromRgb(fg));
                painter->drawLine(QPointF(box.left(), box.bottom() - 1), QPointF(box.right(), box.bottom() - 1));
            }
            if (cell.wide) ++column;
        }
    }
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
    if (!session_ || session_->hasFinished()) return QQuickPaintedItem::keyPressEvent(event);
    session_->key(event->key(), event->modifiers(), event->text());
    event->accept();
}

void TerminalView::focusInEvent(QFocusEvent* event) {
    QQuickPaintedItem::focusInEvent(event);
    update(); // the cursor becomes a block
}

void TerminalView::focusOutEvent(QFocusEvent* event) {
    QQuickPaintedItem::focusOutEvent(event);
    update();
}

void TerminalView::mousePressEvent(QMouseEvent* event) {
    forceActiveFocus(Qt::MouseFocusReason);
    event->accept();
}

} // namespace didid
