/*
 * Trims typed text and converts Qt string lists to UTF-8.
 */
#include "ui/model/Text.h"

namespace didid::text {

QString trimmedSpacesAndTabs(const QString& text) {
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // The two ends close in on each other: " a b\t" gives "a b", and text of blanks alone ends
    // with both equal, hence empty.
    qsizetype from = 0, to = text.size();
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    return text.mid(from, to - from);
}

std::vector<std::string> toStdVector(const QStringList& items) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(items.size()));
    for (const auto& s : items) out.push_back(s.toStdString());
    return out;
}

} // namespace didid::text
