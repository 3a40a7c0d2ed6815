/*
 * Turns a parsed or raw diff into a list of files and a flat list of rows for one chosen file.
 * setFiles goes straight to apply; setRawDiff parses through the worker and posts its result back
 * to apply, unless a newer generation has begun. apply gives the file rows unique ids, swaps in
 * the new file list and calls updateShown, which picks the file and hands it to
 * DiffLineModel::show. updateShown relies on entry i of the file rows and entry i of the files
 * being the same file. The line model shares ownership of the list it points into.
 */
#include "ui/diff/DiffDocument.h"

#include "ui/bridge/InterfaceJob.h"
#include "ui/platform/DesktopActions.h"

#include "ui/bridge/MainAnchor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <algorithm>

namespace didid {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so any other byte starts a character. Counting
// these counts code points: 0xE2 0x80 0xA6 is three bytes but one character.
bool isLead(unsigned char c) { return (c & 0xC0) != 0x80; }

// The modified case leaves the switch, so the last return serves both it and a value outside the
// enum.
QString changeName(FileDiff::Change c) {
    switch (c) {
    case FileDiff::Change::added: return QStringLiteral("added");
    case FileDiff::Change::deleted: return QStringLiteral("deleted");
    case FileDiff::Change::renamed: return QStringLiteral("renamed");
    case FileDiff::Change::modified: break;
    }
    return QStringLiteral("modified");
}

// columns also calls this, with 0, to measure the note, so a change of wording changes the width
// it reports.
QString clipNote(int64_t hidden) {
    return QStringLiteral("  … line cut here, %1 more characters not shown").arg(hidden);
}

// Heap bytes of a string beyond the object itself (none while it fits inline).
size_t heapOf(const std::string& s) { return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0; }

// Compares two rows given as hunk and line, where a negative line means the hunk's header. A
// header never equals a line. Line numbers count as well as text, so an unchanged line pushed down
// by an insertion above it is a different row and gets redrawn with its new number.
bool sameRow(const DiffHunk& a, int64_t al, const DiffHunk& b, int64_t bl) {
    if ((al < 0) != (bl < 0)) return false;
    if (al < 0) return a.header == b.header;
    const auto& x = a.lines[static_cast<size_t>(al)];
    const auto& y = b.lines[static_cast<size_t>(bl)];
    return x.kind == y.kind && x.oldNumber == y.oldNumber && x.newNumber == y.newNumber && x.text == y.text;
}

} // namespace

namespace DiffLineText {

// Walks bytes but counts characters, and cuts only at a lead byte, so a multi-byte character is
// never split before fromUtf8 reads it.
Shown shown(const std::string& text) {
    Shown out;
    if (text.empty()) {
        out.text = QStringLiteral(" ");
        return out;
    }
    size_t cut = text.size();
    int64_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!isLead(static_cast<unsigned char>(text[i]))) continue;
        // Tested before counting, so a text of exactly 2000 characters is not cut. With 2005
        // characters the 2001st sets the cut, and the loop below finds 5 hidden.
        if (chars == limit) {
            cut = i;
            break;
        }
        ++chars;
    }
    out.text = QString::fromUtf8(text.data(), static_cast<qsizetype>(cut));
    // Tabs are widened after the cut, so each counts as one character against the limit and the
    // result can be longer than it: 2000 tabs become 8000 spaces.
    out.text.replace(QLatin1Char('\t'), QStringLiteral("    "));
    if (cut < text.size()) {
        out.clipped = true;
        for (size_t i = cut; i < text.size(); ++i)
            if (isLead(static_cast<unsigned char>(text[i]))) ++out.hidden;
        out.text += clipNote(out.hidden);
    }
    return out;
}

// Gets the width without building the shown string, since show asks for it on every line of a
// file. It must follow the same rules as shown: a tab is one character plus 3 more columns.
int64_t columns(const std::string& text) {
    int64_t chars = 0, tabs = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!isLead(c)) continue;
        // Stops at the limit, so a huge line costs no more than its first 2000 characters. The
        // hidden count is therefore unknown here, and the note's part is an estimate: its length
        // with a single digit, plus 12.
        if (chars == limit) return chars + tabs * 3 + clipNote(0).size() + 12;
        ++chars;
        if (c == '\t') ++tabs;
    }
    // "a", tab, "b" gives 3 + 1 * 3 = 6. The minimum of 1 matches the single space that shown puts
    // in an empty line.
    return std::max<int64_t>(1, chars + tabs * 3);
}

} // namespace DiffLineText

// The id is the file's own and may occur twice in one diff; apply makes the ids unique afterwards.
DiffFileRow diffFileRow(const FileDiff& file) {
    DiffFileRow row;
    row.id = QString::fromStdString(file.id());
    switch (file.change) {
    case FileDiff::Change::added: row.letter = QStringLiteral("A"), row.changeWord = QStringLiteral("Added"); break;
    case FileDiff::Change::deleted: row.letter = QStringLiteral("D"), row.changeWord = QStringLiteral("Deleted"); break;
    case FileDiff::Change::modified: row.letter = QStringLiteral("M"), row.changeWord = QStringLiteral("Modified"); break;
    case FileDiff::Change::renamed: row.letter = QStringLiteral("R"), row.changeWord = QStringLiteral("Renamed"); break;
    }
    row.displayPath = QString::fromStdString(file.displayPath());
    row.binary = file.isBinary;
    row.additions = file.additions();
    row.deletions = file.deletions();
    return row;
}

// ---- DiffLineModel

DiffLineModel::DiffLineModel(QObject* parent) : QAbstractListModel(parent) {}

// A flat list: a valid parent is a row, and rows have no children.
int DiffLineModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QHash<int, QByteArray> DiffLineModel::roleNames() const {
    return {{KindRole, "kind"}, {OldNumberRole, "oldNumber"}, {NewNumberRole, "newNumber"},
            {SignRole, "sign"}, {TextRole, "text"},           {ClippedRole, "clipped"}};
}

DiffLineModel::At DiffLineModel::locate(int row) const {
    auto it = std::upper_bound(hunkStart_.begin(), hunkStart_.end(), row);
    At at;
    at.hunk = static_cast<size_t>(it - hunkStart_.begin()) - 1;
    at.line = static_cast<int64_t>(row) - hunkStart_[at.hunk] - 1;
    return at;
}

// Values are worked out on each call and nothing is cached, so a view pays only for the rows it
// asks about. The range check comes first because locate does not check its row.
QVariant DiffLineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !file_ || index.row() < 0 || index.row() >= rows_) return {};
    auto at = locate(index.row());
    const auto& hunk = file_->hunks[at.hunk];
    if (at.line < 0) {
        switch (role) {
        case KindRole: return QStringLiteral("hunk");
        case OldNumberRole:
        case NewNumberRole:
        case SignRole: return QString();
        // A header goes through the same tab widening and cutting as a line, so both kinds of row
        // follow one limit.
        case TextRole: return DiffLineText::shown(hunk.header).text;
        case ClippedRole: return DiffLineText::shown(hunk.header).clipped;
        default: return {};
        }
    }
    const auto& line = hunk.lines[static_cast<size_t>(at.line)];
    auto number = [](const std::optional<int64_t>& n) { return n ? QString::number(*n) : QString(); };
    switch (role) {
    case KindRole:
        switch (line.kind) {
        case DiffLine::Kind::added: return QStringLiteral("added");
        case DiffLine::Kind::removed: return QStringLiteral("removed");
        case DiffLine::Kind::meta: return QStringLiteral("meta");
        case DiffLine::Kind::context: break;
        }
        return QStringLiteral("context");
    case OldNumberRole: return number(line.oldNumber);
    case NewNumberRole: return number(line.newNumber);
    case SignRole:
        if (line.kind == DiffLine::Kind::added) return QStringLiteral("+");
        if (line.kind == DiffLine::Kind::removed) return QString(QChar(0x2212));
        return QStringLiteral(" ");
    case TextRole: return DiffLineText::shown(line.text).text;
    case ClippedRole: return DiffLineText::shown(line.text).clipped;
    default: return {};
    }
}

// Walks roleNames, so a role added there and in data appears here without further change.
QVariantMap DiffLineModel::get(int row) const {
    QVariantMap out;
    if (row < 0 || row >= rows_) return out;
    auto names = roleNames();
    for (auto it = names.begin(); it != names.end(); ++it)
        out.insert(QString::fromUtf8(it.value()), data(index(row), it.key()));
    return out;
}

// Reads the file itself and not the shown text, so cut lines come out whole and tabs stay tabs.
// With no rows, `to` becomes -1 and the loop never touches file_, which may be null then.
QString DiffLineModel::rowsText(int from, int to) const {
    if (from > to) std::swap(from, to);
    from = std::max(from, 0);
    to = std::min(to, rows_ - 1);
    QString out;
    for (int row = from; row <= to; ++row) {
        auto at = locate(row);
        const auto& hunk = file_->hunks[at.hunk];
        if (at.line < 0) {
            out += QString::fromStdString(hunk.header);
        } else {
            const auto& line = hunk.lines[static_cast<size_t>(at.line)];
            // The patch's own signs: a hyphen, not the minus shown on screen.
            if (line.kind == DiffLine::Kind::added) out += QLatin1Char('+');
            if (line.kind == DiffLine::Kind::removed) out += QLatin1Char('-');
            // A meta line matches none of the three kinds and is written without a sign.
            if (line.kind == DiffLine::Kind::context) out += QLatin1Char(' ');
            out += QString::fromStdString(line.text);
        }
        // Separates rows only, so the text does not end in a newline.
        if (row < to) out += QLatin1Char('\n');
    }
    return out;
}

void DiffLineModel::copyRows(int from, int to) const {
    // Without rows the clipboard keeps what it had instead of being overwritten with an empty
    // text.
    if (rows_ == 0) return;
    DesktopActions::shared().copyText(rowsText(from, to));
}

// Measures the new file first, then either resets the model or changes only the rows that differ.
// A null file gives no rows and a width of 0. `file` must point into the list held by `owner`,
// since file_ is a bare pointer kept alive by owner_.
void DiffLineModel::show(std::shared_ptr<const std::vector<FileDiff>> owner, const FileDiff* file, bool fresh) {
    std::vector<int> starts;
    int total = 0;
    qint64 widest = 0;
    if (file) {
        starts.reserve(file->hunks.size());
        for (const auto& h : file->hunks) {
            starts.push_back(total);
            total += 1 + static_cast<int>(h.lines.size());
            // The header stands 104 in, about 9 columns further than the line text.
            widest = std::max<qint64>(widest, DiffLineText::columns(h.header) - 1);
            for (const auto& l : h.lines)
                widest = std::max<qint64>(widest, DiffLineText::columns(l.text));
        }
    }
    // Kept because install overwrites rows_, and the row arithmetic and the count signal below
    // need the old total.
    auto before = rows_;
    // Switches all row state at once. It has to run between a begin and end pair when the number
    // of rows changes, as Qt models require. It moves `starts` away and can release the old file,
    // so the row comparison must be finished before it is called.
    auto install = [&] {
        owner_ = std::move(owner);
        file_ = file;
        hunkStart_ = std::move(starts);
        rows_ = total;
    };

    // Without an old or a new file there is nothing to compare, so this is a reset too.
    if (fresh || !file_ || !file) {
        beginResetModel();
        install();
        endResetModel();
    } else {
        // The rows equal at the start and at the end stay; the middle changes in place,
        // and what it gained or lost is inserted or removed at its end.
        auto oldFile = file_;
        auto oldStarts = hunkStart_;
        // The same arithmetic as locate, but over given starts, because old and new rows are
        // looked up side by side before the new ones are installed.
        auto rowAt = [](const std::vector<int>& s, int row) {
            auto it = std::upper_bound(s.begin(), s.end(), row);
            auto h = static_cast<size_t>(it - s.begin()) - 1;
            return std::pair<size_t, int64_t>{h, static_cast<int64_t>(row) - s[h] - 1};
        };
        auto same = [&](int oldRow, int newRow) {
            auto [oh, ol] = rowAt(oldStarts, oldRow);
            auto [nh, nl] = rowAt(starts, newRow);
            return sameRow(oldFile->hunks[oh], ol, file->hunks[nh], nl);
        };
        int head = 0;
        while (head < before && head < total && same(head, head))
            ++head;
        int tail = 0;
        // The tail may only use rows the head has not taken. If 4 old rows all match the start of
        // 6 new ones, head is 4 and tail stays 0, so no row is counted twice.
        while (tail < before - head && tail < total - head && same(before - 1 - tail, total - 1 - tail))
            ++tail;
        // Example: 10 old rows and 12 new ones with head 3 and tail 5 leave middles of 2 and 4.
        // Rows 5 to 6 are inserted, and rows 3 to 4 are reported as changed.
        int oldMiddle = before - head - tail, newMiddle = total - head - tail;
        int common = std::min(oldMiddle, newMiddle);
        if (newMiddle > oldMiddle) {
            beginInsertRows({}, head + oldMiddle, head + newMiddle - 1);
            install();
            endInsertRows();
        } else if (oldMiddle > newMiddle) {
            beginRemoveRows({}, head + newMiddle, head + oldMiddle - 1);
            install();
            endRemoveRows();
        } else {
            // Same number of rows, so no insert or remove is announced. The install is needed even
            // if every row matched, because file_ must move on to the new list.
            install();
        }
        // Sent after install, so that a view reading back gets the new content. `common` is at
        // most the new middle, which keeps both indexes inside the new rows.
        if (common > 0) Q_EMIT dataChanged(index(head), index(head + common - 1));
    }
    if (rows_ != before) Q_EMIT countChanged();
    if (widest != widest_) {
        widest_ = widest;
        Q_EMIT widestColumnsChanged();
    }
}

// ---- DiffDocument

DiffDocument::DiffDocument(QObject* parent)
    : QObject(parent), files_(std::make_shared<const std::vector<FileDiff>>()),
      fileRows_(new KeyedListModel<DiffFileRow>(
          [](const DiffFileRow& r) { return r.id; },
          {{"fileId", [](const DiffFileRow& r) { return QVariant(r.id); }},
           {"letter", [](const DiffFileRow& r) { return QVariant(r.letter); }},
           {"changeWord", [](const DiffFileRow& r) { return QVariant(r.changeWord); }},
           {"displayPath", [](const DiffFileRow& r) { return QVariant(r.displayPath); }},
           {"binary", [](const DiffFileRow& r) { return QVariant(r.binary); }},
           {"additions", [](const DiffFileRow& r) { return QVariant(r.additions); }},
           {"deletions", [](const DiffFileRow& r) { return QVariant(r.deletions); }}},
          this)),
      lines_(new DiffLineModel(this)),
      worker_([](std::function<void()> job) {
          startViewWork(*QThreadPool::globalInstance(), "diff parse", std::move(job));
      }),
      anchor_(MainAnchor::make(this)) {
    fileRows_->setRolesFollowItems(true);
}

// Posted results hold a bare pointer to this document, so the anchor is cleared before any member
// is destroyed.
DiffDocument::~DiffDocument() { anchor_->clear(); }

void DiffDocument::setFiles(std::vector<FileDiff> files, bool fresh) {
    // A new generation makes a parse still running fail its check when it reports back.
    ++generation_;
    setPending(0);
    apply(std::move(files), fresh);
}

void DiffDocument::setRawDiff(QString text) {
    // Incremented before use, so the first generation is 1 and never the 0 that means nothing
    // pending. The files already shown stay until the new ones arrive.
    auto generation = ++generation_;
    setPending(generation);
    worker_([anchor = anchor_, self = this, generation, text = std::move(text)] {
        // Kept in a named variable because the string_view given to the parser only borrows these
        // bytes.
        auto bytes = text.toUtf8();
        auto files = std::make_shared<std::vector<FileDiff>>(
            DiffParser::parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
        // Runs only while the document lives (the anchor is cleared as it goes).
        anchor->post([self, generation, files] {
            // If generation 4 finishes after 5 was started, it returns here without touching
            // pending_, so loading stays true until 5 arrives. generation_ is read in this
            // callback and not on the worker's thread.
            if (generation != self->generation_) return;
            self->setPending(0);
            // The list sits behind a shared pointer so it can be moved out here instead of copied.
            self->apply(std::move(*files), false);
        });
    });
}

// empty depends on loading as well as on the files, so both are sampled before the change and each
// signal goes out only if its value really changed.
void DiffDocument::setPending(uint64_t pending) {
    bool wasLoading = loading(), wasEmpty = empty();
    pending_ = pending;
    if (loading() != wasLoading) Q_EMIT loadingChanged();
    if (empty() != wasEmpty) Q_EMIT emptyChanged();
}

// Everything a new set of files changes passes through here. The order matters: ids are made
// unique, then files and rows are replaced, and only then does updateShown look the selection up
// in them.
void DiffDocument::apply(std::vector<FileDiff> files, bool fresh) {
    bool wasEmpty = empty();
    qint64 added = 0, removed = 0;
    std::vector<DiffFileRow> rows;
    rows.reserve(files.size());
    for (const auto& f : files)
        rows.push_back(diffFileRow(f));
    // Each row must be reachable by its key, also the second entry of one path (whose
    // key is not taken by another path either).
    QSet<QString> taken;
    for (const auto& r : rows)
        taken.insert(r.id);
    QHash<QString, int> seen;
    // The first holder of an id keeps it; later ones try #2, #3 and so on until one is free. For
    // a, a, "a#2" the second entry finds "a#2" taken by a real path and becomes "a#3".
    for (auto& r : rows) {
        if (++seen[r.id] == 1) continue;
        auto base = r.id;
        for (int n = seen[base]; taken.contains(r.id); ++n)
            r.id = base + QStringLiteral("#%1").arg(n);
        taken.insert(r.id);
    }
    for (const auto& r : rows) {
        added += r.additions;
        removed += r.deletions;
    }
    // A new list replaces the old one instead of altering it. The line model still owns the old
    // list and can be read until updateShown hands it the new one.
    files_ = std::make_shared<const std::vector<FileDiff>>(std::move(files));
    additions_ = added;
    deletions_ = removed;
    fileRows_->setItems(std::move(rows));
    Q_EMIT filesChanged();
    if (empty() != wasEmpty) Q_EMIT emptyChanged();
    updateShown(fresh);
}

// Falls back to the first file while the selection is not in the list. selection_ itself is left
// alone, so the chosen file is shown again if a later diff contains it.
void DiffDocument::updateShown(bool forceFresh) {
    int shown = files_->empty() ? -1 : 0;
    if (selection_) {
        const auto& rows = fileRows_->items();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == *selection_) {
                shown = static_cast<int>(i);
                break;
            }
    }
    QString id = shown >= 0 ? fileRows_->items()[static_cast<size_t>(shown)].id : QString();
    // The same id as before means a new version of the same file, whose rows are updated in place
    // so the view keeps its position.
    bool fresh = forceFresh || shown_ < 0 || id != shownId_;
    shown_ = shown;
    shownId_ = id;
    lines_->show(files_, shown >= 0 ? &(*files_)[static_cast<size_t>(shown)] : nullptr, fresh);
    // Sent even when the id is unchanged, because the counts, change kind or placeholder of that
    // file may differ now.
    Q_EMIT shownChanged();
    if (fresh) Q_EMIT freshFile();
}

void DiffDocument::select(const QString& fileId) {
    // Before the first choice selection_ holds no value and equals no id, so the first call goes
    // through. An id not in the list is remembered too.
    if (selection_ == fileId) return;
    selection_ = fileId;
    Q_EMIT selectionChanged();
    updateShown();
}

// The file really on show, which differs from selection() while the chosen one is not in the list.
QString DiffDocument::selectedFile() const { return shownId_; }

QVariantMap DiffDocument::selectedRow() const {
    if (shown_ < 0) return {};
    return fileRows_->get(shown_);
}

QString DiffDocument::selectedChange() const {
    return shown_ < 0 ? QString() : changeName((*files_)[static_cast<size_t>(shown_)].change);
}

// The symbol, title and message test binary before missing hunks, in the same order, so that the
// three agree. A change to one needs the same change in the others.
QString DiffDocument::placeholderSymbol() const {
    if (shown_ < 0) return {};
    const auto& f = (*files_)[static_cast<size_t>(shown_)];
    if (f.isBinary) return QStringLiteral("doc.zipper");
    if (f.hunks.empty()) return QStringLiteral("doc");
    return {};
}

QString DiffDocument::placeholderTitle() const {
    if (shown_ < 0) return {};
    const auto& f = (*files_)[static_cast<size_t>(shown_)];
    if (f.isBinary) return QStringLiteral("Binary file");
    if (f.hunks.empty()) return QStringLiteral("No content changes");
    return {};
}

QString DiffDocument::placeholderMessage() const {
    if (shown_ < 0) return {};
    const auto& f = (*files_)[static_cast<size_t>(shown_)];
    if (f.isBinary) return QStringLiteral("Binary changes can't be shown as a diff.");
    if (f.hunks.empty())
        return f.change == FileDiff::Change::renamed ? QStringLiteral("This file was renamed without edits.")
                                                     : QStringLiteral("Only file metadata changed.");
    return {};
}

// Adds up capacities, not sizes, because reserved memory is held too. Short strings stored inline
// add nothing beyond their record, which the vector's capacity already covers.
size_t DiffDocument::bytesHeld() const {
    size_t n = sizeof(*this) + files_->capacity() * sizeof(FileDiff);
    for (const auto& f : *files_) {
        n += f.oldPath ? heapOf(*f.oldPath) : 0;
        n += f.newPath ? heapOf(*f.newPath) : 0;
        n += f.hunks.capacity() * sizeof(DiffHunk);
        for (const auto& h : f.hunks) {
            n += heapOf(h.header) + h.lines.capacity() * sizeof(DiffLine);
            for (const auto& l : h.lines)
                n += heapOf(l.text);
        }
    }
    // The letter and the change word come from string literals in static data, so only the id and
    // the path are counted.
    for (const auto& r : fileRows_->items())
        n += sizeof(r) + static_cast<size_t>(r.id.capacity() + r.displayPath.capacity()) * sizeof(QChar);
    return n;
}

} // namespace didid
