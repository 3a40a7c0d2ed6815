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
    if (out.isEmpty() && foldersOnly && !folder.isEmpty()) out << folder;
    return out;
}

QString chooserTypedPath(const QString& folder, const QString& typed) {
    QString text = typed.trimmed();
    if (text.isEmpty()) return folder;
    if (text == QLatin1String("~")) return QDir::homePath();
    if (text.startsWith(QLatin1String("~/"))) text = QDir::homePath() + text.mid(1);
    else if (text.startsWith(QLatin1String("file://"))) text = QUrl(text).toLocalFile();
    return QDir::cleanPath(QDir(folder).absoluteFilePath(text));
}

ChooserBrowser::ChooserBrowser(QObject* parent) : ChooserBrowser(nullptr, parent) {}

ChooserBrowser::ChooserBrowser(AppModel* app, QObject* parent)
    : AppBound(app, parent), anchor_(MainAnchor::make(this)) {}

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
    for (int row : selected_)
        chosen.push_back(entries_[size_t(row)]);
    return chooserChoice(folder_, foldersOnly_, chosen);
}

void ChooserBrowser::setProblem(const QString& problem) {
    if (problem == problem_) return;
    problem_ = problem;
    Q_EMIT problemChanged();
}

void ChooserBrowser::show(const QString& path, std::vector<ChooserEntry> entries) {
    folder_ = path;
    entries_ = std::move(entries);
    selected_.clear();
    setProblem({});
    Q_EMIT folderChanged();
    Q_EMIT selectionChanged();
}

void ChooserBrowser::open(const QString& path) { go(path); }

void ChooserBrowser::up() {
    if (folder_.isEmpty() || QDir(folder_).isRoot()) return;
    open(QFileInfo(folder_).absolutePath());
}

void ChooserBrowser::go(const QString& typed) {
    if (!model_) return;
    const QString path = chooserTypedPath(folder_.isEmpty() ? QDir::homePath() : folder_, typed);
    const bool foldersOnly = foldersOnly_;
    const int asked = ++asked_;
    struct Found {
        bool file = false;
        std::optional<std::vector<ChooserEntry>> entries;
    };
    ++loading_;
    Q_EMIT loadingChanged();
    // The disk is read off this thread: a folder on a slow or gone mount must not stop the window.
    startJob<Found>(
        anchor_, model_->runtime(), JobKind::read,
        [path, foldersOnly] {
            Found f;
            QFileInfo info(path);
            if (info.isFile()) f.file = true;
            else f.entries = chooserEntries(path, foldersOnly);
            return f;
        },
        [this, path, asked, foldersOnly](std::optional<Found> found, std::exception_ptr) {
            --loading_;
            Q_EMIT loadingChanged();
            // Only the last folder asked for is shown.
            if (asked != asked_) return;
            if (!found) return setProblem(QStringLiteral("That folder could not be read."));
            if (found->file) {
                if (!foldersOnly) Q_EMIT picked({path});
                else setProblem(QStringLiteral("That is a file, not a folder."));
                return;
            }
            if (!found->entries) return setProblem(QStringLiteral("No folder can be read at ") + path);
            show(path, std::move(*found->entries));
        });
}

void ChooserBrowser::select(int row, bool toggle) {
    if (row < 0 || size_t(row) >= entries_.size()) return;
    // Where files are asked for, a folder is opened, not selected.
    if (!foldersOnly_ && entries_[size_t(row)].folder) return;
    auto at = std::find(selected_.begin(), selected_.end(), row);
    if (toggle && multiple_) {
        if (at != selected_.end()) selected_.erase(at);
        else selected_.push_back(row);
    } else {
        selected_ = {row};
    }
    Q_EMIT selectionChanged();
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
    if (!paths.contains(e.path)) paths = {e.path};
    Q_EMIT picked(paths);
}

} // namespace didid
