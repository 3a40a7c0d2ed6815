/*
 * Derives the picker texts from the permission levels' labels, so a level's wording is kept in one
 * place; autonomyLevels() runs each level through autonomyText() and packs the result for QML.
 */
#include "ui/shared/AutonomyLevels.h"

#include "core/record/Enum.h"
#include "ui/model/QtValues.h"

#include <QVariantMap>

namespace didid {

namespace profile {

namespace {

constexpr std::string_view kProfileDash = " \u2014 ";

} // namespace

AutonomyText autonomyText(PermissionProfile level) {
    const std::string text(label(level));
    // A label "A — b c" gives the name "A" and the description "B c."; without the dash the whole
    // label is the name and the description is just ".".
    const size_t cut = text.find(kProfileDash);
    AutonomyText out;
    out.name = text.substr(0, cut);
    if (cut != std::string::npos) {
        out.description = text.substr(cut + kProfileDash.size());
        // Only ASCII letters are upper-cased, which keeps multi-byte characters intact.
        if (!out.description.empty() && out.description[0] >= 'a' && out.description[0] <= 'z')
            out.description[0] = static_cast<char>(out.description[0] - 'a' + 'A');
    }
    out.description += ".";
    if (level == PermissionProfile::senior) out.description += " Recommended.";
    return out;
}

} // namespace profile

QVariantList autonomyLevels() {
    QVariantList out;
    for (PermissionProfile level : allCases<PermissionProfile>()) {
        auto text = profile::autonomyText(level);
        out.append(QVariantMap{{"profile", qText(toString(level))},
                               {"name", qText(text.name)},
                               {"description", qText(text.description)}});
    }
    return out;
}

} // namespace didid
