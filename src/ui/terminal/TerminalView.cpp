/*
 * Shows a terminal session on a grid of equal cells and passes it the keys typed. The session's
 * damage signal marks the changed cells dirty, and the next paint reads those cells from the
 * session's screen, drawing neighbours of one style as a single glyph run. A change of size or of
 * session goes through `fit`, which turns pixels into rows and columns and resizes the session.
 * Cell size, baseline and raw fonts are set in the constructor and shared by painting, fitting and
 * damage, so all three agree on where a cell lies.
 */
#include "ui/terminal/TerminalView.h"

#include "ui/terminal/TerminalSession.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <algorithm>
#include <set>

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
    // The width stays fractional and the height is rounded up, so columns may start within a pixel
    // while rows start on whole ones. The minimum of 1 keeps the divisions by the cell size in
    // `fit` and `paint` from dividing by zero.
    cell_ = QSizeF(std::max(1.0, metrics.horizontalAdvance(QLatin1Char('M'))), std::max(1.0, std::ceil(metrics.height())));
    ascent_ = int(std::ceil(metrics.ascent()));
    // Last, because it reads the fonts, the cell size and the ascent set above.
    warmGlyphs();
}

void TerminalView::warmGlyphs() {
    // The faces and the rasterised printable ASCII glyphs, made now rather than by the first
    // frame that shows output (which would take tens of milliseconds for them). The font
    // engines keep a glyph per offset within a pixel, in a few steps (each a sixteenth's
    // multiple, offsets rounded down), so each glyph is drawn once at each sixteenth the
    // grid's columns start in.
    QString ascii;
    // The same range that `paint` sends through glyph runs; a space is left out since it draws no
    // glyph.
    for (char16_t c = 0x21; c < 0x7f; ++c) ascii += QChar(c);
    // Only the offsets that really occur are warmed: with a cell 7.5 wide, columns start at .0 or
    // .5 of a pixel, giving steps 0 and 8, so two passes for each face instead of sixteen.
    std::set<int> offsets;
    for (int column = 0; column < 512; ++column) {
        double x = column * cell_.width();
        offsets.insert(std::clamp(int(std::floor((x - std::floor(x)) * 16)), 0, 15));
    }
    // One pixel more than the rounded-up cell, so a glyph shifted by up to 15/16 has room before
    // the next.
    const int pitch = int(std::ceil(cell_.width())) + 1;
    QImage scratch(pitch * int(ascii.size()) + 2, int(cell_.height()) + 2, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    painter.setPen(QColor::fromRgb(TerminalScreen::kForeground));
    // Bit 0 is bold and bit 1 italic, the same numbering `rawFont` uses for its array.
    for (int face = 0; face < 4; ++face) {
        const QRawFont& raw = rawFont(face & 1, face & 2);
        QList<quint32> glyphs = raw.glyphIndexesForString(ascii);
        QList<QPointF> positions(glyphs.size());
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        for (int offset : offsets) {
            for (qsizetype i = 0; i < positions.size(); ++i) positions[i] = QPointF(i * pitch + offset / 16.0, ascent_);
            run.setPositions(positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
    }
}

QObject* TerminalView::session() const { return session_.data(); }

// An object of another type casts to null and so clears the view, just as passing nothing does.
void TerminalView::setSession(QObject* object) {
    auto* session = qobject_cast<TerminalSession*>(object);
    // A session that was destroyed already reads as null here, so clearing the view after that
    // returns without a signal.
    if (session == session_) return;
    if (session_) disconnect(session_, nullptr, this, nullptr);
    session_ = session;
    if (session_) connect(session_, &TerminalSession::damaged, this, &TerminalView::damaged);
    Q_EMIT sessionChanged();
    // Tells the new session the view's size at once instead of at the next resize. The `update`
    // below is still needed, as `fit` returns early while the view has no area.
    fit();
    update();
}

void TerminalView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) fit();
}

// Only whole cells count: 800 by 600 with cells of 7.5 by 16 gives 106 columns and 37 rows, and
// the strip left over shows background.
void TerminalView::fit() {
    int rows = std::max(1, int(height() / cell_.height()));
    int columns = std::max(1, int(width() / cell_.width()));
    // A view without an area keeps its last grid; going on would resize the session to the 1 by 1
    // that the minimums above produce.
    if (width() <= 0 || height() <= 0) return;
    if (rows != rows_ || columns != columns_) {
        rows_ = rows;
        columns_ = columns;
        Q_EMIT gridChanged();
    }
    // Done even when the grid is unchanged, because the session may be new and not know it yet.
    if (session_) session_->resize(rows_, columns_);
    update();
}

void TerminalView::damaged(const QRect& cells) {
    // Many updates before the next frame become one repaint of their union.
    update(QRectF(cells.x() * cell_.width(), cells.y() * cell_.height(), cells.width() * cell_.width(),
                  cells.height() * cell_.height())
               .toAlignedRect());
}

namespace {

// A stretch of one row's cells drawn with one style.
struct TerminalRunStyle {
    QRgb fg = 0;
    QRgb bg = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const TerminalRunStyle&) const = default;
};

} // namespace

// Returns a reference into the view's own array, filled on first use and indexed 0 regular, 1
// bold, 2 italic, 3 both. A face that came out invalid is tried again on the next call.
const QRawFont& TerminalView::rawFont(bool bold, bool italic) {
    QRawFont& raw = rawFonts_[(bold ? 1 : 0) + (italic ? 2 : 0)];
    if (!raw.isValid()) {
        QFont f = bold ? boldFont_ : font_;
        f.setItalic(italic);
        raw = QRawFont::fromFont(f);
    }
    return raw;
}

void TerminalView::paint(QPainter* painter) {
    const QRgb background = TerminalScreen::kBackground;
    QRectF area = painter->hasClipping() ? painter->clipBoundingRect() : QRectF(0, 0, width(), height());
    if (area.isEmpty()) area = QRectF(0, 0, width(), height());
    // Clears the whole area first, which is why cells with the default background skip their own
    // fill below.
    painter->fillRect(area, QColor::fromRgb(background));
    if (!session_) return;
    TerminalScreen& screen = session_->screen();
    int firstRow = std::max(0, int(area.top() / cell_.height()));
    int lastRow = std::min(screen.rows() - 1, int(area.bottom() / cell_.height()));
    // Starts one column early, so that a wide character whose right half alone lies in the area is
    // still drawn from its left cell.
    int firstColumn = std::max(0, int(area.left() / cell_.width()) - 1);
    int lastColumn = std::min(screen.columns() - 1, int(area.right() / cell_.width()));
    QPoint cursor = screen.cursor();
    bool showCursor = screen.cursorVisible() && !session_->hasFinished();
    const double cw = cell_.width(), ch = cell_.height();

    // Cells of one style are drawn as one glyph run placed on the grid: a cell at a time
    // (a font, a pen and a text layout each) costs more than a frame for a full screen.
    QString runText;
    QList<QPointF> runPositions;
    TerminalRunStyle runStyle;
    // `runStart` is -1 while no run is open, and `runEnd` is one past the last cell: columns 3 to
    // 5 are held as 3 and 6. `row` is declared out here because `flush` reads it by reference.
    int runStart = -1, runEnd = -1, row = 0;
    auto flush = [&] {
        if (runStart < 0) return;
        QRectF box(runStart * cw, row * ch, (runEnd - runStart) * cw, ch);
        if (runStyle.bg != background) painter->fillRect(box, QColor::fromRgb(runStyle.bg));
        if (!runText.isEmpty()) {
            const QRawFont& raw = rawFont(runStyle.bold, runStyle.italic);
            // Glyphs and positions are paired by index, so the text must yield one glyph per
            // character; the ASCII-only rule for runs ensures that.
            QList<quint32> glyphs = raw.glyphIndexesForString(runText);
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(runPositions);
            painter->setPen(QColor::fromRgb(runStyle.fg));
            painter->drawGlyphRun(QPointF(0, 0), run);
        }
        if (runStyle.underline) {
            painter->setPen(QColor::fromRgb(runStyle.fg));
            painter->drawLine(QPointF(box.left(), box.bottom() - 1), QPointF(box.right(), box.bottom() - 1));
        }
        runText.clear();
        runPositions.clear();
        runStart = -1;
    };
    for (row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            TerminalCell cell = screen.cell(row, column);
            QRgb fg = cell.foreground, bg = cell.background;
            // Colours are swapped before styles are compared, so a reversed cell starts a new run.
            // Under a focused cursor a reversed cell is swapped twice and shows its plain colours,
            // which keeps the cursor visible among reversed neighbours.
            if (cell.reverse) std::swap(fg, bg);
            bool atCursor = showCursor && cursor == QPoint(column, row);
            if (atCursor && hasActiveFocus()) std::swap(fg, bg); // a block cursor
            bool blank = cell.text.isEmpty() || cell.text == QLatin1String(" ");
            // Plain ASCII is in the terminal font for sure; anything else may come from a
            // fallback font and is drawn by the text engine on its own.
            bool simple = !cell.wide && !(atCursor && !hasActiveFocus()) &&
                          (blank || (cell.text.size() == 1 && cell.text[0].unicode() > 0x20 && cell.text[0].unicode() < 0x7f));
            TerminalRunStyle style{fg, bg, cell.bold, cell.italic, cell.underline};
            if (simple) {
                if (runStart >= 0 && !(style == runStyle)) flush();
                if (runStart < 0) {
                    runStart = column;
                    runStyle = style;
                }
                runEnd = column + 1;
                // A blank extends the run's background and underline but adds no glyph. "ls -l"
                // from column 0 is one run of four glyphs, at columns 0, 1, 3 and 4.
                if (!blank) {
                    runText += cell.text;
                    runPositions.append(QPointF(column * cw, row * ch + ascent_));
                }
                continue;
            }
            // Closes the run before this cell, since a run's box covers every column from its
            // start to its end.
            flush();
            QRectF box(column * cw, row * ch, cw * (cell.wide ? 2 : 1), ch);
            if (bg != background) painter->fillRect(box, QColor::fromRgb(bg));
            if (atCursor && !hasActiveFocus()) {
                painter->setPen(QColor::fromRgb(TerminalScreen::kForeground));
                // The half-pixel inset keeps the one-pixel outline of the unfocused cursor inside
                // its cell.
                painter->drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
            }
            if (!blank) {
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
            // The box above already covered the second column.
            if (cell.wide) ++column;
        }
        // Must come before `row` advances, or the open run would be drawn one row too low.
        flush();
    }
}

// The chord must be exactly Ctrl+Shift: Ctrl+Shift+T is reserved, Ctrl+Shift+Alt+T is not. The
// mask drops other flags, such as the keypad's, before comparing.
bool TerminalView::reservedForWindow(int key, Qt::KeyboardModifiers modifiers) {
    const auto chord = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (chord != (Qt::ControlModifier | Qt::ShiftModifier)) return false;
    // Shift or Control pressed alone is no chord yet.
    return key != Qt::Key_Shift && key != Qt::Key_Control;
}

bool TerminalView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Escape, Ctrl+[, Ctrl+K, Ctrl+Q … belong to the program: no window shortcut runs.
        auto* key = static_cast<QKeyEvent*>(event);
        if (session_ && !session_->hasFinished() && !reservedForWindow(key->key(), key->modifiers())) {
            // Qt asks with this event before it looks for shortcuts; accepting it makes the key
            // arrive as an ordinary press in `keyPressEvent`.
            key->accept();
            return true;
        }
    }
    return QQuickPaintedItem::event(event);
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
    if (!session_ || session_->hasFinished()) return QQuickPaintedItem::keyPressEvent(event);
    // Ctrl+Shift+V pastes, as in the desktop's terminals (Ctrl+V belongs to the program).
    if (event->key() == Qt::Key_V && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) session_->paste(clipboard->text());
        event->accept();
        return;
    }
    session_->key(event->key(), event->modifiers(), event->text());
    event->accept();
}

void TerminalView::focusInEvent(QFocusEvent* event) {
    QQuickPaintedItem::focusInEvent(event);
    update(); // the cursor becomes a block
}

void TerminalView::focusOutEvent(QFocusEvent* event) {
    QQuickPaintedItem::focusOutEvent(event);
    // The block cursor becomes an outline again.
    update();
}

void TerminalView::mousePressEvent(QMouseEvent* event) {
    forceActiveFocus(Qt::MouseFocusReason);
    event->accept();
}

} // namespace didid
