#pragma once

// The application's menu commands: the file group (new workspace, new project, all
// workspaces, hire, command bar, quit) and the "Go" menu. The window shows them as a
// menu; those with shortcuts also answer their keys.

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <string>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace didid {

class AppModel;

struct AppCommand {
    enum class Group { file, go };
    Group group = Group::file;
    // Empty for a separator.
    std::string title;
    // A key sequence in Qt's portable form ("Ctrl+Shift+N"), or empty.
    std::string shortcut;
    std::function<void(AppModel&)> run;

    bool separator() const { return title.empty(); }
    static const std::vector<AppCommand>& all();
};

// What QML reads of the commands: {group, title, shortcut, separator} in menu order, and
// the command to run by its index.
class AppCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList items READ items CONSTANT)

public:
    // Commands run on `model`; none run without one.
    explicit AppCommands(AppModel* model, QObject* parent = nullptr);
    // QML's: over the model of the engine.
    static AppCommands* create(QQmlEngine* engine, QJSEngine*);

    QVariantList items() const;
    Q_INVOKABLE void trigger(int index);

private:
    QPointer<AppModel> model_;
};

} // namespace didid
