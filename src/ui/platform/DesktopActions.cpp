/*
 * Carries out what the interface asks of the desktop. openFile and reveal look at the disk on the
 * runtime's pool and come back through the anchor to openFound or revealFound, which in the Qt
 * service do nothing under the offscreen platform. copySecret returns a token, and clearSecret
 * clears the clipboard only while that token still names the latest change. choose keeps the
 * callback under an id and emits chooserRequested; DesktopQml relays the request to QML, and
 * answerChooser leads back through answer to the callback. preferDesktopPortal sets the variable
 * that desktopDialogTheme reads, so it has to run first.
 */
#include "ui/platform/DesktopActions.h"
#include "core/runtime/OffGuiThread.h"

#include "ui/bridge/InterfaceJob.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/platform/FileManagerReveal.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace didid {

namespace {
DesktopActions* installed = nullptr;
} // namespace

DesktopActions& DesktopActions::shared() {
    if (installed) return *installed;
    // Made on the first call without a fake installed and never destroyed. Its constructor
    // connects to the clipboard, so the first call has to come after the QGuiApplication is made,
    // or clipboard changes go uncounted.
    static auto* real = new QtDesktopActions;
    return *real;
}

void DesktopActions::setShared(DesktopActions* actions) { installed = actions; }

DesktopActions::DesktopActions(QObject* parent) : QObject(parent), anchor_(MainAnchor::make(this)) {}

// The callbacks of openFile and reveal hold a bare `this` and are tied to this anchor, so it is
// cleared before the object goes.
DesktopActions::~DesktopActions() { anchor_->clear(); }

bool DesktopActions::mayOpen(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path) && !runsWhenOpened(path);
}

void DesktopActions::openFile(Runtime& runtime, const QString& path) {
    if (path.isEmpty()) return;
    // Whether it is there and would run looks at the disk: on the pool. A read: the quit
    // drops it, and nothing opens.
    (void)startJob<bool>(
        runtime, JobKind::read,
        [path] { return mayOpen(path); },
        onAnchor<bool>(anchor_, [this, path](std::optional<bool> safe, std::exception_ptr) {
            // An empty `safe` means the look gave no answer, which counts as a refusal.
            if (safe && *safe) openFound(path);
        }));
}

void DesktopActions::reveal(Runtime& runtime, const QString& path, WhenMissing missing) {
    if (path.isEmpty()) return;
    struct Found {
        QString path;
        bool open = false;
    };
    (void)startJob<std::optional<Found>>(
        runtime, JobKind::read,
        [path, missing]() -> std::optional<Found> {
            if (QFileInfo::exists(path)) return Found{path, false};
            if (missing == WhenMissing::nothing) return std::nullopt;
            // Only the direct parent is tried: with /a/b/c.txt gone, /a/b is shown if it is a
            // folder, and if /a/b is gone too, nothing happens.
            QString folder = QFileInfo(path).absolutePath();
            if (!QFileInfo(folder).isDir()) return std::nullopt;
            if (missing == WhenMissing::revealFolder) return Found{folder, false};
            // A folder is opened, never run.
            return Found{folder, true};
        },
        onAnchor<std::optional<Found>>(anchor_, [this](std::optional<std::optional<Found>> found, std::exception_ptr) {
            // The outer optional is empty when the job gave no result, the inner one when the look
            // found nothing to show.
            if (!found || !*found) return;
            if ((*found)->open) openFound((*found)->path);
            else revealFound((*found)->path);
        }));
}

QString desktopDialogTheme(const QString& platform, const QString& themeVariable, const QString& desktop,
                           const std::function<bool(const QString& theme)>& installed) {
    // Offscreen and the like show no desktop's window.
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland") &&
        !platform.startsWith(QLatin1String("wayland-")))
        return {};
    // The variable wins over the desktop: any theme it names other than the ones accepted below
    // yields an empty result, even on GNOME.
    QString theme = themeVariable.trimmed().toLower();
    if (theme.isEmpty()) {
        static const QStringList gtkDesktops{"GNOME", "X-CINNAMON", "UNITY", "MATE", "XFCE", "LXDE"};
        // The desktop variable is a colon-separated list, so "ubuntu:GNOME" matches by its second
        // part and gives gtk3.
        for (const QString& part : desktop.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts))
            if (gtkDesktops.contains(part)) theme = QStringLiteral("gtk3");
    }
    // Both names are other keys for the portal theme, so they are brought to the one name its
    // plugin file carries.
    if (theme == QLatin1String("flatpak") || theme == QLatin1String("snap")) theme = QStringLiteral("xdgdesktopportal");
    if (theme != QLatin1String("gtk3") && theme != QLatin1String("xdgdesktopportal")) return {};
    return installed(theme) ? theme : QString();
}

namespace {
// For "gtk3" this looks for platformthemes/libqgtk3.so below Qt's plugin folder.
bool themeInstalled(const QString& theme) {
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libq") +
                             theme + QStringLiteral(".so"));
}
} // namespace

QString desktopDialogTheme() {
    return desktopDialogTheme(QGuiApplication::platformName(), qEnvironmentVariable("QT_QPA_PLATFORMTHEME"),
                              qEnvironmentVariable("XDG_CURRENT_DESKTOP"), themeInstalled);
}

void preferDesktopPortal() {
    // A variable that is set but empty counts as no choice, as it does in desktopDialogTheme.
    if (!qEnvironmentVariable("QT_QPA_PLATFORMTHEME").isEmpty()) return;
    const auto parts = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper().split(QLatin1Char(':'));
    if (parts.contains(QLatin1String("KDE")) && themeInstalled(QStringLiteral("xdgdesktopportal")))
        qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
}

bool runsWhenOpened(const QString& path) {
    auto launcher = [](const QFileInfo& f) {
        return f.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0;
    };
    QFileInfo info(path);
    // What opens is what a link leads to; both names count, as either may decide how it
    // opens. A link that leads nowhere cannot be judged.
    if (launcher(info)) return true;
    QFileInfo target(info.isSymLink() ? info.canonicalFilePath() : path);
    if (info.isSymLink() && target.filePath().isEmpty()) return true;
    // Folders usually carry the execute bit, which lets them be entered, so they have to be let
    // through before isExecutable is asked. The launcher check on the given name comes earlier
    // still, so a folder named x.desktop counts as a launcher.
    if (target.isDir()) return false;
    return launcher(target) || target.isExecutable();
}

struct QtDesktopActions::Pending {
    int id;
    QPointer<QObject> context;
    // A null QPointer alone can't tell a context that was destroyed from one that was never given;
    // only the first drops the answer.
    bool hadContext;
    std::function<void(QStringList)> done;
};

QtDesktopActions::QtDesktopActions(QObject* parent) : DesktopActions(parent) {
    if (QClipboard* c = QGuiApplication::clipboard())
        connect(c, &QClipboard::dataChanged, this, [this] { ++changes_; });
}

// Under the offscreen platform (tests, the screenshot run) nothing opens outside the process.
bool QtDesktopActions::outsideAllowed() const {
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

QtDesktopActions::~QtDesktopActions() = default;

void QtDesktopActions::copyText(const QString& text) {
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(text);
}

quint64 QtDesktopActions::copySecret(const QString& text) {
    QClipboard* c = QGuiApplication::clipboard();
    if (!c) return 0;
    auto* data = new QMimeData;
    data->setText(text);
    // Clipboard managers (KDE's and others') skip entries with this hint.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    c->setMimeData(data);
    // Counted after setMimeData, so a change signalled during that call does not outdate the new
    // token: from 4, the signal makes 5 and the token is 6. The next copy moves the count past 6,
    // and clearSecret(6) then refuses. Counting up first also keeps the token off 0, which stands
    // for no clipboard.
    secretAt_ = ++changes_;
    secretDigest_ = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return secretAt_;
}

bool QtDesktopActions::clearSecret(quint64 token) {
    QClipboard* c = QGuiApplication::clipboard();
    if (!c || token == 0 || token != secretAt_ || changes_ != token) return false;
    // Another program's copy does not always reach our change count (X11 tells late); the
    // text's digest is checked too, so a secret is never kept here in the clear.
    if (QCryptographicHash::hash(c->text().toUtf8(), QCryptographicHash::Sha256) != secretDigest_) return false;
    c->clear();
    // An empty digest equals no SHA-256 hash, so a second call with the same token clears nothing.
    secretDigest_.clear();
    return true;
}

QString QtDesktopActions::clipboardText() const {
    QClipboard* c = QGuiApplication::clipboard();
    return c ? c->text() : QString();
}

// True means the scheme was accepted, not that a browser opened: the result is the same under the
// offscreen platform, where nothing is opened.
bool QtDesktopActions::openWeb(const QUrl& url) {
    auto scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return false;
    if (outsideAllowed()) QDesktopServices::openUrl(url);
    return true;
}

void QtDesktopActions::openFound(const QString& path) {
    if (outsideAllowed()) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtDesktopActions::revealFound(const QString& path) {
    if (outsideAllowed()) revealInFileManager(path);
}

namespace {

// The desktops' own notification settings: the program and its arguments.
struct NotificationPanel {
    const char* program;
    QStringList arguments;
};

std::optional<std::pair<QString, QStringList>> notificationPanel() {
    static const NotificationPanel panels[] = {
        {"gnome-control-center", {QStringLiteral("notifications")}},
        {"systemsettings", {QStringLiteral("kcm_notifications")}},
        {"systemsettings5", {QStringLiteral("kcm_notifications")}},
        {"xfce4-notifyd-config", {}},
    };
    // The first program found on the PATH wins, whichever desktop is running: with both
    // gnome-control-center and systemsettings installed, the former is used.
    for (const auto& p : panels) {
        QString found = QStandardPaths::findExecutable(QString::fromLatin1(p.program));
        if (!found.isEmpty()) return std::make_pair(found, p.arguments);
    }
    return std::nullopt;
}

} // namespace

bool QtDesktopActions::canOpenNotificationSettings() const { return notificationPanel().has_value(); }

void QtDesktopActions::openNotificationSettings() {
    auto panel = notificationPanel();
    if (!panel || !outsideAllowed()) return;
    QProcess::startDetached(panel->first, panel->second);
}

std::optional<QString> QtDesktopActions::trash(const QString& path) {
    // exists() follows links and is false for one whose target is gone, so isSymLink() is asked
    // too and such a link can still be trashed.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return QStringLiteral("It no longer exists.");
    QFile file(path);
    if (file.moveToTrash()) return std::nullopt;
    auto reason = file.errorString();
    // The caller reads an empty optional as success, so a failure without a system message still
    // gets a text to show.
    return reason.isEmpty() ? QStringLiteral("It could not be moved to the trash.") : reason;
}

void QtDesktopActions::choose(const ChooserRequest& request, QObject* context, std::function<void(QStringList)> done) {
    int id = nextChooser_++;
    // Stored before the signal goes out, since a directly connected slot may call answer() while
    // the emit is still running.
    pending_.push_back(std::make_unique<Pending>(Pending{id, context, context != nullptr, std::move(done)}));
    auto start = request.startFolder.isEmpty() ? QDir::homePath() : request.startFolder;
    KnownGuiDiskWorkScope known(KnownGuiDiskWork::chooserFolder);
    Q_EMIT chooserRequested(id, request.title, request.folders, request.multiple, start, request.acceptLabel);
}

void QtDesktopActions::answer(int id, const QStringList& paths) {
    auto it = std::find_if(pending_.begin(), pending_.end(), [id](auto& p) { return p->id == id; });
    if (it == pending_.end()) return;
    // Taken out of the list before `done` runs: the callback may call choose() again, and its
    // push_back could invalidate `it`. A second answer for the same id then finds nothing and is
    // ignored.
    auto pending = std::move(*it);
    pending_.erase(it);
    if (pending->hadContext && !pending->context) return;
    if (pending->done) pending->done(paths);
}

// ---- QML

DesktopQml::DesktopQml(QtDesktopActions* chooser) {
    if (chooser) connect(chooser, &DesktopActions::chooserRequested, this, &DesktopQml::chooserRequested);
}

DesktopQml* DesktopQml::create(QQmlEngine*, QJSEngine*) {
    // Its calls go to whichever service is installed when made; the chooser's requests come
    // from the one installed now.
    return new DesktopQml(qobject_cast<QtDesktopActions*>(&DesktopActions::shared()));
}

void DesktopQml::copyText(const QString& text) { DesktopActions::shared().copyText(text); }
bool DesktopQml::openWeb(const QString& url) { return DesktopActions::shared().openWeb(QUrl(url)); }

bool DesktopQml::desktopDialogs() const {
    // Worked out once, at the first read, and kept for the process, which suits a CONSTANT
    // property; later changes to the environment are not seen.
    static const bool has = !desktopDialogTheme().isEmpty();
    return has;
}

QString DesktopQml::homeFolder() { return QDir::homePath(); }

void DesktopQml::answerChooser(int id, const QList<QUrl>& urls) {
    // URLs that are not local files are dropped, so an answer made only of those reaches the
    // callback as an empty list, just like a cancel.
    QStringList paths;
    for (const auto& u : urls)
        if (u.isLocalFile()) paths << u.toLocalFile();
    if (auto* real = qobject_cast<QtDesktopActions*>(&DesktopActions::shared())) real->answer(id, paths);
}

} // namespace didid
