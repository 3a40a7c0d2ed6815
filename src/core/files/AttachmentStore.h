#pragma once

#include "core/paths/Paths.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

// Copies of files attached to chats and tasks, kept inside the workspace tree so agents
// can read them. Never overwrites: a clash picks "name 2.ext", "name 3.ext" and so on.
// File-system failures are thrown as std::filesystem::filesystem_error.
namespace AttachmentStore {

// workspace root / company / people / employee / attachments (not created).
std::filesystem::path chatDir(const Paths& paths, std::string_view company, std::string_view employee);
// workspace root / company / attachments / task key (not created).
std::filesystem::path taskDir(const Paths& paths, std::string_view company, std::string_view taskKey);

// Copies each source (a folder with its contents) into `target`, creating it; returns
// the stored paths in the order of the sources. Each copy takes its name only once
// complete: a failing one leaves nothing, the copies made before it stay.
std::vector<std::string> importFiles(const std::vector<std::filesystem::path>& sources,
                                     const std::filesystem::path& target);

// Moves each source (file or folder, on the same file system as `target`) into `target`,
// creating it, under its own name or the next free one; appends each stored path to
// `stored` as soon as it is moved, so a caller can undo a move that failed half-way.
void moveFiles(const std::vector<std::filesystem::path>& sources, const std::filesystem::path& target,
               std::vector<std::string>& stored);
// Stores `bytes` as a file named after the last path component of `name` in `target`.
// A name that is empty, ".", "..", or holds NUL, control characters, marks and
// overrides of the writing direction or other invisible characters is refused.
std::string save(std::span<const uint8_t> bytes, std::string_view name, const std::filesystem::path& target);

// The note that tells an agent which files are attached; empty for no paths.
std::string note(const std::vector<std::string>& paths);

// `name` reduced to its last "/"-separated component, or nothing when that is not a
// usable file name.
std::optional<std::string> safeFileName(std::string_view name);

// `name` without what safeFileName refuses inside a name (hidden characters, see
// withoutHiddenCharacters): control characters become spaces, the rest are dropped.
std::string withoutUnsafeCharacters(std::string_view name);

} // namespace AttachmentStore

} // namespace didid
