#pragma once

// Core values in the forms Qt and QML read.

#include "core/model/Avatar.h"
#include "ui/model/Text.h"

#include <QVariantMap>

namespace didid {

// An avatar as the design system's views read it.
inline QVariantMap avatarMap(const Avatar& a) {
    QVariantMap m{{"hue", a.hue}};
    if (a.emoji) m["emoji"] = qText(*a.emoji);
    if (a.symbol) m["symbol"] = qText(*a.symbol);
    if (a.glyphSeed) m["glyphSeed"] = qText(*a.glyphSeed);
    return m;
}

} // namespace didid
