/*
 * Turns dropped or pasted content into files for the composer and copies them to their folder at
 * sending. A paste is first sorted into local files, text or an image; an image is then written
 * under a name made from the time. Copying either returns the stored paths of each source or
 * undoes its copies and rethrows.
 */
#include "ui/model/AttachmentImport.h"

#include "core/files/AttachmentStore.h"
#include "core/runtime/ThreadRole.h"

#include <QImage>
#include <QMimeData>
#include <QString>

#include <system_error>

namespace didid::AttachmentImport {

namespace fs = std::filesystem;

std::vector<fs::path> localFiles(const QList<QUrl>& urls) {
    std::vector<fs::path> out;
    for (const auto& url : urls)
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) out.emplace_back(url.toLocalFile().toStdString());
    return out;
}

std::string pastedImageName(const QDateTime& at) {
    return "Pasted image " + at.toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")).toStdString() + ".png";
}

std::optional<fs::path> savePastedImage(const QImage& image, const fs::path& folder, const QDateTime& at) {
    checkMayBlock("pasted image write");
    if (image.isNull()) return std::nullopt;
    auto name = pastedImageName(at);
    auto stem = name.substr(0, name.size() - 4);
    fs::path target = folder / name;
    std::error_code ec;
    // Tries "X.png", "X 2.png" up to "X 1000.png", then gives up. The `|| ec` enters the body when
    // the check itself fails, so an unreadable folder ends the search instead of passing for a
    // free name.
    for (int n = 2; fs::exists(target, ec) || ec; ++n) {
        if (ec || n > 1000) return std::nullopt;
        target = folder / (stem + " " + std::to_string(n) + ".png");
    }
    if (!image.save(QString::fromStdString(target.string()), "PNG")) return std::nullopt;
    return target;
}

PasteContent pasteContent(const QMimeData* data) {
    PasteContent out;
    if (!data) return out;
    if (data->hasUrls()) out.files = localFiles(data->urls());
    // Text wins over an image: content copied with both forms is left to the text field.
    if (!out.files.empty() || data->hasText()) return out;
    out.image = data->hasImage();
    return out;
}

std::vector<std::string> copyAll(const std::vector<fs::path>& sources, const fs::path& target) {
    checkMayBlock("attachment import");
    std::vector<std::string> stored;
    for (const auto& source : sources) {
        // One at a time, so the copies made before a failure are known and can go; the
        // failing copy removes what it made itself, and nothing else in the folder is touched.
        try {
            auto one = AttachmentStore::importFiles({source}, target);
            stored.insert(stored.end(), one.begin(), one.end());
        } catch (...) {
            discard(stored);
            throw;
        }
    }
    return stored;
}

void discard(const std::vector<std::string>& stored) {
    for (const auto& path : stored) {
        // The error code keeps remove_all from throwing, so one failed removal doesn't stop the
        // others or replace copyAll's error.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
}

} // namespace didid::AttachmentImport
