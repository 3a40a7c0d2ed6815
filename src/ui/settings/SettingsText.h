#pragma once

// Small texts the settings' row kit shows, for QML as the singleton `SettingsText`.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace didid {

// The path with the home folder at its start written "~" (only a whole folder name).
QString tildePath(const QString& path, const QString& home);

class SettingsTextQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsText)
    QML_SINGLETON
public:
    static SettingsTextQml* create(QQmlEngine*, QJSEngine*) { return new SettingsTextQml; }
    Q_INVOKABLE QString tildePath(const QString& path) const;

private:
    SettingsTextQml() = default;
};

} // namespace didid
