#pragma once

// The application's brand mark: a crescent of tinted glass with a soft shadow, a
// translucent body, a bright inner rim and, when `sheen` is on, a highlight that travels
// around the rim (`sheenTurn` 0…1 is how far it has gone clockwise; QML animates it).
// Drawn from vector shapes at any size; the crescent is the square's largest one.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace didid {

class CrescentMark : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(double reveal READ reveal WRITE setReveal NOTIFY revealChanged)
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)
    Q_PROPERTY(bool sheen READ sheen WRITE setSheen NOTIFY sheenChanged)
    Q_PROPERTY(double sheenTurn READ sheenTurn WRITE setSheenTurn NOTIFY sheenTurnChanged)

public:
    explicit CrescentMark(QQuickItem* parent = nullptr);

    double reveal() const { return reveal_; }
    void setReveal(double v);
    QColor tint() const { return tint_; }
    void setTint(const QColor& v);
    bool sheen() const { return sheen_; }
    void setSheen(bool v);
    double sheenTurn() const { return sheenTurn_; }
    void setSheenTurn(double v);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void revealChanged();
    void tintChanged();
    void sheenChanged();
    void sheenTurnChanged();

private:
    double reveal_ = 1;
    QColor tint_ = Qt::white;
    bool sheen_ = false;
    double sheenTurn_ = 0;
    // The blurred shadow, kept while size, reveal and scale stay.
    QImage shadow_;
    QString shadowKey_;
};

} // namespace didid
