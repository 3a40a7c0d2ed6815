#pragma once

// The editing rules of a settings text input. While not focused it shows the stored value;
// while focused it keeps what the CEO types, whatever the store does meanwhile. It hands
// its text over (on Return for a single line, and on losing focus) only when the CEO
// changed the text since focusing it and the text differs from the stored value: a field
// merely focused and left never writes its old text over a newer value. A single line is
// trimmed of white space first. Main thread only.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace didid {

class CommitEdit : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The stored value.
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)
    // The text in the input.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Single line: trimmed before it is handed over, and Return hands it over.
    Q_PROPERTY(bool singleLine READ singleLine WRITE setSingleLine NOTIFY singleLineChanged)
    Q_PROPERTY(bool focused READ focused NOTIFY focusedChanged)

public:
    explicit CommitEdit(QObject* parent = nullptr) : QObject(parent) {}

    const QString& value() const { return value_; }
    void setValue(const QString& value);
    const QString& text() const { return text_; }
    void setText(const QString& text);
    bool singleLine() const { return singleLine_; }
    void setSingleLine(bool on);
    bool focused() const { return focused_; }

    Q_INVOKABLE void focusIn();
    // Hands the text over when due, then follows the stored value again (a text handed
    // over stays until the value changes, so a failed write keeps what was typed).
    Q_INVOKABLE void focusOut();
    // Return in a single line: hands the text over when due; focus stays.
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void valueChanged();
    void textChanged();
    void singleLineChanged();
    void focusedChanged();
    // The text to store.
    void committed(const QString& text);

private:
    bool save();

    QString value_;
    QString text_;
    QString atFocus_;
    std::optional<QString> sent_;
    QString valueAtSend_;
    bool singleLine_ = true;
    bool focused_ = false;
};

} // namespace didid
