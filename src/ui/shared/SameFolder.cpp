#include "ui/shared/SameFolder.h"
#include "core/runtime/OffGuiThread.h"

#include <filesystem>
#include <system_error>

namespace didid::folders {

std::string resolved(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    KnownGuiDiskWorkScope known(KnownGuiDiskWork::folderIdentity);
    auto canonical = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    if (ec) return path;
    auto s = canonical.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool sameFolder(const std::string& a, const std::string& b) {
    return resolved(a) == resolved(b);
}

} // namespace didid::folders
