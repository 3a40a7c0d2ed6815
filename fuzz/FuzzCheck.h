#pragma once

// Shared by the fuzz targets: a property that must hold for every input. A failed check
// aborts, which libFuzzer reports as a finding with the input that caused it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// The entry of the target `stem` (what libFuzzer calls with each input).
#define DIDID_FUZZ_TARGET(stem)                                                                                 \
    static int stem##_fuzz_entry(const uint8_t* data, size_t size);                                             \
    [[maybe_unused]] static const bool stem##_fuzz_registered = ::fuzz::registerTarget(#stem, &stem##_fuzz_entry); \
    static int stem##_fuzz_entry(const uint8_t* data, size_t size)

#define FUZZ_CHECK(condition)                                                                                   \
    do {                                                                                                        \
        if (!(condition)) {                                                                                     \
            std::fprintf(stderr, "fuzz property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);         \
            std::abort();                                                                                       \
        }                                                                                                       \
    } while (0)

namespace fuzz {

// Every target is compiled into one program (fuzz/dispatch): each registers its entry
// under its file's stem, and the program runs the one it is named for.
using Target = int (*)(const uint8_t* data, size_t size);
bool registerTarget(const char* stem, Target entry);

inline std::string_view text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A small deterministic generator for choices derived from the input (chunk sizes).
struct Steps {
    uint64_t state;
    explicit Steps(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // 1 … max
    size_t upTo(size_t max) { return size_t(next() % max) + 1; }
};

} // namespace fuzz
