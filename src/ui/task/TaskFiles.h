#pragma once

// What the task page asks of the desktop: choosing files or a folder to attach, and
// opening an address (a pull request, a worktree folder) outside the application. Tests
// put a fixed choice and a recorder in place, since nothing may open under offscreen. The
// dialogs themselves are QML; without a fixed choice the page shows them. Main thread.

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace didid {

class TaskFilesPort : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TaskFiles)
    QML_SINGLETON
    // A fixed choice is in place: choose() answers instead of a dialog.
    Q_PROPERTY(bool fixed READ fixed CONSTANT)

public:
    using Chooser = std::function<QList<QUrl>(const QString& message, bool folders)>;
    using Opener = std::function<void(const QUrl&)>;

    static TaskFilesPort* create(QQmlEngine*, QJSEngine*) { return new TaskFilesPort; }

    // Empty functions bring the desktop's back.
    static void setChooser(Chooser chooser);
    static void setOpener(Opener opener);
    // Hands the address to the desktop (or the opener in place).
    static void open(Runtime& runtime, const QUrl& url);

    bool fixed() const;
    Q_INVOKABLE QList<QUrl> choose(const QString& message, bool folders) const;

private:
    TaskFilesPort() = default;
};

} // namespace didid
