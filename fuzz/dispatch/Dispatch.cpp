// The one fuzzing program: every target of fuzz/ is linked in, and the program runs the one
// it is named for, by its name (fuzz_<stem>, a link to this program) or DIDID_FUZZ_TARGET.
// One program instead of one per target: the targets share most of their headers and all
// of their libraries, which thirteen separate compiles and links paid for each.

#include "FuzzCheck.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace fuzz {
namespace {

std::map<std::string, Target>& targets() {
    static std::map<std::string, Target> all;
    return all;
}

Target chosen = nullptr;

} // namespace

bool registerTarget(const char* stem, Target entry) {
    return targets().emplace(stem, entry).second;
}

} // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::string name;
    if (const char* asked = std::getenv("DIDID_FUZZ_TARGET")) {
        name = asked;
    } else if (*argc > 0) {
        std::string program = (*argv)[0];
        program = program.substr(program.find_last_of('/') + 1);
        if (program.rfind("fuzz_", 0) == 0) name = program.substr(5);
    }
    auto found = fuzz::targets().find(name);
    if (found == fuzz::targets().end()) {
        std::fprintf(stderr, "No fuzz target named \"%s\". Run fuzz_<target> or set DIDID_FUZZ_TARGET; targets:",
                     name.c_str());
        for (const auto& [stem, entry] : fuzz::targets())
            std::fprintf(stderr, " %s", stem.c_str());
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    fuzz::chosen = found->second;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::chosen(data, size);
}
