#pragma once

// The demo workspace's scripted conversations (runs and run events, as live turns leave
// them, with the files two of them mention) and its documents.

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

namespace didid {

class OfficeEngine;

namespace DemoSeed {

struct DemoPeople {
    std::string company;
    std::string chief;
    std::string engManager;
    std::string senior;
    std::string growthHead;
    // First names used in the texts.
    std::string designerFirst;
    std::string engineerFirst;
    std::string writerFirst;
};

// Eight scripted turns; throws the first database error.
void seedTranscripts(OfficeEngine& engine, const DemoPeople& people, std::mt19937_64& random);
// Six documents and a sub-folder; never throws.
void seedDocs(const std::filesystem::path& folder);

inline constexpr const char* firstCompetitor = "Lattice Forge";
inline constexpr const char* secondCompetitor = "Brightpath";

} // namespace DemoSeed
} // namespace didid
