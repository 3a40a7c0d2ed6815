#pragma once

// What a file preview needs to know of the disk: the kind of preview a path calls for, a
// cheap fingerprint to notice edits, and the loading of a file or folder into one value.
// Loading blocks and runs off the main thread; it reads only regular files and never more
// than it will show, so a link to a device or a pipe cannot hang it or fill the memory.

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace didid {

enum class PreviewKind { folder, markdown, html, pdf, image, svg, quickLook, text };

namespace PreviewKinds {
// Looks at the disk (existence, folder) on every call: off the GUI thread, with the load.
PreviewKind of(const QString& path);
// "folder", "markdown", ... as QML reads it.
QString name(PreviewKind kind);
// "Folder", "Markdown", "HTML", "PDF", "Image", "Document", "Text".
QString label(PreviewKind kind);
// The text after the last dot of the last component, lower-cased; empty when none.
QString extension(const QString& path);
} // namespace PreviewKinds

struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    std::optional<QDateTime> modified;

    static FileStamp of(const QString& path);
    bool operator==(const FileStamp&) const = default;
};

struct FolderEntry {
    QString path;
    QString name;
    bool isDir = false;
    qint64 size = 0;
    std::optional<QDateTime> modified;
    bool operator==(const FolderEntry&) const = default;
};

struct FileContent {
    enum class State { loading, missing, native, binary, tooLarge, folder, text, image };
    State state = State::loading;
    QString text;
    std::vector<FolderEntry> entries;
    // Decoded, perhaps scaled down; `imagePixels` is the picture's own size.
    QImage image;
    QSize imagePixels;
};

QString contentStateName(FileContent::State state);

// The file-style byte count: "Zero KB", "1 byte", "532 bytes", "12 KB", "1.2 MB", "3.45 GB".
QString byteCountText(qint64 bytes);

namespace FileLoader {
// Text above this many bytes is not shown.
inline constexpr qint64 textLimit = 6 * 1024 * 1024;
// A decoded picture may take at most this many megabytes, and its long side is scaled
// down to `imageSide` pixels.
inline constexpr int imageAllocationMB = 256;
inline constexpr int imageSide = 4096;
// A picture file is read whole, up to this size.
inline constexpr qint64 imageFileLimit = qint64(512) * 1024 * 1024;

enum class Read { ok, notRegular, unreadable, tooLarge };
struct Bytes {
    Read result = Read::unreadable;
    QByteArray data;
};
// At most `limit` bytes of a regular file (a link is followed); anything else is refused
// without blocking, a file grown past the limit is `tooLarge`.
Bytes readRegular(const QString& path, qint64 limit);

// The whole file as text, or nothing when it is no readable regular file, holds a zero
// byte in its first 8192 bytes, or is larger than `limit`. Invalid UTF-8 reads as Latin-1.
std::optional<QString> text(const QString& path, qint64 limit = textLimit);

// The folder's items without hidden ones: folders first, then by name as people sort
// (case-insensitive, digits as numbers); empty when it cannot be listed.
std::vector<FolderEntry> folder(const QString& path);

enum class Decode { ok, undecodable, tooLarge };
struct Picture {
    Decode result = Decode::undecodable;
    QImage image;
    QSize pixels;
};
// Decodes a picture under the allocation limit, scaled down to `imageSide`.
Picture image(const QString& path, int allocationMB = imageAllocationMB);

// Everything the viewer shows for the path, looked at now. Blocking.
FileContent load(const QString& path, PreviewKind kind);
} // namespace FileLoader

} // namespace didid
