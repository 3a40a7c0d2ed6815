#pragma once

// The interface's small text toolkit: the core's UTF-8 strings in Qt's forms and back, and
// the trim a typed field gets. Each keeps the rest of the text as it is.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

// UTF-8 bytes as Qt text: every byte is read (an embedded NUL too); a malformed sequence
// reads as U+FFFD.
inline QString qText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

namespace text {

// Spaces and tabs at both ends removed; line breaks and other white space (a no-break
// space, an ideographic space) are part of what was typed and stay.
QString trimmedSpacesAndTabs(const QString& text);

// A field for an optional record value: none when empty, its UTF-8 bytes otherwise (not
// trimmed).
inline std::optional<std::string> nonEmpty(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text.toStdString();
}

// An optional value as a view shows it: empty when there is none.
inline QString orEmpty(const std::optional<std::string>& text) { return text ? qText(*text) : QString(); }

// Each UTF-8 string of a range (a vector, a set) as Qt text, in the range's order.
template <class Strings> QStringList toQStringList(const Strings& items) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& s : items) out << qText(s);
    return out;
}

// Each string as UTF-8 bytes, in order.
std::vector<std::string> toStdVector(const QStringList& items);

} // namespace text

} // namespace didid
