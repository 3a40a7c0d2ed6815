/*
 * Parses the wake text once per change, before announcing it, so that whoever reacts to the signal
 * reads the new summary.
 */
#include "ui/chat/WakeLineModel.h"

namespace didid {

void WakeLineModel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    summary_ = WakeSummary::parse(text_.toStdString());
    Q_EMIT textChanged();
}

QStringList WakeLineModel::rows() const {
    QStringList out;
    for (const auto& row : summary_.rows())
        out << QString::fromStdString(row);
    return out;
}

} // namespace didid
