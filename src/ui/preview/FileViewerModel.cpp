/*
 * Loads one file or folder for preview and keeps it current. setPath clears the old state and
 * starts reload, which reads, indexes and tints on the preview pool; applyResult stores the
 * outcome and scheduleCheck arms the next look at the disk. check compares stamps and goes back to
 * reload or to waiting, so the work for a path forms one chain. Callbacks carry the generation
 * they were started under and are dropped once the path has changed. The footer and the quiet
 * state are worked out by plain functions from a snapshot of facts.
 */
#include "ui/preview/FileViewerModel.h"

#include "ui/bridge/InterfaceJob.h"

#include "ui/app/AppModel.h"
#include "ui/app/PageContext.h"
#include "ui/model/Ports.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/platform/DesktopActions.h"
#include "ui/preview/PreviewImageItem.h"
#include "ui/preview/PreviewPool.h"
#include "ui/views/ViewValues.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>

namespace didid {

using namespace std::chrono_literals;

namespace {

// Markdown is rendered up to this many UTF-8 bytes; longer shows as source.
constexpr qint64 markdownRenderLimit = 399999;
const QString separator = QStringLiteral(" \u00B7 ");

KeyedListModel<FolderEntry>* folderEntryList(QObject* parent) {
    using E = FolderEntry;
    using Role = KeyedListModel<E>::Role;
    auto* list = new KeyedListModel<E>(
        [](const E& e) { return e.path; },
        std::vector<Role>{
            {"path", [](const E& e) { return QVariant(e.path); }},
            {"name", [](const E& e) { return QVariant(e.name); }},
            {"isDir", [](const E& e) { return QVariant(e.isDir); }},
            {"sizeText", [](const E& e) { return QVariant(e.isDir ? QString() : byteCountText(e.size)); }},
            {"symbol", [](const E& e) { return QVariant(FileKind::forPath(e.path, e.isDir).symbol); }},
            {"tint",
             [](const E& e) {
                 auto k = FileKind::forPath(e.path, e.isDir);
                 return QVariant(QColor::fromRgbF(float(k.r), float(k.g), float(k.b)));
             }},
        },
        parent);
    list->setRolesFollowItems(true);
    return list;
}

QString languageFor(PreviewKind kind, const QString& extension) {
    // Markdown goes by its kind, whatever the extension; "md" is a prose key, so its source is
    // shown without tint.
    return kind == PreviewKind::markdown ? QStringLiteral("md") : extension;
}

} // namespace

namespace FileViewerText {

// With home "/home/al", "/home/al/x" becomes "~/x" and "/home/al" becomes "~". A home of "/" is
// left out, or "/etc" would read "~etc".
QString shortPath(const QString& path, const QString& home) {
    // Only a whole leading component: "/home/al" is not the start of "/home/alice".
    if (home.isEmpty() || home == QLatin1String("/") || !path.startsWith(home)) return path;
    if (path.size() > home.size() && path[home.size()] != QLatin1Char('/')) return path;
    return QLatin1Char('~') + path.mid(home.size());
}

QString parentOf(const QString& path) {
    // Trailing slashes go first, so "/a/b/" gives "/a" and not "/a/b". "/a" and "/" both give "/",
    // and a bare name without a slash gives an empty string.
    auto trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
    auto slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QString();
    if (slash == 0) return QStringLiteral("/");
    return trimmed.left(slash);
}

// An empty text counts 0 lines here, while LineIndex gives it one line to draw; for other texts
// the two agree.
int lineCount(QStringView text) {
    int n = static_cast<int>(text.count(QLatin1Char('\n')));
    if (!text.isEmpty() && text.back() != QLatin1Char('\n')) ++n;
    return n;
}

QString footer(const Facts& f) {
    using S = FileContent::State;
    auto size = byteCountText(f.size);
    switch (f.state) {
    case S::folder: {
        auto n = f.entries;
        return n == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(n);
    }
    case S::text: {
        QString label = f.kind == PreviewKind::text
                            ? (f.extension.isEmpty() ? QStringLiteral("Text") : f.extension.toUpper())
                            : PreviewKinds::label(f.kind);
        return label + separator + QString::number(f.lines) + QLatin1Char(' ') +
               (f.lines == 1 ? QStringLiteral("line") : QStringLiteral("lines")) + separator + size;
    }
    case S::image:
        if (f.pixels.width() < 1) return size;
        return QStringLiteral("%1 \u00D7 %2").arg(f.pixels.width()).arg(f.pixels.height()) + separator + size;
    case S::missing: return QStringLiteral("Missing");
    case S::native:
        // The page count arrives through setPdfPages, apart from the load; until then a PDF falls
        // through to its label and size.
        if (f.kind == PreviewKind::pdf && f.pdfPages)
            return QString::number(*f.pdfPages) + QLatin1Char(' ') +
                   (*f.pdfPages == 1 ? QStringLiteral("page") : QStringLiteral("pages")) + separator + size;
        return PreviewKinds::label(f.kind) + separator + size;
    case S::loading:
    case S::binary:
    case S::tooLarge: return PreviewKinds::label(f.kind) + separator + size;
    }
    return {};
}

std::optional<Calm> calm(const Facts& f, const QString& path, const QString& home, const QString& iconSymbol) {
    using S = FileContent::State;
    auto noPreview = [&] {
        QString message = byteCountText(f.size);
        if (!f.extension.isEmpty()) message = f.extension.toUpper() + separator + message;
        return Calm{iconSymbol, QStringLiteral("No preview for this file"), message, path};
    };
    switch (f.state) {
    case S::missing:
        return Calm{QStringLiteral("questionmark.folder"), QStringLiteral("This file isn't here anymore"),
                    shortPath(path, home), QString()};
    case S::tooLarge: return Calm{iconSymbol, QStringLiteral("Too large to preview"), byteCountText(f.size), path};
    case S::binary: return noPreview();
    // Documents and media without a previewer here: their own application shows them.
    case S::native:
        if (f.kind == PreviewKind::pdf || f.kind == PreviewKind::svg) return std::nullopt;
        return noPreview();
    case S::folder:
        if (f.entries == 0) return Calm{QStringLiteral("folder"), QStringLiteral("Empty folder"), QString(), QString()};
        return std::nullopt;
    case S::loading:
    case S::text:
    case S::image: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace FileViewerText

struct FileViewerModel::Result {
    int generation = 0;
    FileStamp stamp;
    PreviewKind kind = PreviewKind::text;
    FileContent content;
    std::shared_ptr<const CodeText> code;
    qint64 utf8Bytes = 0;
    int lines = 0;
};

FileViewerModel::FileViewerModel(QObject* parent)
    : QObject(parent), anchor_(MainAnchor::make(this)), home_(QDir::homePath()), entries_(folderEntryList(this)) {}

// A pool job can outlast the model and its handler captures this, so the anchor those handlers are
// delivered through is cleared first.
FileViewerModel::~FileViewerModel() { anchor_->clear(); }

// Timers set by a test win, then the application's, then a set of our own, made on first need and
// kept. The application is looked up again on each call.
UiTimers& FileViewerModel::timers() {
    if (timers_) return *timers_;
    // The application of the engine that made this preview.
    if (auto* app = page_context::of(this)) return app->timers();
    if (!ownTimers_) ownTimers_ = std::make_unique<QtTimers>();
    return *ownTimers_;
}

void FileViewerModel::setPath(const QString& path) {
    if (path == path_) return;
    path_ = path;
    // Makes the callbacks of the earlier path stale. Comparing paths would not do: after a switch
    // from A to B and back to A, an old timer would match again and two check chains would run.
    ++generation_;
    // A load of the old path may still be running; without this reset reload() would return at
    // once and the new path would not be read.
    loading_ = false;
    mode_ = 0;
    content_ = {};
    stamp_.reset();
    code_.reset();
    pdfPages_.reset();
    kind_ = PreviewKind::text;
    kindKnown_ = false;
    entries_->setItems({});
    // Must follow the resets above, since facts() reads those fields; the signals come last, so
    // that handlers find the whole new state.
    refreshCalm();
    Q_EMIT pathChanged();
    Q_EMIT modeChanged();
    Q_EMIT viewChanged();
    if (!path_.isEmpty()) reload();
    else Q_EMIT loadingChanged();
}

void FileViewerModel::setMode(int mode) {
    if (mode == mode_) return;
    mode_ = mode;
    Q_EMIT modeChanged();
    Q_EMIT viewChanged();
}

void FileViewerModel::setPdfPages(int pages) {
    std::optional<int> next = pages < 0 ? std::nullopt : std::optional<int>(pages);
    if (next == pdfPages_) return;
    pdfPages_ = next;
    Q_EMIT viewChanged();
}

void FileViewerModel::reload() {
    if (loading_) return;
    loading_ = true;
    Q_EMIT loadingChanged();
    // The first function runs on the pool, so it takes copies of the path and generation and
    // leaves the model's fields alone.
    startViewWork<Result>(
        previewPool(), "preview load",
        [path = path_, generation = generation_] {
            Result r;
            r.generation = generation;
            // The stamp before the read: a change landing during the load is seen next time.
            r.stamp = FileStamp::of(path);
            r.kind = PreviewKinds::of(path);
            r.content = FileLoader::load(path, r.kind);
            if (r.content.state == FileContent::State::text) {
                // The Markdown limit is in UTF-8 bytes, while the string's own size counts UTF-16
                // units: "é" is one unit and two bytes.
                r.utf8Bytes = r.content.text.toUtf8().size();
                r.lines = FileViewerText::lineCount(r.content.text);
                r.code = std::make_shared<const CodeText>(
                    CodeText::make(r.content.text, languageFor(r.kind, PreviewKinds::extension(path))));
            }
            return r;
        },
        onAnchor<Result>(anchor_, [this, generation = generation_](std::optional<Result> r, std::exception_ptr failure) {
            if (r) return applyResult(std::move(*r));
            // Nothing was read: the load ends, and the next check tries again.
            bestEffortFailed("preview load", describeException(failure));
            // loading_ may by now belong to the load of a newer path, so a stale failure must not
            // clear it.
            if (generation != generation_) return;
            loading_ = false;
            Q_EMIT loadingChanged();
            scheduleCheck();
        }));
}

void FileViewerModel::applyResult(Result r) {
    if (r.generation != generation_) return;
    loading_ = false;
    stamp_ = r.stamp;
    kind_ = r.kind;
    kindKnown_ = true;
    content_ = std::move(r.content);
    code_ = std::move(r.code);
    utf8Bytes_ = r.utf8Bytes;
    lines_ = r.lines;
    entries_->setItems(content_.entries);
    // Counts applied loads across paths, so it differs after a reload in place even when the path
    // and state are the same.
    ++version_;
    refreshCalm();
    Q_EMIT viewChanged();
    Q_EMIT loadingChanged();
    Q_EMIT loaded();
    scheduleCheck();
}

void FileViewerModel::scheduleCheck() {
    // Armed anew when a check or load ends, so slow storage delays the next look rather than
    // piling up checks.
    timers().after(1000ms, this, [this, generation = generation_] {
        if (generation == generation_) check();
    });
}

void FileViewerModel::check() {
    // A stalled mount must not hold the window: the stamp is taken off the main thread too.
    startViewWork<FileStamp>(
        previewPool(), "preview check", [path = path_] { return FileStamp::of(path); },
        onAnchor<FileStamp>(anchor_, [this, generation = generation_](std::optional<FileStamp> stamp, std::exception_ptr) {
            if (generation != generation_) return;
            // No stamp_ means no load of this path has succeeded yet, so any stamp leads to a new
            // try. A check that failed changes nothing and waits for the next turn.
            if (stamp && (!stamp_ || *stamp != *stamp_))
                reload();
            else
                scheduleCheck();
        }));
}

FileViewerText::Facts FileViewerModel::facts() const {
    FileViewerText::Facts f;
    f.state = content_.state;
    f.kind = kind_;
    f.extension = PreviewKinds::extension(path_);
    f.size = stamp_ ? stamp_->size : 0;
    f.lines = lines_;
    f.pixels = content_.imagePixels;
    f.entries = static_cast<int>(content_.entries.size());
    f.pdfPages = pdfPages_;
    return f;
}

// Has to run after the facts or the path change. setHome does not call it, so a home set later
// reaches the message at the next refresh.
void FileViewerModel::refreshCalm() { calm_ = FileViewerText::calm(facts(), path_, home_, iconSymbol()); }

QString FileViewerModel::show() const {
    using S = FileContent::State;
    // Coming first, this settles the missing, binary and too large states, empty folders, and
    // native kinds other than PDF and SVG.
    if (calm_) return QStringLiteral("calm");
    switch (content_.state) {
    case S::loading: return QStringLiteral("none");
    case S::native:
        return kind_ == PreviewKind::pdf ? QStringLiteral("pdf") : QStringLiteral("web");
    case S::folder: return QStringLiteral("folder");
    case S::image: return QStringLiteral("image");
    case S::text:
        // Markdown over the limit goes to the code view even in mode 0; HTML has no such limit.
        if (kind_ == PreviewKind::markdown && mode_ == 0 && utf8Bytes_ <= markdownRenderLimit)
            return QStringLiteral("markdown");
        if (kind_ == PreviewKind::html && mode_ == 0) return QStringLiteral("web");
        return QStringLiteral("code");
    default: return QStringLiteral("calm");
    }
}

bool FileViewerModel::hasSourceToggle() const {
    return (kind_ == PreviewKind::markdown || kind_ == PreviewKind::html) && content_.state == FileContent::State::text;
}

QString FileViewerModel::title() const {
    // A path that ends in a slash, such as "/", has an empty file name and is shown whole.
    auto name = QFileInfo(path_).fileName();
    return name.isEmpty() ? path_ : name;
}

QString FileViewerModel::parentPath() const { return FileViewerText::parentOf(path_); }
QString FileViewerModel::subtitle() const { return FileViewerText::shortPath(parentPath(), home_); }
// A folder is known once the load found it one.
QString FileViewerModel::iconSymbol() const {
    return FileKind::forPath(path_, kindKnown_ && kind_ == PreviewKind::folder).symbol;
}
QColor FileViewerModel::iconColor() const {
    auto k = FileKind::forPath(path_, kindKnown_ && kind_ == PreviewKind::folder);
    return QColor::fromRgbF(float(k.r), float(k.g), float(k.b));
}
QUrl FileViewerModel::fileUrl() const { return path_.isEmpty() ? QUrl() : QUrl::fromLocalFile(path_); }
QString FileViewerModel::footerText() const { return kindKnown_ ? FileViewerText::footer(facts()) : QString(); }
// Handles compare by pointer, so a reload gives a different one even for the same text. The
// pointer is null unless the content is text.
QVariant FileViewerModel::code() const { return QVariant::fromValue(CodeHandle{code_}); }
QString FileViewerModel::language() const { return languageFor(kind_, PreviewKinds::extension(path_)); }

bool FileViewerModel::wrap() const {
    static const QStringList prose{"txt", "log", "csv", "tsv", ""};
    return kind_ == PreviewKind::markdown || prose.contains(PreviewKinds::extension(path_));
}

QSizeF FileViewerModel::fitImage(double width, double height) const {
    // The qualifier is needed: inside the class the plain name finds this member, which takes two
    // doubles.
    return didid::fitImage(QSizeF(width, height), QSizeF(imageWidth(), imageHeight()));
}

// Null when neither a test nor an application supplies one; openDefault and reveal then do
// nothing, while copyPath needs no runtime.
Runtime* FileViewerModel::runtime() {
    if (runtime_) return runtime_;
    auto* app = page_context::of(this);
    return app ? &app->runtime() : nullptr;
}

void FileViewerModel::openDefault(const QString& path) {
    if (Runtime* r = runtime()) DesktopActions::shared().openFile(*r, path);
}
void FileViewerModel::reveal(const QString& path) {
    if (Runtime* r = runtime()) DesktopActions::shared().reveal(*r, path);
}
void FileViewerModel::copyPath(const QString& path) { DesktopActions::shared().copyText(path); }

} // namespace didid
