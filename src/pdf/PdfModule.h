#pragma once

// QtPdf lives in a module of its own (libdidid_pdf.so), opened the first time a preview reads
// or draws a PDF, so that starting the application does not load QtPdf and the libraries it
// needs. Only Qt types cross, so the module carries none of our libraries.

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace didid {

// One opened PDF file; used on one thread at a time.
class PdfFile {
public:
    virtual ~PdfFile() = default;
    virtual int pageCount() const = 0;
    // In points.
    virtual QSizeF pageSize(int page) const = 0;
    virtual QImage render(int page, QSize size) = 0;
};

// The module's one entry point, by this name: the file opened, owned by the caller, or null
// when it is no PDF. Any thread.
using PdfOpenEntry = PdfFile* (*)(const QString& path);
inline constexpr const char* pdfOpenEntryName = "didid_pdf_open";

} // namespace didid
