/*
 * Builds new project records and turns a project's stored folder into the text shown to the user.
 * The display method without an argument looks up the current home folder and hands it to the
 * overload that takes one, which only compares text and does not touch the disk.
 */
#include "core/model/Project.h"

#include "core/ids/IDGen.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace didid {

namespace {
std::string currentHomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return {};
}
} // namespace

Project Project::make(std::string id, std::string companyId, std::string name, std::optional<std::string> path,
                      std::optional<SpaceTheme> theme, std::string notes, int64_t sort, const Clock& clock) {
    Project p;
    p.id = std::move(id);
    p.companyId = std::move(companyId);
    // The slug is taken before the name is moved from on the next line.
    p.slug = slugified(name);
    p.name = std::move(name);
    p.path = std::move(path);
    p.theme = std::move(theme);
    p.notes = std::move(notes);
    p.sort = sort;
    p.createdAt = clock.now();
    return p;
}

std::optional<std::string> Project::displayPath() const { return displayPath(currentHomeFolder()); }

// With home "/home/x/", trimmed to "/home/x", the path "/home/x/src" leaves the rest "/src" and
// reads "~/src"; the home folder itself reads "~".
std::optional<std::string> Project::displayPath(std::string_view home) const {
    if (!path) return std::nullopt;
    while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
    // An empty home would match the start of every path and turn "/srv/a" into "~/srv/a".
    if (home.empty()) return path;
    // Only a whole folder name matches: "/home/x" is not a prefix of "/home/xavier".
    std::string_view p = *path;
    if (p.substr(0, home.size()) != home) return path;
    std::string_view rest = p.substr(home.size());
    if (!rest.empty() && rest.front() != '/') return path;
    return "~" + std::string(rest);
}

} // namespace didid
