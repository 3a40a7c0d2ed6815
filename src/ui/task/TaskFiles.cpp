/*
 * Sends file choosing and opening through replaceable functions shared by the whole process, with
 * the desktop's own actions as the fallback for opening.
 */
#include "ui/task/TaskFiles.h"
#include "ui/platform/DesktopActions.h"

#include <QDesktopServices>

namespace didid {

namespace {

// Built on first use, so setting it does not depend on the order in which statics are initialised.
TaskFilesPort::Chooser& taskFilesChooser() {
    static TaskFilesPort::Chooser chooser;
    return chooser;
}

TaskFilesPort::Opener& taskFilesOpener() {
    static TaskFilesPort::Opener opener;
    return opener;
}

} // namespace

void TaskFilesPort::setChooser(Chooser chooser) { taskFilesChooser() = std::move(chooser); }
void TaskFilesPort::setOpener(Opener opener) { taskFilesOpener() = std::move(opener); }

void TaskFilesPort::open(Runtime& runtime, const QUrl& url) {
    // A set opener takes local files and web addresses alike.
    if (taskFilesOpener())
        taskFilesOpener()(url);
    else if (url.isLocalFile())
        DesktopActions::shared().openFile(runtime, url.toLocalFile());
    else
        DesktopActions::shared().openWeb(url);
}

bool TaskFilesPort::fixed() const { return static_cast<bool>(taskFilesChooser()); }

QList<QUrl> TaskFilesPort::choose(const QString& message, bool folders) const {
    // Without a chooser the list is empty; fixed() tells that apart from a chooser that returned
    // nothing.
    if (!taskFilesChooser()) return {};
    return taskFilesChooser()(message, folders);
}

} // namespace didid
