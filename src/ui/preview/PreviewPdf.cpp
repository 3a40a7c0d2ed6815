/*
 * Measures and draws PDF files on the preview pool, through a module loaded at run time, and hands
 * the results to a document object and to page items. Both work alike: a changed input is
 * announced and starts a job, the job opens the file afresh, and its answer returns through the
 * anchor. Each job raises a generation number, so the answer of an overtaken job is dropped. The
 * document keeps the page count, sizes and current page; a page item keeps just its last picture.
 */
#include "ui/preview/PreviewPdf.h"

#include "ui/bridge/InterfaceJob.h"

#include "pdf/PdfModule.h"
#include "ui/preview/PreviewPool.h"

#include <QFileInfo>
#include <QLibrary>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace didid {

namespace PdfPages {

namespace {

// The module's entry, looked up once per path; null when the module cannot be opened.
PdfOpenEntry pdfEntry(const QString& module) {
    // Never destroyed: a preview thread may still read while the process exits.
    static auto* mutex = new std::mutex;
    static auto* entries = new std::map<QString, PdfOpenEntry>;
    // Held through the loading as well: a second thread waits for the real entry instead of
    // finding the null placeholder.
    std::lock_guard lock(*mutex);
    // A failed lookup stays in the map as null, so a missing module is tried and warned of once
    // per path.
    auto [at, added] = entries->try_emplace(module, nullptr);
    if (!added) return at->second;
    // Never unloaded: the files it opened are closed through its code.
    QLibrary library(module);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    at->second = reinterpret_cast<PdfOpenEntry>(library.resolve(pdfOpenEntryName));
    if (!at->second) qWarning("Couldn't open the PDF module: %s", qPrintable(library.errorString()));
    return at->second;
}

std::unique_ptr<PdfFile> openPdf(const QString& path, const QString& module) {
    auto entry = pdfEntry(module);
    return std::unique_ptr<PdfFile>(entry ? entry(path) : nullptr);
}

} // namespace

QString modulePath() {
    // The executable's folder read from /proc: QCoreApplication::applicationDirPath()
    // fills its cache unguarded, and this runs on the preview threads.
    static const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
                                QStringLiteral("/../lib/didid/libdidid_pdf.so");
    return path;
}

PdfFacts read(const QString& path) { return read(path, modulePath()); }

QImage render(const QString& path, int page, int width) { return render(path, page, width, modulePath()); }

PdfFacts read(const QString& path, const QString& module) {
    PdfFacts facts;
    auto doc = openPdf(path, module);
    if (!doc) return facts;
    facts.pages = doc->pageCount();
    // A file claiming 1000000 pages keeps that number in `pages`, but only 500 sizes are measured.
    int shown = std::clamp(doc->pageCount(), 0, shownPages);
    facts.sizes.reserve(static_cast<size_t>(shown));
    for (int i = 0; i < shown; ++i) facts.sizes.push_back(doc->pageSize(i));
    return facts;
}

QImage render(const QString& path, int page, int width, const QString& module) {
    auto doc = openPdf(path, module);
    // The file is opened again for each drawing, so the page is checked against the count it has
    // now, not the one read() found.
    if (!doc || page < 0 || page >= std::min(doc->pageCount(), shownPages) || width <= 0) return {};
    auto points = doc->pageSize(page);
    if (points.width() <= 0) return {};
    // Bounded: a page with absurd proportions is not drawn huge.
    int w = std::min(width, 4096);
    // A page of 612 × 792 points drawn 800 wide becomes 1035 high; the lower bound keeps a very
    // flat page from a height of zero.
    int h = std::clamp(static_cast<int>(points.height() / points.width() * w), 1, 8192);
    return doc->render(page, QSize(w, h));
}

} // namespace PdfPages

PreviewPdfDocument::PreviewPdfDocument(QObject* parent) : QObject(parent), anchor_(MainAnchor::make(this)) {}
PreviewPdfDocument::~PreviewPdfDocument() { anchor_->clear(); }

void PreviewPdfDocument::setPath(const QString& path) {
    if (path == path_) return;
    path_ = path;
    Q_EMIT inputChanged();
    open();
}

void PreviewPdfDocument::setVersion(int version) {
    if (version == version_) return;
    version_ = version;
    Q_EMIT inputChanged();
    open();
}

void PreviewPdfDocument::setCurrentPage(int page) {
    if (page == currentPage_) return;
    currentPage_ = page;
    Q_EMIT currentPageChanged();
}

QSizeF PreviewPdfDocument::pageSize(int index) const {
    if (index < 0 || index >= shownPages()) return {};
    return facts_.sizes[static_cast<size_t>(index)];
}

void PreviewPdfDocument::open() {
    // The version starts at -1, so nothing is read until both inputs are set, in whichever order
    // they come.
    if (path_.isEmpty() || version_ < 0) return;
    if (path_ == openedPath_ && version_ == openedVersion_) return;
    // The same file read again keeps its page; another file starts at the top.
    std::optional<int> keep = path_ == openedPath_ ? std::optional<int>(currentPage_) : std::nullopt;
    // Noted when the job starts, not when it succeeds: a file that cannot be read is not tried
    // again until an input changes.
    openedPath_ = path_;
    openedVersion_ = version_;
    int generation = ++generation_;
    startViewWork<PdfFacts>(
        previewPool(), "pdf pages", [path = path_] { return PdfPages::read(path); },
        onAnchor<PdfFacts>(anchor_, [this, generation, keep](std::optional<PdfFacts> facts, std::exception_ptr) {
            // If file A started job 1 and file B job 2, a late answer for A ends here and cannot
            // replace B's pages.
            if (generation != generation_) return;
            // A failed job counts as no PDF: the count reads -1 and no pages are listed.
            facts_ = facts.value_or(PdfFacts{});
            int page = 0;
            // Index 9 in a document now 5 pages long becomes 4, its last page.
            if (keep && shownPages() > 0) page = std::min(*keep, shownPages() - 1);
            setCurrentPage(page);
            Q_EMIT opened(page);
        }));
}

PreviewPdfPage::PreviewPdfPage(QQuickItem* parent) : QQuickPaintedItem(parent), anchor_(MainAnchor::make(this)) {}
PreviewPdfPage::~PreviewPdfPage() { anchor_->clear(); }

void PreviewPdfPage::setPath(const QString& path) {
    if (path == path_) return;
    path_ = path;
    Q_EMIT inputChanged();
    request();
}

void PreviewPdfPage::setVersion(int version) {
    if (version == version_) return;
    version_ = version;
    Q_EMIT inputChanged();
    // The version is not passed to render(); a new number only causes the file to be read and
    // drawn again.
    request();
}

void PreviewPdfPage::setPage(int page) {
    if (page == page_) return;
    page_ = page;
    Q_EMIT inputChanged();
    request();
}

void PreviewPdfPage::geometryChange(const QRectF& next, const QRectF& old) {
    QQuickPaintedItem::geometryChange(next, old);
    if (next.size() != old.size()) request();
}

void PreviewPdfPage::request() {
    // An item without a width yet is not drawn; geometryChange() asks again once it has one.
    if (path_.isEmpty() || width() <= 0) return;
    double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Device pixels: an item 400 wide on a screen with ratio 2 is drawn 800 wide.
    int pixels = static_cast<int>(width() * scale);
    int generation = ++generation_;
    startViewWork<QImage>(
        previewPool(), "pdf page", [path = path_, page = page_, pixels] { return PdfPages::render(path, page, pixels); },
        onAnchor<QImage>(anchor_, [this, generation](std::optional<QImage> image, std::exception_ptr) {
            if (generation != generation_) return;
            // Taken before the picture is replaced, so swapping one picture for another emits
            // nothing, while a failed drawing turns `rendered` back to false.
            bool was = rendered();
            image_ = image.value_or(QImage());
            update();
            if (was != rendered()) Q_EMIT renderedChanged();
        }));
}

void PreviewPdfPage::paint(QPainter* painter) {
    if (image_.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // After a resize the old picture is stretched to the new size until the new drawing arrives.
    painter->drawImage(QRectF(0, 0, width(), height()), image_);
}

} // namespace didid
