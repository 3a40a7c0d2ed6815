#pragma once

// One entry of a docs folder, and the plain file operations of the docs page: a free name
// in a folder, a new Markdown note, a rename, the sources an import may copy, and the
// kind, size and date labels of a row. They work on the disk directly and hold no state;
// a name that is taken is never replaced, even when another program made it a moment ago.

#include "core/util/Time.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace didid {

struct DocItem {
    // Absolute, without "." or ".." components.
    std::string path;
    // Below the docs folder, "/" between components, no leading "/".
    std::string relativePath;
    bool isFolder = false;
    int64_t size = 0;
    // The content's modification time; the epoch when it could not be read.
    Timestamp modified{};
    // A folder's listed entries directly inside it; 0 for files.
    int childCount = 0;

    bool operator==(const DocItem&) const = default;
    // The last path component.
    std::string name() const;
    // `relativePath` without its last component ("" at the top).
    std::string parentPath() const;
};

// A name that another entry of the folder already has.
class DocsError : public std::runtime_error {
public:
    explicit DocsError(const std::string& name);
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

namespace DocsFiles {

inline constexpr size_t maxNameCharacters = 60;
// "/" and ":" become "-", line breaks and other control characters spaces, direction
// overrides and invisible characters go, white space is trimmed from both ends. Throws
// (in words) a name longer than maxNameCharacters.
std::string cleanName(const std::string& typed);
// The first of "name.ext", "name 2.ext", "name 3.ext" … at whose path nothing is.
std::filesystem::path available(const std::string& name, const std::filesystem::path& folder);
// Creates "<name>.md" (or the next free name) holding its heading, creating the folder
// first; never replaces a file. The note's path.
// `chosen` (tests) hears each free name just before the note is written there.
std::string newNote(const std::string& typed, const std::filesystem::path& folder,
                    const std::function<void(const std::filesystem::path&)>& chosen = {});
// Creates a folder under the cleaned name ("Untitled folder" when blank), or the next
// free one. Its path.
std::string newFolder(const std::string& typed, const std::filesystem::path& folder);
// Renames the entry in its folder, keeping a file's extension when none is typed. The
// path afterwards (the old one when nothing changed). Throws DocsError when another entry
// has the name, also one that differs only in letter case; never replaces anything.
std::string rename(const DocItem& item, const std::string& typed);

// What an import may copy into `root`: local files that lie neither inside the docs folder
// nor above it (the folder itself or one holding it would be copied into itself).
std::vector<std::filesystem::path> importable(const QList<QUrl>& urls, const std::filesystem::path& root);
// The same by the paths' names alone, reading nothing (links not followed): what a drop may
// take on the GUI thread; importable() decides when the copy runs.
std::vector<std::filesystem::path> importableByName(const QList<QUrl>& urls, const std::filesystem::path& root);

QString kind(const DocItem& item);
QString size(const DocItem& item);
QString date(Timestamp modified, Timestamp now);

} // namespace DocsFiles

} // namespace didid
