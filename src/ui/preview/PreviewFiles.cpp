/*
 * Chooses how a path is to be previewed and loads what that preview needs. PreviewKinds::of()
 * picks a kind from the extension and a look at the disk; FileLoader::load() takes that kind,
 * checks that the path exists, and then decodes text, decodes a picture, lists a folder or leaves
 * the path to a native viewer. Failures come back as states or empty results for the caller to
 * show. File contents are read through readRegular(), which passes on a size limit, and the
 * remaining functions turn kinds, states and sizes into strings.
 */
#include "ui/preview/PreviewFiles.h"

#include "core/files/RegularFile.h"

#include <QBuffer>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QStringDecoder>

#include <algorithm>

namespace didid {

namespace {

// Directories with these extensions are treated as documents: a directory named report.pages is
// not a folder to of() but goes on to the kind table and comes out as quickLook.
const QStringList& packageExtensions() {
    static const QStringList list{"app", "bundle", "framework", "key", "pages", "numbers", "rtfd"};
    return list;
}

struct KindList {
    PreviewKind kind;
    QStringList extensions;
};

// The first list holding the extension wins. Entries must be lower case, because extension()
// lowers what it returns and the lookup is exact.
const std::vector<KindList>& kindLists() {
    static const std::vector<KindList> lists{
        {PreviewKind::markdown, {"md", "markdown", "mdown", "mkd", "mdx"}},
        {PreviewKind::html, {"html", "htm", "xhtml"}},
        {PreviewKind::pdf, {"pdf"}},
        {PreviewKind::image,
         {"png", "jpg", "jpeg", "gif", "heic", "heif", "webp", "tiff", "tif", "bmp", "ico", "icns"}},
        {PreviewKind::svg, {"svg"}},
        {PreviewKind::quickLook,
         {"doc", "docx", "xls", "xlsx", "ppt", "pptx", "key", "pages", "numbers", "rtf", "rtfd", "mov", "mp4",
          "m4v", "webm", "mp3", "wav", "m4a", "aiff", "aac", "usdz", "app"}},
    };
    return lists;
}

// An invalid date becomes an empty optional, so a date that is present can be used without a
// further check.
std::optional<QDateTime> dateOf(const QDateTime& d) {
    if (!d.isValid()) return std::nullopt;
    return d;
}

} // namespace

namespace PreviewKinds {

QString extension(const QString& path) {
    // The directory part is cut off first, so a dot in it does not count: "/a.b/README" has no
    // extension. Only the last dot matters: "x.tar.gz" gives "gz" and ".profile" gives "profile".
    auto name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    auto dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

PreviewKind of(const QString& path) {
    auto ext = extension(path);
    QFileInfo info(path);
    // A missing path is not a folder; its kind then rests on the extension alone.
    if (info.exists() && info.isDir() && !packageExtensions().contains(ext)) return PreviewKind::folder;
    for (const auto& list : kindLists())
        if (list.extensions.contains(ext)) return list.kind;
    // An unlisted extension counts as text here; load() looks at the bytes later and may still
    // call the file binary.
    return PreviewKind::text;
}

QString name(PreviewKind kind) {
    switch (kind) {
    case PreviewKind::folder: return QStringLiteral("folder");
    case PreviewKind::markdown: return QStringLiteral("markdown");
    case PreviewKind::html: return QStringLiteral("html");
    case PreviewKind::pdf: return QStringLiteral("pdf");
    case PreviewKind::image: return QStringLiteral("image");
    case PreviewKind::svg: return QStringLiteral("svg");
    case PreviewKind::quickLook: return QStringLiteral("quickLook");
    case PreviewKind::text: return QStringLiteral("text");
    }
    return {};
}

// Image and svg share a label, so unlike name() this cannot be turned back into a kind.
QString label(PreviewKind kind) {
    switch (kind) {
    case PreviewKind::folder: return QStringLiteral("Folder");
    case PreviewKind::markdown: return QStringLiteral("Markdown");
    case PreviewKind::html: return QStringLiteral("HTML");
    case PreviewKind::pdf: return QStringLiteral("PDF");
    case PreviewKind::image:
    case PreviewKind::svg: return QStringLiteral("Image");
    case PreviewKind::quickLook: return QStringLiteral("Document");
    case PreviewKind::text: return QStringLiteral("Text");
    }
    return {};
}

} // namespace PreviewKinds

FileStamp FileStamp::of(const QString& path) {
    QFileInfo info(path);
    // QFileInfo follows links, so a link whose target is gone counts as missing.
    if (!info.exists()) return {};
    FileStamp s;
    s.exists = true;
    s.size = info.isFile() ? info.size() : 0;
    s.modified = dateOf(info.lastModified());
    return s;
}

QString contentStateName(FileContent::State state) {
    using S = FileContent::State;
    switch (state) {
    case S::loading: return QStringLiteral("loading");
    case S::missing: return QStringLiteral("missing");
    case S::native: return QStringLiteral("native");
    case S::binary: return QStringLiteral("binary");
    case S::tooLarge: return QStringLiteral("tooLarge");
    case S::folder: return QStringLiteral("folder");
    case S::text: return QStringLiteral("text");
    case S::image: return QStringLiteral("image");
    }
    return {};
}

QString byteCountText(qint64 bytes) {
    // Negative counts end here too, so the code below sees only positive ones.
    if (bytes <= 0) return QStringLiteral("Zero KB");
    if (bytes == 1) return QStringLiteral("1 byte");
    if (bytes < 1000) return QStringLiteral("%1 bytes").arg(bytes);
    struct Unit {
        double size;
        const char* name;
        int decimals;
    };
    static const Unit units[] = {{1e3, "KB", 0}, {1e6, "MB", 1}, {1e9, "GB", 2}, {1e12, "TB", 2}};
    const Unit* unit = &units[0];
    // Compares the rounded value, not the raw one: 999,600 bytes would round to 1000 KB, so it
    // moves on and becomes "1 MB". Past the last unit the loop just ends, and larger sizes stay in
    // TB.
    for (const auto& u : units) {
        // The unit whose value would round to under 1000.
        unit = &u;
        double rounded = std::round(bytes / u.size * std::pow(10, u.decimals)) / std::pow(10, u.decimals);
        if (rounded < 1000) break;
    }
    auto text = QString::number(bytes / unit->size, 'f', unit->decimals);
    // Trims only after a decimal point: "2.0" becomes "2" and "1.50" becomes "1.5", while the
    // zeros of "100" KB must stay.
    if (unit->decimals > 0 && text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    return text + QLatin1Char(' ') + QLatin1String(unit->name);
}

namespace FileLoader {

Bytes readRegular(const QString& path, qint64 limit) {
    Bytes out;
    // The encoded name is a temporary that lives until this call returns, so its pointer must not
    // be kept. Missing and unreadable files merge into one result.
    switch (RegularFile::readInto(QFile::encodeName(path).constData(), limit, out.data)) {
    case RegularFile::Read::ok: out.result = Read::ok; break;
    case RegularFile::Read::notRegular:
    case RegularFile::Read::linked: out.result = Read::notRegular; break; // links are followed here
    case RegularFile::Read::tooLarge: out.result = Read::tooLarge; break;
    case RegularFile::Read::missing:
    case RegularFile::Read::unreadable: out.result = Read::unreadable; break;
    }
    return out;
}

std::optional<QString> text(const QString& path, qint64 limit) {
    auto bytes = readRegular(path, limit);
    if (bytes.result != Read::ok) return std::nullopt;
    const auto& data = bytes.data;
    // A zero byte among the first 8192 marks the data as binary; one further on goes unnoticed.
    if (data.left(8192).contains('\0')) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type must be QString: decode() returns a lazy result that is converted on this
    // assignment, and hasError() below means something only after that.
    QString decoded = utf8.decode(data);
    if (!utf8.hasError()) return decoded;
    // Latin-1 gives a character to any byte, so this fallback cannot fail.
    return QString::fromLatin1(data);
}

std::vector<FolderEntry> folder(const QString& path) {
    std::vector<FolderEntry> out;
    QDir dir(path);
    if (!dir.exists()) return out;
    // Hidden entries are left out because QDir::Hidden is not asked for; System adds such things
    // as broken links and sockets. Sorting is left to the comparison below.
    const auto infos = dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    out.reserve(static_cast<size_t>(infos.size()));
    for (const auto& info : infos) {
        FolderEntry e;
        e.path = info.absoluteFilePath();
        e.name = info.fileName();
        // A macOS bundle is listed as a file, so it sorts among the files.
        e.isDir = info.isDir() && !info.isBundle();
        e.size = info.isFile() ? info.size() : 0;
        e.modified = dateOf(info.lastModified());
        out.push_back(std::move(e));
    }
    // The C locale's collator knows no numbers: English orders like people do.
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English);
    QCollator collator(locale);
    // Digits compare as numbers, which puts "file2" before "file10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Folders come first, then names. "A.txt" and "a.txt" compare equal, and the stable sort
    // leaves them in the order they were listed.
    std::stable_sort(out.begin(), out.end(), [&](const FolderEntry& a, const FolderEntry& b) {
        if (a.isDir != b.isDir) return a.isDir;
        return collator.compare(a.name, b.name) < 0;
    });
    return out;
}

Picture image(const QString& path, int allocationMB) {
    Picture out;
    // Pictures have no size limit of their own; the decode has.
    auto bytes = readRegular(path, imageFileLimit);
    if (bytes.result != Read::ok) return out;
    // The buffer points at bytes.data without copying it, so bytes must outlive the reader.
    QBuffer buffer(&bytes.data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationMB);
    // Asks for the size without decoding the picture. With a limit of 256 MB, 8192 by 8192 pixels
    // is exactly the limit and passes. If the format gives no size, the check and the scaling are
    // skipped and the reader's own allocation limit remains.
    QSize pixels = reader.size();
    if (pixels.isValid() && pixels.width() > 0 && pixels.height() > 0) {
        // 4 bytes a pixel: refuse before the reader allocates anything.
        if (double(pixels.width()) * pixels.height() * 4 > double(allocationMB) * 1024 * 1024) {
            out.result = Decode::tooLarge;
            return out;
        }
        // Set before read(), so the picture is delivered at the reduced size; a longer side of
        // twice imageSide halves both sides.
        if (std::max(pixels.width(), pixels.height()) > imageSide)
            reader.setScaledSize(pixels.scaled(imageSide, imageSide, Qt::KeepAspectRatio));
    }
    QImage decoded = reader.read();
    if (decoded.isNull() || decoded.width() <= 0) {
        out.result = Decode::undecodable;
        return out;
    }
    out.result = Decode::ok;
    // The size reported is the one before scaling, with the decoded size standing in when the
    // reader gave none.
    out.pixels = pixels.isValid() ? pixels : decoded.size();
    out.image = std::move(decoded);
    return out;
}

FileContent load(const QString& path, PreviewKind kind) {
    using S = FileContent::State;
    FileContent c;
    auto stamp = FileStamp::of(path);
    if (!stamp.exists) {
        c.state = S::missing;
        return c;
    }
    switch (kind) {
    case PreviewKind::markdown:
    case PreviewKind::html:
    case PreviewKind::text: {
        // The stamp turns away large files without opening them. The read below has the same limit
        // because the file may have grown since.
        if (stamp.size > textLimit) {
            c.state = S::tooLarge;
            return c;
        }
        auto bytes = readRegular(path, textLimit);
        if (bytes.result == Read::tooLarge) {
            c.state = S::tooLarge;
            return c;
        }
        // A file that cannot be read, or is not a regular one, also ends up as binary.
        if (bytes.result != Read::ok || bytes.data.left(8192).contains('\0')) {
            c.state = S::binary;
            return c;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        c.text = utf8.decode(bytes.data);
        // The same fallback as in text(), taken only after the conversion above has run.
        if (utf8.hasError()) c.text = QString::fromLatin1(bytes.data);
        c.state = S::text;
        return c;
    }
    case PreviewKind::image:
    case PreviewKind::svg: {
        auto picture = image(path);
        if (picture.result == Decode::ok) {
            c.state = S::image;
            c.image = std::move(picture.image);
            c.imagePixels = picture.pixels;
        } else {
            // When decoding fails or the picture is too large, an svg still goes to the native
            // viewer; other pictures are shown as binary.
            c.state = kind == PreviewKind::svg ? S::native : S::binary;
        }
        return c;
    }
    case PreviewKind::pdf:
    // Nothing is read for these kinds; the state alone hands the path on.
    case PreviewKind::quickLook: c.state = S::native; return c;
    case PreviewKind::folder:
        c.state = S::folder;
        // A path that is not a directory gives an empty list here, not an error.
        c.entries = folder(path);
        return c;
    }
    return c;
}

} // namespace FileLoader

} // namespace didid
