#include "ui/settings/SettingsText.h"

#include <QDir>

namespace didid {

QString tildePath(const QString& path, const QString& home) {
    if (home.isEmpty() || home == QLatin1String("/")) return path;
    QString h = home.endsWith(QLatin1Char('/')) ? home.chopped(1) : home;
    if (path == h) return QStringLiteral("~");
    if (path.startsWith(h + QLatin1Char('/'))) return QStringLiteral("~") + path.mid(h.size());
    return path;
}

QString SettingsTextQml::tildePath(const QString& path) const { return didid::tildePath(path, QDir::homePath()); }

} // namespace didid
