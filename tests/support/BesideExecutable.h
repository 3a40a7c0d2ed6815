#pragma once

// Programs built next to the running one (the agent stand-in, the application), found from
// this executable's own path: a path compiled in would differ between checkouts and keep
// ccache from reusing the compile.

#include <filesystem>
#include <string>

namespace didid::test {

inline std::string besideExecutable(const char* relative) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (exe.parent_path() / relative).lexically_normal().string();
}

} // namespace didid::test
