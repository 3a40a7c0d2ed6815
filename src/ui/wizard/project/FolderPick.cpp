/*
 * Lets the user choose or drop a folder and announces it through the chosen signal. Both ways end
 * in take, which cleans the path and has a background job test that it is a directory, so the
 * answer comes later than the call. Without a bound model nothing is taken. The static functions
 * only format paths for display.
 */
#include "ui/wizard/project/FolderPick.h"

#include "ui/app/AppModel.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/bridge/MainThread.h"
#include "ui/platform/DesktopActions.h"
#include "ui/shared/FolderFacts.h"

#include <QDir>
#include <QFileInfo>

namespace didid {

FolderPick::FolderPick(QObject* parent) : FolderPick(nullptr, parent) {}

FolderPick::FolderPick(AppModel* app, QObject* parent) : AppBound(app, parent), anchor_(MainAnchor::make(this)) {}

// Jobs started by take are given this anchor and call back into this object, so it is cleared as
// the object goes.
FolderPick::~FolderPick() { anchor_->clear(); }

void FolderPick::choose(const QString& message, const QString& startFolder) {
    ChooserRequest request;
    request.title = message;
    request.folders = true;
    request.startFolder = startFolder.isEmpty() ? QDir::homePath() : startFolder;
    request.acceptLabel = QStringLiteral("Use Folder");
    DesktopActions::shared().choose(request, this, [this](const QStringList& paths) {
        if (!paths.isEmpty()) take(paths.front());
    });
}

bool FolderPick::drop(const QList<QUrl>& urls) {
    if (urls.isEmpty()) return false;
    // True means the drop was accepted, not that a folder was found: a web URL at the front
    // returns true and takes nothing.
    if (urls.front().isLocalFile()) take(urls.front().toLocalFile());
    return true;
}

void FolderPick::take(const QString& path) {
    if (path.isEmpty() || !model_) return;
    // "/a/b/../c/" becomes "/a/c", and that form is both tested and reported.
    QString clean = QDir::cleanPath(path);
    startJob<bool>(anchor_, model_->runtime(), JobKind::read, [clean] { return QFileInfo(clean).isDir(); },
                          [this, clean](std::optional<bool> folder, std::exception_ptr) {
                              if (folder && *folder) Q_EMIT chosen(clean);
                          });
}

QString FolderPick::displayName(const QString& path) {
    return path.isEmpty() ? QString() : QString::fromStdString(folderDisplayName(path.toStdString()));
}

QString FolderPick::lastComponent(const QString& path) {
    return QString::fromStdString(folderLastComponent(path.toStdString()));
}

QString FolderPick::shortPath(const QString& path) {
    return QString::fromStdString(abbreviatedHome(path.toStdString(), QDir::homePath().toStdString()));
}

} // namespace didid
