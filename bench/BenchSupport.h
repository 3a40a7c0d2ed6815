#pragma once

// What several benchmarks share.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <stdlib.h>

namespace didid::bench {

// DIDID_BENCH_SMOKE=1 (the test command's one pass over every benchmark): small inputs and
// one iteration, only to see that each benchmark still runs; its figures mean nothing.
inline bool smokeRun() {
    static const bool smoke = [] {
        const char* v = std::getenv("DIDID_BENCH_SMOKE");
        return v && std::string_view(v) == "1";
    }();
    return smoke;
}

inline double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "didid-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The interface's benchmarks, registered by the program's main (their iterations are fixed;
// with `smoke`, once each).
void registerInterfaceBenchmarks(bool smoke);

} // namespace didid::bench
