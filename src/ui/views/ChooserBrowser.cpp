/*
 * Shows one folder at a time for a file or folder chooser and works out what accepting takes. go()
 * reads the disk in a job; the answer either emits picked() for a file or goes to show(), which
 * replaces the folder, rows, selection and cursor together. selected_ and cursor_ are indexes into
 * entries_, so they hold only until the next show(). go() and makeMissing() share the counter
 * asked_, by which an answer overtaken by a later request is dropped.
 */
#include "ui/views/ChooserBrowser.h"

#include "ui/app/AppModel.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/bridge/MainThread.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>

namespace didid {

std::optional<std::vector<ChooserEntry>> chooserEntries(const QString& folder, bool foldersOnly) {
    QDir dir(folder);
    // An unreadable folder would list as empty, so it is told apart here: nullopt for not read, an
    // empty vector for a folder with nothing to show.
    if (!dir.exists() || !QFileInfo(folder).isReadable()) return std::nullopt;
    auto filters = QDir::Dirs | QDir::NoDotAndDotDot;
    if (!foldersOnly) filters |= QDir::Files;
    std::vector<ChooserEntry> entries;
    for (const QFileInfo& info : dir.entryInfoList(filters, QDir::DirsFirst | QDir::Name | QDir::IgnoreCase))
        entries.push_back({info.fileName(), info.absoluteFilePath(), info.isDir()});
    return entries;
}

QStringList chooserChoice(const QString& folder, bool foldersOnly, const std::vector<ChooserEntry>& selected) {
    QStringList out;
    for (const auto& e : selected)
        if (e.folder == foldersOnly) out << e.path;
    // An empty `folder` switches this fallback off; choice() relies on that for a folder that was
    // not read.
    if (out.isEmpty() && foldersOnly && !folder.isEmpty()) out << folder;
    return out;
}

QString chooserTypedPath(const QString& folder, const QString& typed) {
    QString text = typed.trimmed();
    if (text.isEmpty()) return folder;
    if (text == QLatin1String("~")) return QDir::homePath();
    // Dropping just the "~" keeps the slash: "~/docs" becomes the home path plus "/docs". An
    // absolute path passes through absoluteFilePath() unchanged, and cleanPath() resolves ".." and
    // drops a trailing slash.
    if (text.startsWith(QLatin1String("~/"))) text = QDir::homePath() + text.mid(1);
    else if (text.startsWith(QLatin1String("file://"))) text = QUrl(text).toLocalFile();
    return QDir::cleanPath(QDir(folder).absoluteFilePath(text));
}

int chooserCursorMoved(int cursor, int by, int count) {
    if (count <= 0) return -1;
    // With 5 rows and no cursor, down gives 0 and up gives 4; from row 4, down stays at 4.
    if (cursor < 0 || cursor >= count) return by >= 0 ? 0 : count - 1;
    return std::clamp(cursor + by, 0, count - 1);
}

// With several allowed, {2, 5} and row 5 give {2}, and a new row goes to the end, which keeps the
// order of choosing. With one allowed, {5} and row 5 give none.
std::vector<int> chooserToggled(std::vector<int> selected, int row, bool multiple) {
    auto at = std::find(selected.begin(), selected.end(), row);
    if (multiple) {
        if (at != selected.end()) selected.erase(at);
        else selected.push_back(row);
        return selected;
    }
    if (selected.size() == 1 && at != selected.end()) return {};
    return {row};
}

ChooserBrowser::ChooserBrowser(QObject* parent) : ChooserBrowser(nullptr, parent) {}

ChooserBrowser::ChooserBrowser(AppModel* app, QObject* parent)
    : AppBound(app, parent), anchor_(MainAnchor::make(this)) {}

// Answers of jobs still running hold this object; clearing the anchor keeps them from reaching it.
ChooserBrowser::~ChooserBrowser() { anchor_->clear(); }

QVariantList ChooserBrowser::entries() const {
    QVariantList out;
    for (const auto& e : entries_)
        out.push_back(QVariantMap{{"name", e.name}, {"path", e.path}, {"folder", e.folder}});
    return out;
}

QVariantList ChooserBrowser::selection() const {
    QVariantList out;
    for (int row : selected_)
        out.push_back(row);
    return out;
}

bool ChooserBrowser::canAccept() const { return !choice().isEmpty(); }

QStringList ChooserBrowser::choice() const {
    std::vector<ChooserEntry> chosen;
    // No range check is needed: rows enter selected_ only after selectable(), and show() clears
    // them whenever the entries change.
    for (int row : selected_)
        chosen.push_back(entries_[size_t(row)]);
    // A folder that could not be read is never taken: it may not be there at all.
    return chooserChoice(readable_ ? folder_ : QString(), foldersOnly_, chosen);
}

// Leaving out `missing` empties it, so a new problem also withdraws the offer to make a folder.
void ChooserBrowser::setProblem(const QString& problem, const QString& missing) {
    if (problem == problem_ && missing == missing_) return;
    problem_ = problem;
    missing_ = missing;
    Q_EMIT problemChanged();
}

void ChooserBrowser::show(const QString& path, std::vector<ChooserEntry> entries, bool readable) {
    // The fields are all set before the first signal, so a handler never sees new entries with old
    // rows selected. selectionChanged goes out even if nothing was selected, because canAccept
    // also depends on the folder and on readable_.
    folder_ = path;
    entries_ = std::move(entries);
    readable_ = readable;
    selected_.clear();
    cursor_ = -1;
    if (readable) setProblem({});
    Q_EMIT folderChanged();
    Q_EMIT selectionChanged();
    Q_EMIT cursorChanged();
}

void ChooserBrowser::open(const QString& path) { go(path); }

void ChooserBrowser::up() {
    if (folder_.isEmpty() || QDir(folder_).isRoot()) return;
    // Relies on folder_ having no trailing slash: "/a/b" gives "/a", while "/a/b/" would give
    // "/a/b" again.
    open(QFileInfo(folder_).absolutePath());
}

void ChooserBrowser::go(const QString& typed) {
    if (!model_) return;
    const QString path = chooserTypedPath(folder_.isEmpty() ? QDir::homePath() : folder_, typed);
    // Copied, so the answer is judged by the mode in force when the folder was asked for.
    const bool foldersOnly = foldersOnly_;
    const int asked = ++asked_;
    struct Found {
        bool file = false;
        bool absent = false;
        std::optional<std::vector<ChooserEntry>> entries;
    };
    // A count, not a flag: reads can overlap, and loading stays true until the last one is back.
    ++loading_;
    Q_EMIT loadingChanged();
    // The disk is read off this thread: a folder on a slow or gone mount must not stop the window.
    startJob<Found>(
        anchor_, model_->runtime(), JobKind::read,
        [path, foldersOnly] {
            Found f;
            QFileInfo info(path);
            // A link whose target is gone is not absent: something already has that name, so it is
            // not offered to be made.
            if (info.isFile()) f.file = true;
            else if (!info.exists() && !info.isSymLink()) f.absent = true;
            else f.entries = chooserEntries(path, foldersOnly);
            return f;
        },
        [this, path, asked, foldersOnly](std::optional<Found> found, std::exception_ptr) {
            // Counted down before the check for overtaken answers; otherwise each dropped one
            // would leave loading true for good.
            --loading_;
            Q_EMIT loadingChanged();
            // Only the last folder asked for is shown.
            if (asked != asked_) return;
            if (found && found->file && !foldersOnly) return Q_EMIT picked({path});
            if (found && found->entries) return show(path, std::move(*found->entries), true);
            // What cannot be shown is shown empty under its own path: accepting never takes
            // the folder shown before in its place.
            show(path, {}, false);
            if (!found) return setProblem(QStringLiteral("That folder could not be read."));
            if (found->file) return setProblem(QStringLiteral("That is a file, not a folder."));
            if (found->absent && foldersOnly)
                return setProblem(QStringLiteral("There is no folder at ") + path + QStringLiteral(" yet."), path);
            setProblem(QStringLiteral("No folder can be read at ") + path);
        });
}

void ChooserBrowser::makeMissing() {
    if (!model_ || missing_.isEmpty()) return;
    const QString path = missing_;
    const int asked = ++asked_;
    ++loading_;
    Q_EMIT loadingChanged();
    // mkpath() makes missing parents too and succeeds when the folder already exists.
    startJob<bool>(anchor_, model_->runtime(), JobKind::write, [path] { return QDir().mkpath(path); },
                   [this, path, asked](std::optional<bool> made, std::exception_ptr) {
                       --loading_;
                       Q_EMIT loadingChanged();
                       if (asked != asked_) return;
                       if (!made || !*made) {
                           // Passing the path again keeps missing_ set, so the CEO can try once
                           // more.
                           setProblem(QStringLiteral("That folder could not be made."), path);
                           return;
                       }
                       go(path);
                   });
}

bool ChooserBrowser::selectable(int row) const {
    // Where files are asked for, a folder is opened, not selected.
    return row >= 0 && size_t(row) < entries_.size() && (foldersOnly_ || !entries_[size_t(row)].folder);
}

void ChooserBrowser::select(int row, bool toggle) {
    if (!selectable(row)) return;
    // Where one row is allowed, `toggle` is ignored: selecting the selected row keeps it, unlike
    // Space.
    if (toggle && multiple_) selected_ = chooserToggled(std::move(selected_), row, true);
    else selected_ = {row};
    Q_EMIT selectionChanged();
}

void ChooserBrowser::setCursorRow(int row) {
    if (row == cursor_) return;
    cursor_ = row;
    Q_EMIT cursorChanged();
}

void ChooserBrowser::setCursor(int row) { setCursorRow(row >= 0 && size_t(row) < entries_.size() ? row : -1); }

void ChooserBrowser::moveCursor(int by) {
    setCursorRow(chooserCursorMoved(cursor_, by, int(entries_.size())));
    // Where one row is chosen, the cursor's row is it; where several, Space chooses.
    if (!multiple_ && cursor_ >= 0) {
        if (selectable(cursor_)) select(cursor_);
        else clearSelection();
    }
}

void ChooserBrowser::toggleAtCursor() {
    if (!selectable(cursor_)) return;
    selected_ = chooserToggled(std::move(selected_), cursor_, multiple_);
    Q_EMIT selectionChanged();
}

void ChooserBrowser::returnAtCursor() {
    if (cursor_ < 0 || size_t(cursor_) >= entries_.size()) return Q_EMIT acceptRequested();
    const auto& e = entries_[size_t(cursor_)];
    if (e.folder) return open(e.path);
    if (foldersOnly_) return;
    // The file under the cursor with those chosen by Space before it.
    QStringList paths = multiple_ ? choice() : QStringList();
    if (!paths.contains(e.path)) paths << e.path;
    Q_EMIT picked(paths);
}

void ChooserBrowser::clearSelection() {
    if (selected_.empty()) return;
    selected_.clear();
    Q_EMIT selectionChanged();
}

void ChooserBrowser::activate(int row) {
    if (row < 0 || size_t(row) >= entries_.size()) return;
    const auto& e = entries_[size_t(row)];
    if (e.folder) return open(e.path);
    if (foldersOnly_) return;
    // A file picked with others selected takes them all.
    QStringList paths = choice();
    // With a and b selected, a double click on b picks both, but one on c picks c alone, unlike
    // Return.
    if (!paths.contains(e.path)) paths = {e.path};
    Q_EMIT picked(paths);
}

} // namespace didid
