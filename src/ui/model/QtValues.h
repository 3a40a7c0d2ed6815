#pragma once

// Core values in the forms Qt and QML read.

#include "core/model/Avatar.h"

#include <QString>
#include <QVariantMap>
#include <string_view>

namespace didid {

inline QString qText(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// An avatar as the design system's views read it.
inline QVariantMap avatarMap(const Avatar& a) {
    QVariantMap m{{"hue", a.hue}};
    if (a.emoji) m["emoji"] = qText(*a.emoji);
    if (a.symbol) m["symbol"] = qText(*a.symbol);
    if (a.glyphSeed) m["glyphSeed"] = qText(*a.glyphSeed);
    return m;
}

} // namespace didid
