/*
 * Compares folder paths either by asking the file system or by a table of forms resolved
 * beforehand, which needs no disk access.
 */
#include "ui/shared/SameFolder.h"

#include <filesystem>
#include <system_error>

namespace didid::folders {

std::string resolved(const std::string& path) {
    if (path.empty()) return path;
    // With an error code, a file system failure comes back as a value instead of an exception.
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    if (ec) return path;
    auto s = canonical.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool sameFolder(const std::string& a, const std::string& b) {
    return resolved(a) == resolved(b);
}

std::string written(const std::string& path) {
    std::string s = path;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool sameFolder(const std::string& a, const std::string& b, const Resolved& known) {
    auto form = [&](const std::string& p) {
        // The lookup is by exact spelling, so "/a" and "/a/" are separate keys.
        auto it = known.find(p);
        return it != known.end() ? it->second : written(p);
    };
    return form(a) == form(b);
}

} // namespace didid::folders
