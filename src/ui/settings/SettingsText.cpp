/*
 * Shortens the home folder in a path to a tilde, with QML callers getting the current user's home
 * filled in.
 */
#include "ui/settings/SettingsText.h"

#include "ui/shared/FolderFacts.h"

#include <QDir>

namespace didid {

QString tildePath(const QString& path, const QString& home) {
    return QString::fromStdString(abbreviatedHome(path.toStdString(), home.toStdString()));
}

QString SettingsTextQml::tildePath(const QString& path) const { return didid::tildePath(path, QDir::homePath()); }

} // namespace didid
