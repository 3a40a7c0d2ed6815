#pragma once

// The window's own file and folder chooser, where the desktop has none: one folder's
// entries, read off the main thread, what the CEO selected in it, and what accepting takes.
// Accepting with nothing selected takes the folder shown (a folder chooser), so an empty
// folder can be chosen and a folder is never taken for its first subfolder. Main thread only.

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

class ChooserBrowser : public AppBound<QObject> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool foldersOnly MEMBER foldersOnly_ NOTIFY modeChanged)
    Q_PROPERTY(bool multiple MEMBER multiple_ NOTIFY modeChanged)
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY folderChanged)
    // Rows selected, in the order the CEO selected them.
    Q_PROPERTY(QVariantList selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(bool canAccept READ canAccept NOTIFY selectionChanged)
    // Why the last folder asked for is not shown; empty when it is.
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    explicit ChooserBrowser(QObject* parent = nullptr);
    ChooserBrowser(AppModel* app, QObject* parent);
    ~ChooserBrowser() override;

    QString folder() const { return folder_; }
    QVariantList entries() const;
    QVariantList selection() const;
    bool canAccept() const;
    QString problem() const { return problem_; }
    bool loading() const { return loading_ > 0; }

    // Shows `path` (a folder); a folder that cannot be read keeps the one shown, with a problem.
    Q_INVOKABLE void open(const QString& path);
    Q_INVOKABLE void up();
    // A typed path: a folder is shown; a file, where files are asked for, is picked (picked()).
    Q_INVOKABLE void go(const QString& typed);
    // `row` alone, or added to or taken from the selection (`toggle`, where several are asked for).
    Q_INVOKABLE void select(int row, bool toggle = false);
    Q_INVOKABLE void clearSelection();
    // A double click or Return on `row`: a folder is shown, a file picked.
    Q_INVOKABLE void activate(int row);
    // What accepting takes now.
    Q_INVOKABLE QStringList choice() const;

Q_SIGNALS:
    void modeChanged();
    void folderChanged();
    void selectionChanged();
    void problemChanged();
    void loadingChanged();
    // A file was picked by a double click, Return or its typed path: the chooser accepts it.
    void picked(const QStringList& paths);

private:
    void setProblem(const QString& problem);
    void show(const QString& path, std::vector<ChooserEntry> entries);

    bool foldersOnly_ = true;
    bool multiple_ = false;
    QString folder_;
    std::vector<ChooserEntry> entries_;
    std::vector<int> selected_;
    QString problem_;
    int loading_ = 0;
    int asked_ = 0;
    std::shared_ptr<MainAnchor> anchor_;
};

} // namespace didid
