#pragma once

// Picking a folder for a step without a flow model of its own (the workspace wizard's
// first project): the chooser through the desktop service, a drop of file URLs, and the
// folder's names as shown. A pick is reported only when it is a folder; the test runs off
// the main thread. Main thread only.

#include "ui/app/AppBound.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace didid {

class AppModel;
class MainAnchor;

class FolderPick : public AppBound<QObject> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    // Made by QML: bound to its engine's model as QML begins it.
    explicit FolderPick(QObject* parent = nullptr);
    FolderPick(AppModel* app, QObject* parent);
    ~FolderPick() override;

    // The chooser: folders only, confirmed with "Use Folder"; `startFolder` "" is home.
    Q_INVOKABLE void choose(const QString& message, const QString& startFolder = {});
    // Refused (false) when empty; otherwise the first URL is taken when it is a folder.
    Q_INVOKABLE bool drop(const QList<QUrl>& urls);
    // Reports `path` when it is a folder.
    Q_INVOKABLE void take(const QString& path);

    Q_INVOKABLE static QString displayName(const QString& path);
    Q_INVOKABLE static QString lastComponent(const QString& path);
    // The path with the home folder as "~".
    Q_INVOKABLE static QString shortPath(const QString& path);

Q_SIGNALS:
    void chosen(const QString& path);

private:
    std::shared_ptr<MainAnchor> anchor_;
};

} // namespace didid
