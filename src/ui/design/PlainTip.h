#pragma once

// `PlainTip.text` / `PlainTip.visible` / `PlainTip.delay` / `PlainTip.timeout` on any item:
// the stock attached `ToolTip`, drawn as plain text. The stock one shows the style's
// tooltip, which renders markup and fetches the pictures a text names; this one shows one
// `PlainToolTip` per engine, shared by every item as the stock one is.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace didid {

class PlainTipAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged)
    Q_PROPERTY(int timeout READ timeout WRITE setTimeout NOTIFY timeoutChanged)
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible NOTIFY visibleChanged)
    // The shared tooltip (made on first use).
    Q_PROPERTY(QObject* toolTip READ toolTip CONSTANT)

public:
    explicit PlainTipAttached(QObject* parent);

    QString text() const { return text_; }
    void setText(const QString& text);
    int delay() const { return delay_; }
    void setDelay(int ms);
    int timeout() const { return timeout_; }
    void setTimeout(int ms);
    bool isVisible() const;
    void setVisible(bool visible);
    QObject* toolTip() const { return instance(true); }

    Q_INVOKABLE void show(const QString& text, int ms = -1);
    Q_INVOKABLE void hide();

Q_SIGNALS:
    void textChanged();
    void delayChanged();
    void timeoutChanged();
    void visibleChanged();

private Q_SLOTS:
    void tipVisibleChanged();

private:
    QObject* instance(bool create) const;
    bool shownHere(QObject* tip) const;

    QString text_;
    int delay_ = 0;
    int timeout_ = -1;
    QMetaObject::Connection tipVisible_;
};

class PlainTip : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("PlainTip is only attached: PlainTip.text, PlainTip.visible")
    QML_ATTACHED(PlainTipAttached)

public:
    static PlainTipAttached* qmlAttachedProperties(QObject* object) { return new PlainTipAttached(object); }
};

} // namespace didid
