#include "ui/settings/CommitEdit.h"

namespace didid {

void CommitEdit::setValue(const QString& value) {
    if (value == value_) return;
    value_ = value;
    Q_EMIT valueChanged();
    if (!focused_) setText(value_);
}

void CommitEdit::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    Q_EMIT textChanged();
}

void CommitEdit::setSingleLine(bool on) {
    if (on == singleLine_) return;
    singleLine_ = on;
    Q_EMIT singleLineChanged();
}

void CommitEdit::focusIn() {
    if (focused_) return;
    focused_ = true;
    atFocus_ = text_;
    sent_.reset();
    Q_EMIT focusedChanged();
}

void CommitEdit::focusOut() {
    if (!focused_) return;
    focused_ = false;
    Q_EMIT focusedChanged();
    // An untouched text, or one that is the stored value, gives way to the stored value.
    if (!save()) setText(value_);
}

void CommitEdit::submit() {
    if (singleLine_) save();
}

bool CommitEdit::save() {
    if (text_ == atFocus_) return false;
    QString out = singleLine_ ? text_.trimmed() : text_;
    if (out == value_) return false;
    // Handed over already and the store answered with a value of its own (a number raised
    // to its least): that answer stands. Unanswered (a failed write), it goes again.
    if (sent_ && *sent_ == out && value_ != valueAtSend_) return false;
    sent_ = out;
    valueAtSend_ = value_;
    Q_EMIT committed(out);
    return true;
}

} // namespace didid
