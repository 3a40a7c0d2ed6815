#pragma once

// The window's own file and folder chooser, where the desktop has none: one folder's
// entries, read off the main thread, what the CEO selected in it, and what accepting takes.
// Accepting with nothing selected takes the folder shown (a folder chooser), so an empty
// folder can be chosen and a folder is never taken for its first subfolder. A path asked
// for that cannot be shown leaves nothing to accept: the folder shown before is never taken
// in its place, and a folder not made yet is offered to be made. The keys move a cursor
// over the rows apart from the selection, so several rows can be chosen by keys alone.
// Main thread only.

#include "ui/app/AppBound.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace didid {

class MainAnchor;

struct ChooserEntry {
    QString name;
    QString path;
    bool folder = false;
    bool operator==(const ChooserEntry&) const = default;
};

// The entries of `folder` a chooser shows: folders first, then (unless `foldersOnly`) files,
// each by name ignoring case; hidden ones left out. None when it cannot be read.
std::optional<std::vector<ChooserEntry>> chooserEntries(const QString& folder, bool foldersOnly);

// What accepting takes: the selected entries, or the folder shown when nothing is selected
// and folders are asked for; none when files are asked for and none is selected.
QStringList chooserChoice(const QString& folder, bool foldersOnly, const std::vector<ChooserEntry>& selected);

// A typed path as the folder it names: "~" is home, a relative one is under `folder`.
QString chooserTypedPath(const QString& folder, const QString& typed);

// The cursor after an arrow: from none to the first row (down) or the last (up), then
// kept within the `count` rows; none when there are none.
int chooserCursorMoved(int cursor, int by, int count);

// The selection after Space or a Control-click on `row`: added or taken away where several
// may be chosen; otherwise it becomes that row alone, or none when it was that row.
std::vector<int> chooserToggled(std::vector<int> selected, int row, bool multiple);

class ChooserBrowser : public AppBound<QObject> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool foldersOnly MEMBER foldersOnly_ NOTIFY modeChanged)
    Q_PROPERTY(bool multiple MEMBER multiple_ NOTIFY modeChanged)
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    // Whether the folder shown was read; one that was not offers nothing to accept.
    Q_PROPERTY(bool readable READ readable NOTIFY folderChanged)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY folderChanged)
    // Rows selected, in the order the CEO selected them.
    Q_PROPERTY(QVariantList selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(bool canAccept READ canAccept NOTIFY selectionChanged)
    // Why the last folder asked for is not shown; empty when it is.
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
    // The folder asked for that is not there yet and could be made (a folder chooser); empty
    // otherwise.
    Q_PROPERTY(QString missing READ missing NOTIFY problemChanged)
    // The row the keys are on, apart from the selection; -1 for none.
    Q_PROPERTY(int cursor READ cursor NOTIFY cursorChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    explicit ChooserBrowser(QObject* parent = nullptr);
    ChooserBrowser(AppModel* app, QObject* parent);
    ~ChooserBrowser() override;

    QString folder() const { return folder_; }
    bool readable() const { return readable_; }
    QVariantList entries() const;
    QVariantList selection() const;
    bool canAccept() const;
    QString problem() const { return problem_; }
    QString missing() const { return missing_; }
    int cursor() const { return cursor_; }
    bool loading() const { return loading_ > 0; }

    // Shows `path` (a folder); one that cannot be read is shown empty, with a problem, and
    // leaves nothing to accept.
    Q_INVOKABLE void open(const QString& path);
    Q_INVOKABLE void up();
    // A typed path: a folder is shown; a file, where files are asked for, is picked (picked()).
    Q_INVOKABLE void go(const QString& typed);
    // `row` alone, or added to or taken from the selection (`toggle`, where several are asked for).
    Q_INVOKABLE void select(int row, bool toggle = false);
    Q_INVOKABLE void clearSelection();
    // A double click on `row`: a folder is shown, a file picked.
    Q_INVOKABLE void activate(int row);
    // The keys: an arrow moves the cursor (and, where one row is chosen, selects it), Space
    // toggles the cursor's row, Return opens the cursor's folder or picks its file with those
    // selected, or accepts what is shown when there is no cursor (acceptRequested).
    Q_INVOKABLE void moveCursor(int by);
    Q_INVOKABLE void setCursor(int row);
    Q_INVOKABLE void toggleAtCursor();
    Q_INVOKABLE void returnAtCursor();
    // Makes the folder asked for that is not there yet, and shows it.
    Q_INVOKABLE void makeMissing();
    // What accepting takes now.
    Q_INVOKABLE QStringList choice() const;

Q_SIGNALS:
    void modeChanged();
    void folderChanged();
    void selectionChanged();
    void problemChanged();
    void loadingChanged();
    void cursorChanged();
    // Return with no row under the cursor: the chooser accepts what it shows, if it can.
    void acceptRequested();
    // A file was picked by a double click, Return or its typed path: the chooser accepts it.
    void picked(const QStringList& paths);

private:
    void setProblem(const QString& problem, const QString& missing = {});
    void show(const QString& path, std::vector<ChooserEntry> entries, bool readable);
    void setCursorRow(int row);
    bool selectable(int row) const;

    bool foldersOnly_ = true;
    bool multiple_ = false;
    QString folder_;
    std::vector<ChooserEntry> entries_;
    std::vector<int> selected_;
    // Whether folder_ was read: one that could not be offers nothing to accept.
    bool readable_ = false;
    int cursor_ = -1;
    QString problem_;
    QString missing_;
    int loading_ = 0;
    int asked_ = 0;
    std::shared_ptr<MainAnchor> anchor_;
};

} // namespace didid
