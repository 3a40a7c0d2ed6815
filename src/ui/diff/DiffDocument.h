#pragma once

// The diff one view shows: the parsed files in the order given, the file the CEO chose
// (else the first), the list of files keyed by id and the rows of the shown file, built
// only for the rows a view asks for. Raw diff text is parsed on a pool thread and
// published here; a parse overtaken by a newer call, or finishing after this object is
// gone, is dropped. Main thread only.

#include "git/DiffParser.h"
#include "ui/model/KeyedListModel.h"

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace didid {

class MainAnchor;

// What a row of text shows: tabs as four spaces, an empty line as one space, and a line
// longer than `DiffLineText::limit` characters cut there with a note of how much is not
// shown (a minified file can be one line of megabytes).
namespace DiffLineText {
inline constexpr int limit = 2000;
struct Shown {
    QString text;
    bool clipped = false;
    // Characters of the line beyond the limit (0 when not clipped).
    int64_t hidden = 0;
};
Shown shown(const std::string& text);
// Columns the shown text takes in a monospaced font.
int64_t columns(const std::string& text);
} // namespace DiffLineText

// One file of the list as QML reads it.
struct DiffFileRow {
    QString id;
    QString letter;      // "A", "D", "M", "R"
    QString changeWord;  // "Added", ...
    QString displayPath;
    bool binary = false;
    qint64 additions = 0;
    qint64 deletions = 0;
    bool operator==(const DiffFileRow&) const = default;
};

DiffFileRow diffFileRow(const FileDiff& file);

// The rows of one file: each hunk's header followed by its lines. Roles: kind ("hunk",
// "context", "added", "removed", "meta"), oldNumber and newNumber ("" when missing), sign,
// text (the shown text), clipped. Rows are made when asked for; a new version of the same
// file changes only the rows that differ, so the view keeps its place.
class DiffLineModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A diff document's rows")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The widest row in monospaced columns (line text, or a hunk header), for the
    // content's width.
    Q_PROPERTY(qint64 widestColumns READ widestColumns NOTIFY widestColumnsChanged)

public:
    enum Roles { KindRole = Qt::UserRole + 1, OldNumberRole, NewNumberRole, SignRole, TextRole, ClippedRole };

    explicit DiffLineModel(QObject* parent = nullptr);

    int count() const { return rowCount(); }
    qint64 widestColumns() const { return widest_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // One row's roles by name (empty outside the list).
    Q_INVOKABLE QVariantMap get(int row) const;
    // Rows `from` to `to` (either order, both kept) as patch text: a hunk's header, a
    // line's sign and its whole text, one a line. And the same onto the clipboard.
    Q_INVOKABLE QString rowsText(int from, int to) const;
    Q_INVOKABLE void copyRows(int from, int to) const;

    // Shows `file` (none: no rows) held by `owner`. `fresh`: another file, whose rows
    // replace the shown ones at once; otherwise only differing rows change.
    void show(std::shared_ptr<const std::vector<FileDiff>> owner, const FileDiff* file, bool fresh);

Q_SIGNALS:
    void countChanged();
    void widestColumnsChanged();

private:
    struct At {
        size_t hunk = 0;
        // -1: the hunk's header.
        int64_t line = -1;
    };
    At locate(int row) const;

    std::shared_ptr<const std::vector<FileDiff>> owner_;
    const FileDiff* file_ = nullptr;
    // The first row of each hunk, and the total.
    std::vector<int> hunkStart_;
    int rows_ = 0;
    qint64 widest_ = 0;
};

class DiffDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int fileCount READ fileCount NOTIFY filesChanged)
    // A raw diff is being parsed.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // No files, and nothing being parsed.
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    // Added and removed lines over all files.
    Q_PROPERTY(qint64 additions READ additions NOTIFY filesChanged)
    Q_PROPERTY(qint64 deletions READ deletions NOTIFY filesChanged)
    // Rows {fileId, letter, changeWord, displayPath, binary, additions, deletions}, keyed by
    // fileId, in the order given. fileId is the file's id; a path listed twice (a file
    // whose type changed is removed and added) is told apart by "#2", "#3" after it.
    Q_PROPERTY(KeyedListBase* files READ fileRows CONSTANT)

    // The file the CEO chose ("" for none yet); the shown file is it while it is in the
    // list, else the first file.
    Q_PROPERTY(QString selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedFile READ selectedFile NOTIFY shownChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY shownChanged)
    Q_PROPERTY(bool hasSelected READ hasSelected NOTIFY shownChanged)
    // The shown file: the same row as the list's, and its change kind
    // ("added", "deleted", "modified", "renamed").
    Q_PROPERTY(QVariantMap selected READ selectedRow NOTIFY shownChanged)
    Q_PROPERTY(QString selectedChange READ selectedChange NOTIFY shownChanged)
    // What stands instead of lines for a binary file or one without hunks ("" when its
    // lines are shown): a symbol, a title and a message.
    Q_PROPERTY(QString placeholderSymbol READ placeholderSymbol NOTIFY shownChanged)
    Q_PROPERTY(QString placeholderTitle READ placeholderTitle NOTIFY shownChanged)
    Q_PROPERTY(QString placeholderMessage READ placeholderMessage NOTIFY shownChanged)
    // The rows of the shown file.
    Q_PROPERTY(DiffLineModel* lines READ lines CONSTANT)

public:
    // Runs a parse job somewhere off the main thread (the global thread pool unless told).
    using Worker = std::function<void(std::function<void()>)>;

    explicit DiffDocument(QObject* parent = nullptr);
    ~DiffDocument() override;

    // Replaces the files at once; a parse still running is dropped. `fresh`: the shown
    // file starts afresh even when it is the same file (a host that shows one file and
    // counts a new version of it as another).
    void setFiles(std::vector<FileDiff> files, bool fresh = false);
    // Parses `text` off the main thread and shows its files when done, unless another
    // setFiles or setRawDiff came in the meantime.
    void setRawDiff(QString text);
    void setWorker(Worker worker) { worker_ = std::move(worker); }

    const std::vector<FileDiff>& fileDiffs() const { return *files_; }
    // Bytes the document holds for its files (paths, headers, line texts and records).
    size_t bytesHeld() const;

    int fileCount() const { return static_cast<int>(files_->size()); }
    bool loading() const { return pending_ != 0; }
    bool empty() const { return files_->empty() && !loading(); }
    qint64 additions() const { return additions_; }
    qint64 deletions() const { return deletions_; }
    KeyedListBase* fileRows() const { return fileRows_; }
    QString selection() const { return selection_.value_or(QString()); }
    QString selectedFile() const;
    int selectedIndex() const { return shown_; }
    bool hasSelected() const { return shown_ >= 0; }
    QVariantMap selectedRow() const;
    QString selectedChange() const;
    QString placeholderSymbol() const;
    QString placeholderTitle() const;
    QString placeholderMessage() const;
    DiffLineModel* lines() const { return lines_; }

    // Chooses the file with that id (a click in the list).
    Q_INVOKABLE void select(const QString& fileId);

Q_SIGNALS:
    void filesChanged();
    void loadingChanged();
    void emptyChanged();
    void selectionChanged();
    void shownChanged();
    // Another file is shown: a view of it starts afresh (scrolled to the top left).
    void freshFile();

private:
    void apply(std::vector<FileDiff> files, bool fresh);
    void updateShown(bool fresh = false);
    void setPending(uint64_t pending);

    std::shared_ptr<const std::vector<FileDiff>> files_;
    KeyedListModel<DiffFileRow>* fileRows_;
    DiffLineModel* lines_;
    std::optional<QString> selection_;
    int shown_ = -1;
    QString shownId_;
    qint64 additions_ = 0;
    qint64 deletions_ = 0;
    // The generation of the last setFiles/setRawDiff, and the one being parsed (0: none).
    uint64_t generation_ = 0;
    uint64_t pending_ = 0;
    Worker worker_;
    std::shared_ptr<MainAnchor> anchor_;
};

} // namespace didid
