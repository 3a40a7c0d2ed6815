#pragma once

// The wake line's texts for QML, read from the text of a turn's opener (or of a message
// from the CEO in the middle of a turn).

#include "ui/chat/WakeSummary.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace didid {

class WakeLineModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString ceoText READ ceoText NOTIFY textChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY textChanged)
    Q_PROPERTY(QString title READ title NOTIFY textChanged)
    Q_PROPERTY(QStringList rows READ rows NOTIFY textChanged)

public:
    explicit WakeLineModel(QObject* parent = nullptr) : QObject(parent) {}

    QString text() const { return text_; }
    void setText(const QString& text);
    QString ceoText() const { return QString::fromStdString(summary_.ceoText); }
    bool shown() const { return summary_.hasLine(); }
    QString title() const { return shown() ? QString::fromStdString(summary_.title()) : QString(); }
    QStringList rows() const;

Q_SIGNALS:
    void textChanged();

private:
    QString text_;
    WakeSummary summary_;
};

} // namespace didid
