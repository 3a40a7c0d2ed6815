#pragma once

// The files of the composer's tray: which dropped or pasted addresses are local files, the
// PNG a pasted image becomes, and the copy into the employee's attachments folder at
// sending, which leaves nothing behind when it fails half-way.

#include <QDateTime>
#include <QList>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QImage;
class QMimeData;

namespace didid::AttachmentImport {

// The local files among `urls` (file: addresses), in order; anything else is dropped.
std::vector<std::filesystem::path> localFiles(const QList<QUrl>& urls);

// "Pasted image yyyy-MM-dd 'at' HH.mm.ss.png" for the local time `at`.
std::string pastedImageName(const QDateTime& at);

// Writes `image` as PNG into `folder` under the pasted-image name of `at`, " 2", " 3" …
// before ".png" when that name is taken (an earlier paste of the same second stays as it
// was); nothing when encoding or writing failed.
std::optional<std::filesystem::path> savePastedImage(const QImage& image, const std::filesystem::path& folder,
                                                     const QDateTime& at);

// What a paste holds for the tray: local files first; none when it holds text (the text
// field pastes that); else an image to save. Decided without touching the disk.
struct PasteContent {
    std::vector<std::filesystem::path> files;
    bool image = false;
};
PasteContent pasteContent(const QMimeData* data);

// Copies each source into `target` (AttachmentStore's names); the stored paths in order.
// On a failure the copies already made are removed before the error is thrown.
std::vector<std::string> copyAll(const std::vector<std::filesystem::path>& sources,
                                 const std::filesystem::path& target);

// Removes stored copies (of a message that was not sent); failures are ignored.
void discard(const std::vector<std::string>& stored);

} // namespace didid::AttachmentImport
