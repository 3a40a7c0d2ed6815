#pragma once

// A read-only code view that lays out only the lines in sight, so a text of megabytes
// shows at once: a gutter of line numbers, the text in a monospaced font, long lines
// wrapped at the width or run on to the side, coloured by the prepared tint. The item is
// as large as the viewport it draws; `scrollX`/`scrollY` say where that viewport stands
// in the content (`contentWidth` × `contentHeight`). Main thread only.

#include "ui/preview/FileViewerModel.h"

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <vector>

namespace didid {

class PreviewCodeView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariant code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool wrap READ wrap WRITE setWrap NOTIFY layoutChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY appearanceChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY appearanceChanged)
    Q_PROPERTY(double scrollX READ scrollX WRITE setScrollX NOTIFY scrollChanged)
    Q_PROPERTY(double scrollY READ scrollY WRITE setScrollY NOTIFY scrollChanged)
    Q_PROPERTY(double contentWidth READ contentWidth NOTIFY layoutChanged)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY layoutChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY codeChanged)
    Q_PROPERTY(double gutter READ gutter NOTIFY codeChanged)
    Q_PROPERTY(double lineHeight READ lineHeight CONSTANT)
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor NOTIFY appearanceChanged)
    // The selection as UTF-16 offsets, start before end; equal when nothing is selected.
    Q_PROPERTY(int selectionStart READ selectionStart NOTIFY selectionChanged)
    Q_PROPERTY(int selectionEnd READ selectionEnd NOTIFY selectionChanged)

public:
    explicit PreviewCodeView(QQuickItem* parent = nullptr);

    QVariant code() const { return QVariant::fromValue(CodeHandle{code_}); }
    void setCode(const QVariant& code);
    void setText(std::shared_ptr<const CodeText> code);
    bool wrap() const { return wrap_; }
    void setWrap(bool wrap);
    bool dark() const { return dark_; }
    void setDark(bool dark);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    double scrollX() const { return scrollX_; }
    void setScrollX(double x);
    double scrollY() const { return scrollY_; }
    void setScrollY(double y);
    double contentWidth() const;
    double contentHeight() const;
    int lineCount() const { return code_ ? code_->lines.count() : 0; }
    double gutter() const { return LineIndex::gutterWidth(lineCount()); }
    double lineHeight() const { return lineHeight_; }
    // The lines the last paint laid out (for tests and the benchmark).
    int lastLaidOut() const { return lastLaidOut_; }
    QColor selectionColor() const { return selectionColor_; }
    void setSelectionColor(const QColor& color);
    int selectionStart() const { return std::min(anchor_, cursor_); }
    int selectionEnd() const { return std::max(anchor_, cursor_); }

    // The text offset nearest the point (item coordinates).
    Q_INVOKABLE int offsetAt(double x, double y) const;
    Q_INVOKABLE void select(int from, int to);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE QString selectedText() const;
    // Puts the selection on the clipboard; nothing when none.
    Q_INVOKABLE void copy();
    // Selects the next (or previous) occurrence of `needle` after (before) the selection,
    // ignoring case and wrapping around; its offset, or -1 when there is none.
    Q_INVOKABLE int find(const QString& needle, bool backwards = false);
    // Where the row holding `offset` stands in the content.
    Q_INVOKABLE double offsetY(int offset) const;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void codeChanged();
    void layoutChanged();
    void appearanceChanged();
    void scrollChanged();
    void selectionChanged();
    // Ctrl+F in the view.
    void findRequested();

protected:
    void geometryChange(const QRectF& next, const QRectF& old) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Visual rows: where each line's first row stands (a prefix sum; one row a line
    // without wrapping).
    void relayout();
    int columnsPerRow() const;
    int rowCount() const { return rowStarts_.empty() ? 0 : rowStarts_.back(); }
    // Columns taken by the text between two offsets of one line (a tab counts four).
    int columnsBetween(int from, int to) const;

    std::shared_ptr<const CodeText> code_;
    bool wrap_ = false;
    bool dark_ = false;
    QColor textColor_{Qt::black};
    double scrollX_ = 0, scrollY_ = 0;
    QFont font_;
    QFont numberFont_;
    double advance_ = 7;
    double lineHeight_ = 14;
    double ascent_ = 10;
    std::vector<int> rowStarts_;
    int lastLaidOut_ = 0;
    QColor selectionColor_{QColor::fromRgbF(0.29f, 0.30f, 0.86f, 0.25f)};
    int anchor_ = 0;
    int cursor_ = 0;
};

} // namespace didid
