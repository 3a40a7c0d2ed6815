#pragma once

// A text as a QR code with high error correction (the centre badge covers modules), drawn
// without smoothing so the modules keep sharp edges at any size. The code is made again
// only when the text changes.

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace didid {

// The library the codes are made with, opened with the first code.
inline constexpr const char* qrencodeLibraryName = "libqrencode.so.4";

// One pixel per module, black on white, no quiet zone; a null image when the
// text cannot be encoded (empty, or too long for a code) or the library cannot be
// opened, which `why` then names ("Couldn't load <library>: <reason>").
QImage qrImage(const QString& text, QString* why = nullptr, const char* library = qrencodeLibraryName);

class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // The modules per side; 0 without a code.
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);
    QString text() const { return text_; }
    void setText(const QString& text);
    int modules() const { return image_.width(); }
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void textChanged();

private:
    QString text_;
    QImage image_;
};

} // namespace didid
