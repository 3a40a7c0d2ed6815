#pragma once

// A PDF file for the preview: opened and measured off the main thread, each page drawn
// off the main thread at the size it is shown. Reading the same file again (a raised
// `version`) keeps the page the reader was on, or the last page when the document got
// shorter. Main thread only.

#include "ui/bridge/MainAnchor.h"

#include <QImage>
#include <QObject>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace didid {

struct PdfFacts {
    // Absent when the file is no PDF; as many as the file says it has.
    std::optional<int> pages;
    // Of the pages shown: at most PdfPages::shownPages.
    std::vector<QSizeF> sizes;
};

namespace PdfPages {
// The most pages measured and shown: a file of a few hundred bytes can claim a million.
inline constexpr int shownPages = 500;
// Blocking; any thread.
PdfFacts read(const QString& path);
// The page drawn `width` pixels wide; null when it cannot be. Blocking; any thread.
QImage render(const QString& path, int page, int width);
// QtPdf is reached through a module (pdf/PdfModule.h) at this path: lib/didid/ beside the
// program's folder (bin/ when installed; app/, tests/ and bench/ in the build).
QString modulePath();
// As above, with the module at `module`, opened once per path; when it cannot be opened,
// every file reads as no PDF and no page is drawn.
PdfFacts read(const QString& path, const QString& module);
QImage render(const QString& path, int page, int width, const QString& module);
} // namespace PdfPages

class PreviewPdfDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY inputChanged)
    Q_PROPERTY(int version READ version WRITE setVersion NOTIFY inputChanged)
    // The page on view, told by the view.
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged)
    // -1 until known, and when the file is no PDF.
    Q_PROPERTY(int pageCount READ pageCount NOTIFY opened)
    // The pages listed: the first ones, up to PdfPages::shownPages.
    Q_PROPERTY(int shownPages READ shownPages NOTIFY opened)

public:
    explicit PreviewPdfDocument(QObject* parent = nullptr);
    ~PreviewPdfDocument() override;

    QString path() const { return path_; }
    void setPath(const QString& path);
    int version() const { return version_; }
    void setVersion(int version);
    int currentPage() const { return currentPage_; }
    void setCurrentPage(int page);
    int pageCount() const { return facts_.pages.value_or(-1); }
    int shownPages() const { return static_cast<int>(facts_.sizes.size()); }
    // A shown page's size in points; empty for any other index.
    Q_INVOKABLE QSizeF pageSize(int index) const;

Q_SIGNALS:
    void inputChanged();
    void currentPageChanged();
    // The document was (re)opened; the view shows `page` (0 for a first opening).
    void opened(int page);

private:
    void open();

    std::shared_ptr<MainAnchor> anchor_;
    QString path_;
    int version_ = -1;
    // What was last opened.
    QString openedPath_;
    int openedVersion_ = -1;
    int generation_ = 0;
    int currentPage_ = 0;
    PdfFacts facts_;
};

// One page, drawn off the main thread at the item's width.
class PreviewPdfPage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY inputChanged)
    Q_PROPERTY(int version READ version WRITE setVersion NOTIFY inputChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY inputChanged)
    Q_PROPERTY(bool rendered READ rendered NOTIFY renderedChanged)

public:
    explicit PreviewPdfPage(QQuickItem* parent = nullptr);
    ~PreviewPdfPage() override;

    QString path() const { return path_; }
    void setPath(const QString& path);
    int version() const { return version_; }
    void setVersion(int version);
    int page() const { return page_; }
    void setPage(int page);
    bool rendered() const { return !image_.isNull(); }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void inputChanged();
    void renderedChanged();

protected:
    void geometryChange(const QRectF& next, const QRectF& old) override;

private:
    void request();

    std::shared_ptr<MainAnchor> anchor_;
    QString path_;
    int version_ = 0;
    int page_ = 0;
    int generation_ = 0;
    bool pending_ = false;
    QImage image_;
};

} // namespace didid
