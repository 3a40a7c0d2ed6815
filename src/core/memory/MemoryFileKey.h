#pragma once

#include "core/paths/Paths.h"

#include <filesystem>
#include <string>

namespace didid {

// The key of a memory file's bookkeeping row: its path below the workspace root, so the
// rows still name their files after the data folder moved or was restored elsewhere. A
// path outside the root keeps its absolute form (no memory file lives there).
inline std::string memoryFileKey(const Paths& paths, const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    fs::path root = fs::absolute(paths.workspaceRoot).lexically_normal();
    fs::path full = fs::absolute(file).lexically_normal();
    fs::path relative = full.lexically_relative(root);
    if (relative.empty() || relative == "." || relative.begin()->string() == "..") return full.string();
    return relative.string();
}

} // namespace didid
