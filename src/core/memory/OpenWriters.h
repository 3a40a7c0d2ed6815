#pragma once

#include <filesystem>

namespace didid {

// Whether any process we can look into, this one included, holds `path` open for writing.
// Linux keeps no list of a file's openers, so every /proc/<pid>/fd is scanned for the
// file's inode and /proc/<pid>/fdinfo tells a writer from a reader. A writer between two
// of its writes (`cmd > file`, a slow rewrite) is found this way however long it pauses,
// which no quiet period can promise. Processes of other users are not visible; they cannot
// write these files without being root. False for a file that does not exist.
bool heldOpenForWriting(const std::filesystem::path& path);

} // namespace didid
