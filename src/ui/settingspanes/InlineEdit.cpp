#include "ui/settingspanes/InlineEdit.h"

namespace didid {

void InlineEdit::setValue(const QString& value) {
    if (value_ == value) return;
    value_ = value;
    Q_EMIT valueChanged();
    if (!focused_) setText(value_);
}

void InlineEdit::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    Q_EMIT textChanged();
}

void InlineEdit::setSingleLine(bool on) {
    if (singleLine_ == on) return;
    singleLine_ = on;
    Q_EMIT singleLineChanged();
}

void InlineEdit::focusIn() {
    if (focused_) return;
    focused_ = true;
    handed_ = false;
    atFocus_ = text_;
    Q_EMIT focusedChanged();
}

void InlineEdit::focusOut() {
    if (!focused_) return;
    save();
    focused_ = false;
    Q_EMIT focusedChanged();
    // Nothing handed over: show what is stored now, which may have changed meanwhile.
    if (!handed_) setText(value_);
}

void InlineEdit::submit() {
    if (!singleLine_) return;
    save();
    // What was handed over is the new starting point: leaving afterwards adds nothing.
    atFocus_ = text_;
}

bool InlineEdit::save() {
    if (text_ == atFocus_) return false;
    const QString out = singleLine_ ? text_.trimmed() : text_;
    if (out == value_) return false;
    handed_ = true;
    Q_EMIT committed(out);
    return true;
}

} // namespace didid
