// The module that brings in QtPdf (see pdf/PdfModule.h).

#include "pdf/PdfModule.h"

#include <QPdfDocument>

#include <memory>

namespace {

// Holds one QPdfDocument and forwards the page calls to it.
class QtPdfFile final : public didid::PdfFile {
public:
    int pageCount() const override { return doc_.pageCount(); }
    QSizeF pageSize(int page) const override { return doc_.pagePointSize(page); }
    QImage render(int page, QSize size) override { return doc_.render(page, size); }

    QPdfDocument doc_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) didid::PdfFile* didid_pdf_open(const QString& path) {
    auto file = std::make_unique<QtPdfFile>();
    // A load that fails for whatever reason gives null, and the unique_ptr frees the object on
    // that path. Only a loaded file is released, and the caller must then delete it.
    if (file->doc_.load(path) != QPdfDocument::Error::None) return nullptr;
    return file.release();
}
