#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

struct DiffLine {
    enum class Kind { context, added, removed, meta };

    int64_t id = 0;
    Kind kind = Kind::context;
    std::string text;
    std::optional<int64_t> oldNumber;
    std::optional<int64_t> newNumber;
    bool operator==(const DiffLine&) const = default;
};

struct DiffHunk {
    int64_t id = 0;
    std::string header;
    std::vector<DiffLine> lines;
    bool operator==(const DiffHunk&) const = default;
};

struct FileDiff {
    enum class Change { added, deleted, modified, renamed };

    std::optional<std::string> oldPath;
    std::optional<std::string> newPath;
    Change change = Change::modified;
    bool isBinary = false;
    std::vector<DiffHunk> hunks;

    std::string id() const;
    // "old → new" for a rename, else the same as id().
    std::string displayPath() const;
    int64_t additions() const;
    int64_t deletions() const;
    bool operator==(const FileDiff&) const = default;
};

// Reads git's unified diff text into files, hunks and numbered lines. Never fails:
// text it does not understand is skipped.
namespace DiffParser {

std::vector<FileDiff> parse(std::string_view text);
// git's C-quoted name decoding (the surrounding quotes already removed).
std::string unquote(std::string_view quoted);

} // namespace DiffParser

} // namespace didid
