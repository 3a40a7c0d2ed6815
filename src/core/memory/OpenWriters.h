#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace didid {

// Whether any process we can look into, this one included, holds `path` open for writing.
// Linux keeps no list of a file's openers, so every /proc/<pid>/fd is scanned for the
// file's inode and /proc/<pid>/fdinfo tells a writer from a reader. A writer between two
// of its writes (`cmd > file`, a slow rewrite) is found this way however long it pauses,
// which no quiet period can promise. Processes of other users are not visible; they cannot
// write these files without being root. False for a file that does not exist.
bool heldOpenForWriting(const std::filesystem::path& path);

// One process holding a file open for writing.
struct OpenWriter {
    pid_t pid = 0;
    // Its command name (/proc/<pid>/comm), as the kernel keeps it.
    std::string name;
    // Every descriptor it writes the file through appends (`>>`, `tee -a`, a logger): what it
    // writes lands at the end of the file, whatever the file holds by then.
    bool appendsOnly = true;
};
// Every process holding `path` open for writing, as above; none for a missing file.
std::vector<OpenWriter> openWriters(const std::filesystem::path& path);

} // namespace didid
