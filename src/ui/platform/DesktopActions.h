#pragma once

// What the interface asks of the desktop: the clipboard, opening a file or a web address
// with its default application, showing an item in the file manager, the trash and the
// file chooser. One object serves the process; tests put a fake in its place so nothing
// leaves the test, and under the offscreen platform the real one opens nothing outside.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace didid {

class MainAnchor;
class Runtime;

struct ChooserRequest {
    QString title;
    bool folders = false;  // folders only; otherwise files only
    bool multiple = false;
    QString startFolder;   // empty: the home folder
    QString acceptLabel;   // empty: the dialog's own
};

class DesktopActions : public QObject {
    Q_OBJECT
public:
    explicit DesktopActions(QObject* parent = nullptr);
    ~DesktopActions() override;

    // The process's service; a real one unless a test installed another.
    static DesktopActions& shared();
    // Tests: `actions` serves until replaced; nullptr brings the real one back. Not owned.
    static void setShared(DesktopActions* actions);

    // ---- Clipboard
    virtual void copyText(const QString& text) = 0;
    // Copies a secret marked so clipboard managers don't keep it; the token names this copy.
    virtual quint64 copySecret(const QString& text) = 0;
    // Clears the clipboard when it still holds the copy `token` names and nothing else was
    // copied since; true when it cleared.
    virtual bool clearSecret(quint64 token) = 0;
    virtual QString clipboardText() const = 0;

    // ---- Opening
    // Opens an http or https address in the browser; false for any other scheme.
    virtual bool openWeb(const QUrl& url) = 0;
    // Opens the file or folder with its default application once a look on `runtime`'s pool
    // found it there. Programs and launcher files are refused (nothing opens): a file an
    // agent wrote must not run by a click.
    void openFile(Runtime& runtime, const QString& path);
    // That look: the path is there and opening it would run nothing. Blocking.
    static bool mayOpen(const QString& path);
    // Where the item is gone: nothing, its folder shown in the file manager, or opened.
    enum class WhenMissing { nothing, revealFolder, openFolder };
    // Shows the item selected in the file manager (its folder where none answers) once a
    // look on `runtime`'s pool found it there.
    void reveal(Runtime& runtime, const QString& path, WhenMissing missing = WhenMissing::nothing);

    // Moves the item to the desktop's trash; the reason when it could not. Never deletes.
    virtual std::optional<QString> trash(const QString& path) = 0;
    // Whether this desktop has notification settings of its own to open, and opening them.
    virtual bool canOpenNotificationSettings() const { return false; }
    virtual void openNotificationSettings() {}

    // ---- File chooser
    // Asks for files or folders; `done` gets the chosen paths (none when cancelled) on the
    // main thread, unless `context` is gone by then.
    virtual void choose(const ChooserRequest& request, QObject* context, std::function<void(QStringList)> done) = 0;

protected:
    // The path was found there and (for an open) not a program: on the main thread.
    virtual void openFound(const QString& path) = 0;
    virtual void revealFound(const QString& path) = 0;

Q_SIGNALS:
    // The window's chooser shows the request and answers it with `answerChooser`.
    void chooserRequested(int id, const QString& title, bool folders, bool multiple, const QString& startFolder,
                          const QString& acceptLabel);

private:
    std::shared_ptr<MainAnchor> anchor_;
};

// The platform theme whose file dialogs Qt shows, as Qt picks it: the one QT_QPA_PLATFORMTHEME
// names, else GTK's on the desktops built on it; `installed` tells whether a theme's plugin
// is there. Empty where dialogs would be Qt Quick's own (offscreen, another desktop, no
// plugin): the window then shows its own chooser.
QString desktopDialogTheme(const QString& platform, const QString& themeVariable, const QString& desktop,
                           const std::function<bool(const QString& theme)>& installed);
// The same for this process.
QString desktopDialogTheme();
// Before the application is made: on KDE, whose own theme for this Qt has no file dialogs,
// the desktop portal's, unless QT_QPA_PLATFORMTHEME already chose.
void preferDesktopPortal();

// Whether opening `path` would run something: an executable file or a launcher file, the
// path itself or where its links lead (a link that leads nowhere counts).
bool runsWhenOpened(const QString& path);

// The real service over Qt's clipboard, the desktop's default handlers, the
// FileManager1 service and the freedesktop trash.
class QtDesktopActions final : public DesktopActions {
    Q_OBJECT
public:
    explicit QtDesktopActions(QObject* parent = nullptr);
    ~QtDesktopActions() override;
    void copyText(const QString& text) override;
    quint64 copySecret(const QString& text) override;
    bool clearSecret(quint64 token) override;
    QString clipboardText() const override;
    bool openWeb(const QUrl& url) override;
    std::optional<QString> trash(const QString& path) override;
    bool canOpenNotificationSettings() const override;
    void openNotificationSettings() override;
    void choose(const ChooserRequest& request, QObject* context, std::function<void(QStringList)> done) override;
    // The window's chooser closed: `paths` chosen, none when cancelled.
    void answer(int id, const QStringList& paths);

protected:
    void openFound(const QString& path) override;
    void revealFound(const QString& path) override;

private:
    bool outsideAllowed() const;
    quint64 changes_ = 0;
    quint64 secretAt_ = 0;
    QByteArray secretDigest_;
    int nextChooser_ = 1;
    struct Pending;
    std::vector<std::unique_ptr<Pending>> pending_;
};

// The service as QML sees it. Made only by create(): Qt 6.4 would make a default-constructible
// singleton with its constructor and never connect the chooser.
class DesktopQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Desktop)
    QML_SINGLETON
public:
    static DesktopQml* create(QQmlEngine*, QJSEngine*);
    Q_INVOKABLE void copyText(const QString& text);
    Q_INVOKABLE bool openWeb(const QString& url);
    // The window's chooser: the request `id` ended with `urls` (file URLs; none when cancelled).
    Q_INVOKABLE void answerChooser(int id, const QList<QUrl>& urls);
    // Whether the desktop's own file dialogs answer; otherwise the window's own chooser does.
    Q_PROPERTY(bool desktopDialogs READ desktopDialogs CONSTANT)
    bool desktopDialogs() const;
    Q_INVOKABLE static QString homeFolder();
Q_SIGNALS:
    void chooserRequested(int id, const QString& title, bool folders, bool multiple, const QString& startFolder,
                          const QString& acceptLabel);

private:
    // Passes on the chooser requests of `chooser` (none when the service is not Qt's).
    explicit DesktopQml(QtDesktopActions* chooser);
};

} // namespace didid
