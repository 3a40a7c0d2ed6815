/*
 * Names, creates, renames and describes entries of a docs folder on disk, and picks which dropped
 * files may be imported. Typed text goes through cleanName first, then a free name is looked up,
 * then the entry is made or moved by a step meant to refuse an occupied target. Looking up a free
 * name reserves nothing, so creation loops around the lookup and rename may still throw DocsError
 * after its own check. The kind, size and date functions only turn an item's stored fields into
 * text for a list row.
 */
#include "ui/services/DocsFiles.h"

#include "core/files/DurableSave.h"
#include "core/text/DateText.h"
#include "core/text/TextUtil.h"
#include "ui/model/RelativeTime.h"

#include <QDateTime>
#include <QLocale>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <system_error>
#include <unistd.h>

namespace didid {

namespace fs = std::filesystem;

namespace {

bool docsTaken(const fs::path& p) {
    // Only a definite "not found" counts as free. A path that cannot be examined, for instance for
    // lack of permission, reads as taken, so nothing is created on a doubtful name.
    std::error_code ec;
    // A dangling link still holds the name.
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

std::string docsLower(std::string s) {
    // Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through
    // untouched and the locale plays no part.
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Base name and extension by the last "." (a leading dot is no extension).
std::pair<std::string, std::string> docsSplit(const std::string& name) {
    auto dot = name.rfind('.');
    // "a.tar.gz" gives "a.tar" and "gz"; ".env" stays whole with an empty extension.
    if (dot == std::string::npos || dot == 0) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool docsInside(const fs::path& child, const fs::path& parent) {
    // Compares text only, without following links; a path counts as inside itself.
    auto c = child.lexically_normal().native(), p = parent.lexically_normal().native();
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    while (c.size() > 1 && c.back() == '/')
        c.pop_back();
    if (c == p) return true;
    // The character after the prefix must be a slash, otherwise "/w/docs2" would pass as inside
    // "/w/docs". The root is excepted because its own slash is already the end of the prefix.
    return c.size() > p.size() && c.compare(0, p.size(), p) == 0 && (p == "/" || c[p.size()] == '/');
}

fs::path docsCanonical(const fs::path& p) {
    std::error_code ec;
    // Resolves links in the part of the path that exists and keeps the rest, so a missing tail is
    // no error. If resolving fails, the comparison falls back to the plain normalised path.
    auto out = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : out;
}

// Moves `from` to `to` only when nothing is at `to`.
void docsMoveNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    // Saved at once, since later calls may overwrite errno.
    int err = errno;
    if (err == EEXIST) throw DocsError(to.filename().string());
    if (err != EINVAL && err != ENOSYS) throw fs::filesystem_error("Could not rename", from, to, std::error_code(err, std::generic_category()));
    // A file system without the flag: a hard link never replaces either.
    std::error_code ec;
    // symlink_status keeps a link to a folder on the hard-link branch, so the link itself is moved
    // and not its target.
    if (!fs::is_directory(fs::symlink_status(from, ec))) {
        if (::link(from.c_str(), to.c_str()) != 0) {
            if (errno == EEXIST) throw DocsError(to.filename().string());
            throw fs::filesystem_error("Could not rename", from, to, std::error_code(errno, std::generic_category()));
        }
        ::unlink(from.c_str());
        return;
    }
    // Directories cannot be hard-linked, so here the target is looked at first and then renamed
    // to.
    if (docsTaken(to)) throw DocsError(to.filename().string());
    fs::rename(from, to);
}

} // namespace

std::string DocItem::name() const {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DocItem::parentPath() const {
    // Empty for an entry at the top of the docs; "a/b.md" gives "a".
    auto slash = relativePath.rfind('/');
    return slash == std::string::npos ? std::string() : relativePath.substr(0, slash);
}

DocsError::DocsError(const std::string& name)
    : std::runtime_error("\u201c" + name + "\u201d already exists in this folder."), name_(name) {}

namespace DocsFiles {

// May return an empty string, for example for blank input; each caller decides what that means.
// Trimming comes before the length check, so surrounding spaces don't count towards the limit.
std::string cleanName(const std::string& typed) {
    std::string s = withoutHiddenCharacters(typed);
    for (auto& c : s)
        if (c == '/' || c == ':') c = '-';
    s = trimmed(s);
    // Far below the file system's 255 bytes, and one row's worth in the list.
    if (hasMoreCharacters(s, maxNameCharacters))
        throw std::runtime_error("Keep the name within " + std::to_string(maxNameCharacters) + " characters.");
    return s;
}

static std::string docsNumbered(const std::string& name, int n) {
    // The first candidate is the bare name and numbering starts at 2, before the extension:
    // "Plan.md" becomes "Plan 2.md".
    if (n == 1) return name;
    auto [base, ext] = docsSplit(name);
    auto out = base + " " + std::to_string(n);
    if (!ext.empty()) out += "." + ext;
    return out;
}

fs::path available(const std::string& name, const fs::path& folder) {
    for (int n = 1;; ++n) {
        auto candidate = folder / docsNumbered(name, n);
        if (!docsTaken(candidate)) return candidate;
    }
}

std::string newNote(const std::string& typed, const fs::path& folder, const std::function<void(const fs::path&)>& chosen) {
    auto name = cleanName(typed);
    if (name.empty()) name = "Untitled";
    auto lower = docsLower(name);
    // The length test guards the subtraction, which would wrap round for names under three
    // characters. The comparison uses the lowered copy, so "Ideas.MD" is kept as typed while
    // "Ideas" gets ".md".
    if (lower.size() < 3 || lower.compare(lower.size() - 3, 3, ".md") != 0) name += ".md";
    fs::create_directories(folder);
    // Another program may take the free name between the look and the write: the note is
    // then made under the next one, never over theirs.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        auto target = available(name, folder);
        // Taken from the final file name, so a note that had to become "Ideas 2.md" is headed
        // "Ideas 2".
        auto heading = docsSplit(target.filename().string()).first;
        // Runs before the file exists and again on each retry with the new path, so a caller must
        // treat the latest call as the valid one.
        if (chosen) chosen(target);
        if (DurableSave::createNew(target, "# " + heading + "\n\n", 0644)) return target.string();
    }
    throw fs::filesystem_error("Could not save the file", folder / name, std::make_error_code(std::errc::file_exists));
}

std::string newFolder(const std::string& typed, const fs::path& folder) {
    auto name = cleanName(typed);
    if (name.empty()) name = "Untitled folder";
    fs::create_directories(folder);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        auto target = available(name, folder);
        // create_directory says false when something is there already.
        if (fs::create_directory(target)) return target.string();
    }
    throw fs::filesystem_error("Could not create the folder", folder / name, std::make_error_code(std::errc::file_exists));
}

std::string rename(const DocItem& item, const std::string& typed) {
    auto name = cleanName(typed);
    fs::path from(item.path);
    // An empty or unchanged name is no error: the item keeps its path.
    if (name.empty() || name == item.name()) return item.path;
    if (!item.isFolder) {
        auto oldExt = docsSplit(item.name()).second;
        // A file keeps its extension when none is typed: "Plan.md" renamed to "Budget" becomes
        // "Budget.md". A typed extension replaces the old one, and folders are left as typed.
        if (!oldExt.empty() && docsSplit(name).second.empty()) name += "." + oldExt;
    }
    auto to = from.parent_path() / name;
    // Typing "Plan" for "Plan.md" lands here, because the extension was put back above.
    if (to == from) return item.path;
    std::error_code ec;
    // A taken target is tolerated only if it is the very entry being renamed, as with "plan.md" to
    // "Plan.md" where case is ignored. If the comparison fails, it counts as another entry and the
    // rename is refused.
    bool same = docsTaken(to) && fs::equivalent(from, to, ec) && !ec;
    if (docsTaken(to) && !same) throw DocsError(name);
    if (same) {
        // A file system that ignores letter case sees one entry under both names: the
        // new spelling goes through a name of its own.
        auto aside = available("." + name + ".renaming", from.parent_path());
        docsMoveNoReplace(from, aside);
        try {
            docsMoveNoReplace(aside, to);
        } catch (...) {
            // Puts the entry back under its old name. The overload with an error code doesn't
            // throw, so the caller receives the original failure.
            fs::rename(aside, from, ec);
            throw;
        }
        return to.string();
    }
    docsMoveNoReplace(from, to);
    return to.string();
}

std::vector<fs::path> importable(const QList<QUrl>& urls, const fs::path& root) {
    std::vector<fs::path> out;
    auto rootPlain = root.lexically_normal();
    // Each source is tested both as written and with links resolved: the first catches a link
    // inside the docs that points elsewhere, the second a path reaching the docs through a link.
    auto rootReal = docsCanonical(root);
    for (const auto& url : urls) {
        if (!url.isLocalFile()) continue;
        fs::path source = fs::path(url.toLocalFile().toStdString()).lexically_normal();
        if (source.empty()) continue;
        auto sourceReal = docsCanonical(source);
        // Entries of the docs themselves (a row dragged onto the page).
        if (docsInside(source, rootPlain) || docsInside(sourceReal, rootReal)) continue;
        // The docs folder, or a folder holding it, would be copied into itself.
        if (docsInside(rootPlain, source) || docsInside(rootReal, sourceReal)) continue;
        // The path is passed on as given, not resolved, so a dropped link keeps its own name.
        out.push_back(source);
    }
    return out;
}

// The same two exclusions judged from the paths' text alone, without touching the disk; links into
// or around the docs are therefore not noticed.
std::vector<fs::path> importableByName(const QList<QUrl>& urls, const fs::path& root) {
    std::vector<fs::path> out;
    auto rootPlain = root.lexically_normal();
    for (const auto& url : urls) {
        if (!url.isLocalFile()) continue;
        fs::path source = fs::path(url.toLocalFile().toStdString()).lexically_normal();
        if (source.empty() || docsInside(source, rootPlain) || docsInside(rootPlain, source)) continue;
        out.push_back(source);
    }
    return out;
}

QString kind(const DocItem& item) {
    if (item.isFolder) return QStringLiteral("Folder");
    auto ext = docsLower(docsSplit(item.name()).second);
    // Dotfiles such as ".env" also end here, since their leading dot starts no extension.
    if (ext.empty()) return QStringLiteral("File");
    static const std::map<std::string, const char*> labels = {
        {"md", "Markdown"},      {"markdown", "Markdown"},  {"txt", "Text"},          {"rtf", "Rich text"},
        {"rtfd", "Rich text"},   {"pdf", "PDF"},            {"csv", "CSV"},           {"tsv", "TSV"},
        {"xlsx", "Spreadsheet"}, {"xls", "Spreadsheet"},    {"numbers", "Spreadsheet"}, {"doc", "Document"},
        {"docx", "Document"},    {"pages", "Document"},     {"key", "Presentation"},  {"ppt", "Presentation"},
        {"pptx", "Presentation"}, {"png", "Image"},         {"jpg", "Image"},         {"jpeg", "Image"},
        {"gif", "Image"},        {"heic", "Image"},         {"webp", "Image"},        {"tiff", "Image"},
        {"bmp", "Image"},        {"svg", "Image"},          {"mp4", "Video"},         {"mov", "Video"},
        {"m4v", "Video"},        {"webm", "Video"},         {"mp3", "Audio"},         {"wav", "Audio"},
        {"m4a", "Audio"},        {"aiff", "Audio"},         {"zip", "Archive"},       {"gz", "Archive"},
        {"tar", "Archive"},      {"rar", "Archive"},        {"7z", "Archive"},        {"html", "HTML"},
        {"htm", "HTML"},         {"json", "JSON"},
    };
    if (auto it = labels.find(ext); it != labels.end()) return QString::fromLatin1(it->second);
    // An extension without a label is shown in capitals: "log" gives "LOG".
    return QString::fromStdString(ext).toUpper();
}

QString size(const DocItem& item) {
    if (item.isFolder)
        return item.childCount == 1 ? QStringLiteral("1 item") : QString::number(item.childCount) + QStringLiteral(" items");
    if (item.size == 1) return QStringLiteral("1 byte");
    // Units step by 1000. Below one million bytes no decimals are shown, from there on one:
    // 1,500,000 bytes reads as 1.5 MB, with the separator of the user's locale.
    return QLocale().formattedDataSize(item.size, item.size < 1000 * 1000 ? 0 : 1, QLocale::DataSizeSIFormat);
}

QString date(Timestamp modified, Timestamp now) {
    using namespace std::chrono;
    // 518400 seconds are six days. A modification time in the future gives a negative difference
    // and so takes this branch too.
    if (now - modified < seconds(518400))
        return relativeTime(time_point_cast<system_clock::duration>(modified),
                            time_point_cast<system_clock::duration>(now), userLocale());
    // Years are compared in local time, with the timestamp's count read as milliseconds. A file of
    // 28 December seen on 5 January is eight days old but from another year, so it gets the medium
    // date instead of the short month and day.
    auto year = [](Timestamp t) {
        return QDateTime::fromMSecsSinceEpoch(t.time_since_epoch().count()).toLocalTime().date().year();
    };
    if (year(modified) == year(now)) return QString::fromStdString(datePattern(modified, "MMM d"));
    return QString::fromStdString(mediumDate(modified));
}

} // namespace DocsFiles

} // namespace didid
