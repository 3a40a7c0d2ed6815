#pragma once

// Draws a terminal session's screen (256 colours and true colour, bold, italic,
// underline, reverse, the cursor) in a monospaced font, repainting only the cells that
// changed; sends the keys it gets to the session and fits the terminal to its size.
// While focused with a live session it takes every key before the window's shortcuts but
// the reserved ones (`reservedForWindow`). No scrollback and no mouse. Main thread only.

#include <QFont>
#include <QPointer>
#include <QRawFont>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "ui/terminal/TerminalSession.h"

namespace didid {



class TerminalView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    // A TerminalSession, or nothing (an empty terminal).
    Q_PROPERTY(QObject* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(int rows READ rows NOTIFY gridChanged)
    Q_PROPERTY(int columns READ columns NOTIFY gridChanged)

public:
    explicit TerminalView(QQuickItem* parent = nullptr);

    QObject* session() const;
    void setSession(QObject* session);
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    QSizeF cellSize() const { return cell_; }

    // The chords left to the window's shortcuts while the terminal has the keys: Ctrl+Shift
    // with any key (the desktop terminals' own, which programs never see; Ctrl+Shift+V is
    // the view's paste).
    static bool reservedForWindow(int key, Qt::KeyboardModifiers modifiers);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void sessionChanged();
    void gridChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    const QRawFont& rawFont(bool bold, bool italic);
    void warmGlyphs();
    void fit();
    void damaged(const QRect& cells);

    QPointer<TerminalSession> session_;
    QFont font_;
    QFont boldFont_;
    // Regular, bold, italic, bold italic; made with the view.
    QRawFont rawFonts_[4];
    QSizeF cell_;
    int ascent_ = 0;
    int rows_ = 0;
    int columns_ = 0;
};

} // namespace didid
