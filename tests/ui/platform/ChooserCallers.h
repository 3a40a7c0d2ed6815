#pragma once

// Every caller of a file or folder chooser, read from the sources: the QML controls whose
// handler calls a C++ method that asks the desktop service's chooser, opens a ChooserDialog,
// or calls a function of its file that does either. A caller is named by its control's
// object name, else its label, else (a handler on a view model's signal) by type and handler.

#include <QString>

#include <vector>

namespace didid::test {

struct ChooserCaller {
    QString file;        // under src/ui, as "settings/GeneralSettingsPane.qml"
    int line = 0;
    QString type;        // the named control's QML type
    QString objectName;  // empty when it has none
    QString text;        // its label, when it has no object name
    QString via;         // a view model's "Type.onSignal" handler, when no control is named
    QString within;      // the object name of the nearest object around the control that has one

    // "file objectName", "file within › "label"" or "file Type.onSignal": what the inventory lists.
    QString key() const;
    // The key with its line, for messages.
    QString where() const;
};

// The source root the build was configured from (tests/support/source-root.txt beside the
// test program); empty when unknown.
QString chooserSourceRoot();

// The C++ methods ("Class::method") in src/ui that ask the desktop service's chooser.
std::vector<std::pair<QString, QString>> chooserMethods(const QString& sourceRoot);

// The callers in the QML files of `qmlFiles` (path under src/ui, text).
std::vector<ChooserCaller> chooserCallers(const std::vector<std::pair<QString, QString>>& qmlFiles,
                                          const std::vector<std::pair<QString, QString>>& methods);

// The QML files of the window's module, as built (the resources), by path under src/ui.
std::vector<std::pair<QString, QString>> moduleQmlFiles();

} // namespace didid::test
